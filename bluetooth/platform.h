// What Bluetooth adds to the shared socket layer (net/socket_gate.h): the radio, the RFCOMM socket
// with its authentication, its address family and the service record. Behind one small interface
// so that the portable steps (and their user-facing texts) can be driven over a stand-in in tests;
// accepting, waiting and the stream itself are the shared ones.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "bluetooth/address.h"
#include "net/socket_gate.h"

namespace sail {

// The channel asked for when binding: the system picks a free one.
inline constexpr std::uint32_t anyChannel = 0xFFFFFFFF;

class bluetoothPlatform {
 public:
  virtual ~bluetoothPlatform() = default;
  // The first local radio's address.
  [[nodiscard]] virtual result<std::uint64_t> localRadio() = 0;
  // A new RFCOMM socket: non-blocking and requiring an authenticated link.
  [[nodiscard]] virtual result<nativeSocket> openRFCOMM() = 0;
  [[nodiscard]] virtual status bind(nativeSocket s, btAddress at) = 0;
  [[nodiscard]] virtual status listen(nativeSocket s, int backlog) = 0;
  [[nodiscard]] virtual result<btAddress> localAddress(nativeSocket s) = 0;
  [[nodiscard]] virtual result<btAddress> peerAddress(nativeSocket s) = 0;
  // Starts connecting: true when already connected, false when in progress (its outcome is the
  // shared connectOutcome's).
  [[nodiscard]] virtual result<bool> connect(nativeSocket s, btAddress to) = 0;
  // Publishes (or withdraws) the transfer service on `at` in the system's service records. A
  // withdrawal may finish later, on a task of its own: it never waits for the system.
  [[nodiscard]] virtual status advertise(btAddress at, bool publish) = 0;
};

// The socket steps that every system takes alike, over its own RFCOMM socket address.
class rfcommSystem : public bluetoothPlatform {
 public:
  [[nodiscard]] status bind(nativeSocket s, btAddress at) override;
  [[nodiscard]] status listen(nativeSocket s, int backlog) override;
  [[nodiscard]] result<btAddress> localAddress(nativeSocket s) override;
  [[nodiscard]] result<btAddress> peerAddress(nativeSocket s) override;
  [[nodiscard]] result<bool> connect(nativeSocket s, btAddress to) override;

 protected:
  // The system's socket address for `a`, and back ("无法识别蓝牙设备地址" for another family).
  [[nodiscard]] virtual socketAddress encode(btAddress a) const = 0;
  [[nodiscard]] virtual result<btAddress> decode(const socketAddress& a) const = 0;
};

// This computer's Bluetooth; one instance for the process.
bluetoothPlatform& systemBluetooth();

}  // namespace sail
