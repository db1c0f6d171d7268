// What Bluetooth adds to the shared socket layer (net/socket_family.h): the radio, the RFCOMM
// socket with its authentication, its address family and the service record. Behind one small
// interface so that the portable steps (and their user-facing texts) can be driven over a
// stand-in in tests; listening, accepting, dialling and the stream itself are the shared ones.
#pragma once

#include <cstdint>

#include "base/error.h"
#include "bluetooth/address.h"
#include "net/socket_family.h"

namespace sail {

// The channel asked for when binding: the system picks a free one.
inline constexpr std::uint32_t anyChannel = 0xFFFFFFFF;

// open() gives a new RFCOMM socket: non-blocking and requiring an authenticated link. encode and
// decode write a radio and channel in the system's RFCOMM socket address and read them back
// ("无法识别蓝牙设备地址" for another family).
class bluetoothPlatform : public socketFamily {
 public:
  // The first local radio's address.
  [[nodiscard]] virtual result<std::uint64_t> localRadio() = 0;
  // Publishes (or withdraws) the transfer service on `at` in the system's service records. A
  // withdrawal may finish later, on a task of its own: it never waits for the system.
  [[nodiscard]] virtual status advertise(btAddress at, bool publish) = 0;
  // An RFCOMM stream's empty reads and writes, and a second Close, succeed.
  [[nodiscard]] closedCalls closedRule() const override { return closedCalls::succeed; }
};

// This computer's Bluetooth; one instance for the process.
bluetoothPlatform& systemBluetooth();

}  // namespace sail
