// Turning a pairing key into one paired TLS connection: the host's listen and acceptPair, the
// guest's joinPair.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "bluetooth/platform.h"
#include "net/connection.h"
#include "pairing/addresses.h"
#include "pairing/invitation.h"

namespace sail {

// Time limits and environment of pairing. Tests shorten the limits and bind to loopback; the
// program uses the defaults.
struct pairingOptions {
  clock::duration handshake = std::chrono::seconds(12);      // host side of one handshake
  clock::duration join = std::chrono::seconds(12);           // a whole joining attempt over TCP
  clock::duration joinBluetooth = std::chrono::seconds(30);  // a whole Bluetooth attempt
  clock::duration ethernetDial = std::chrono::seconds(3);    // one dial in Ethernet mode
  // Where the host listens in the network modes; empty means every local IPv4 address.
  std::string listenHost;
  // The interface table (wired prefixes for the guest in Ethernet mode).
  std::function<std::vector<netInterface>()> interfaces = systemInterfaces;
  // The Bluetooth of Bluetooth mode; null means this computer's.
  bluetoothPlatform* bluetooth = nullptr;
};

class serverSettings;  // TLS server settings of one key (pairing/identity.h)

struct hostOffer {
  listenerPtr listener;
  std::shared_ptr<const serverSettings> settings;
  invitation inv;  // complete: `code(inv)` is the key to show
};

// Makes the identity and secret and opens the listener for one key. The token bounds only the
// opening of the listener. On failure nothing stays open.
[[nodiscard]] result<hostOffer> listen(const token& tok, const std::vector<std::string>& addresses,
                                       connectionMode mode, const pairingOptions& options = {});

// Waits for the first guest that completes the handshake, confirms it and returns its TLS
// connection. Owns the listener: it is closed on return. Cancelling the token ends the wait.
[[nodiscard]] result<connPtr> acceptPair(const token& tok, hostOffer offer,
                                         const pairingOptions& options = {});

// Dials the host of a parsed key and returns the paired TLS connection, or the one message for
// the user (connectError, or the Bluetooth text).
[[nodiscard]] result<connPtr> joinPair(const token& tok, const invitation& inv,
                                       const pairingOptions& options = {});

// One attempt to reach the host at `host` (a dotted-decimal address of the key): in Ethernet
// mode from each of `wired` that holds it, otherwise once from any local address. The paired
// connection, or null when every try failed.
[[nodiscard]] connPtr joinTCP(const token& tok, const std::string& host,
                              const std::vector<wiredAddress>& wired, const invitation& inv,
                              const pairingOptions& options = {});

// The message for a failed attempt over TCP, naming the key's addresses in key order.
[[nodiscard]] error connectError(const invitation& inv);

}  // namespace sail
