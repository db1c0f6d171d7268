// The contents of a pairing key and the connection modes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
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

// What is wrong with a text that is not a key, as far as the text itself tells. Positions and
// counts are in key characters: white space between them does not count.
enum class keyFault {
  unreadable,        // the right length and alphabet, yet no key: nothing more can be told
  empty,             // nothing but white space
  prefix,            // does not start with "SL1.", "SE1." or "SB1."
  foreignCharacter,  // a character outside the key's alphabet
  lastCharacter,     // the last character cannot end a key, though it may stand elsewhere
  tooShort,          // characters are missing
  tooLong,           // there are characters too many
};

struct keyProblem {
  keyFault kind = keyFault::unreadable;
  std::size_t count = 0;     // tooShort, tooLong: how many characters
  std::size_t position = 0;  // foreignCharacter, lastCharacter: 1 for the first character
  std::string text{};        // the character at `position`, or the first four for `prefix`
  bool operator==(const keyProblem&) const = default;
};

// The sentence every unreadable key is told with.
inline constexpr sentinel keyFormatError{"配对密钥格式有误，请粘贴完整密钥。"};

// The key text of `inv`.
[[nodiscard]] std::string code(const invitation& inv);
// Reads a typed or pasted key. White space may stand anywhere, so a key written in groups or
// across lines reads the same as the key itself; "-" and "_" are characters of the key.
[[nodiscard]] std::expected<invitation, keyProblem> readKey(std::string_view text);
// The characters of a typed key: `text` without the white space readKey passes over.
[[nodiscard]] std::string keyWithoutSpace(std::string_view text);
// readKey with every problem reported as the one sentence of `keyFormatError`.
[[nodiscard]] result<invitation> parseCode(std::string_view text);

}  // namespace sail
