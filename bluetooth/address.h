// The address of one RFCOMM endpoint: a radio and a channel.
#pragma once

#include <cstdint>
#include <string>

#include "net/connection.h"

namespace sail {

struct btAddress {
  std::uint64_t radio = 0;  // the 48-bit device address in the low six bytes
  std::uint32_t port = 0;   // the RFCOMM channel

  static constexpr const char* network = "bluetooth";
  // "%012X/%d": 00:11:22:33:44:AA on channel 5 is "0011223344AA/5".
  [[nodiscard]] std::string text() const;
  [[nodiscard]] endpoint toEndpoint() const;
};

// RFCOMM channels outside 1 to 30 are never accepted.
inline constexpr std::uint32_t maxRfcommChannel = 30;

}  // namespace sail
