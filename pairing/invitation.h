// The contents of a pairing key and the connection modes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "net/ipv4.h"

namespace sail {

// Item i of the window's mode list stands for mode i.
enum class connectionMode : int {
  modeLAN = 0,
  modeHotspot = 1,
  modeEthernet = 2,
  modeBluetooth = 3,
};

struct invitation {
  connectionMode mode = connectionMode::modeLAN;
  std::vector<ipv4> ips;    // the host's addresses, in key order; empty for Bluetooth
  std::uint64_t radio = 0;  // Bluetooth radio address in the low 48 bits
  std::uint16_t port = 0;   // TCP port, or the RFCOMM channel (1 to 30)
  std::array<std::uint8_t, 32> pin{};
  std::array<std::uint8_t, 24> secret{};
  bool operator==(const invitation&) const = default;
};

// The key text of `inv`.
[[nodiscard]] std::string code(const invitation& inv);
// Parses a pasted key; every failure is "配对密钥格式有误，请粘贴完整密钥。".
[[nodiscard]] result<invitation> parseCode(std::string_view text);

}  // namespace sail
