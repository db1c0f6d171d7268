// UTF-8 stepping shared by the file list and the name rules. A byte that does not start a
// well-formed sequence counts as one U+FFFD of length one, so every byte string has a reading.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sail::utf8 {

inline constexpr char32_t replacement = 0xFFFD;

struct unit {
  char32_t codePoint;
  std::size_t length;  // bytes taken from the text, 1 for an ill-formed byte
};

// The code point that starts at `text[at]` (`at` < size).
[[nodiscard]] unit decode(std::string_view text, std::size_t at);
// Appends the UTF-8 form of `codePoint` (a scalar value).
void append(std::string& out, char32_t codePoint);
// Appends the bytes of `u` read at `text[at]`, or U+FFFD when they are ill-formed.
void appendUnit(std::string& out, std::string_view text, std::size_t at, unit u);
// The number of code points of `text`.
[[nodiscard]] std::size_t count(std::string_view text);

}  // namespace sail::utf8
