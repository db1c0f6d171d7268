// Time limits and environment of pairing, shared by the host and the guest side.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "bluetooth/platform.h"
#include "net/connection.h"
#include "net/interfaces.h"
#include "net/ipv4.h"

namespace sail {

// Time limits and environment of pairing. Tests shorten the limits and bind to loopback; the
// program uses the defaults.
struct pairingOptions {
  // The application protocols both sides offer, most preferred first: the host takes the first
  // of its own that the guest offered. Pairing only negotiates them; the caller names them.
  std::vector<std::string> protocols;
  clock::duration handshake = std::chrono::seconds(12);  // host side of one handshake
  // How long the host lets a handshake's peer stay silent before its slot may go to a newcomer
  // when all are taken: longer than a lost packet's retransmission (200 ms on Linux, 300 ms on
  // Windows) plus a round trip on a local network, short enough that a guest kept waiting by
  // strangers still pairs within half a second.
  clock::duration handshakeStall = std::chrono::milliseconds(400);
  clock::duration join = std::chrono::seconds(12);           // a whole joining attempt over TCP
  clock::duration joinBluetooth = std::chrono::seconds(30);  // a whole Bluetooth attempt
  clock::duration ethernetDial = std::chrono::seconds(3);    // one dial in Ethernet mode
  // Where the host listens in the network modes; 0.0.0.0 means every local IPv4 address.
  ipv4 listenHost;
  // The interface table (wired prefixes for the guest in Ethernet mode).
  std::function<std::vector<netInterface>()> interfaces = systemInterfaces;
  // The Bluetooth of Bluetooth mode; null means this computer's.
  bluetoothPlatform* bluetooth = nullptr;
};

// What pairing hands over: the TLS connection, its deadlines cleared, and the application
// protocol negotiated on it, always one of pairingOptions::protocols.
struct paired {
  connPtr conn;
  std::string protocol;
};

}  // namespace sail
