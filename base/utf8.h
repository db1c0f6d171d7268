// The one UTF-8 codec of the program. Reading has two entries: the lenient one, under which a
// byte that does not start a well-formed sequence counts as one U+FFFD of length one (so every
// byte string has a reading), and the strict one, which refuses such a byte. Well-formed means
// the shortest form of a scalar value: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sail::utf8 {

inline constexpr char32_t replacement = 0xFFFD;

struct unit {
  char32_t codePoint;
  std::size_t length;  // bytes taken from the text, 1 for an ill-formed byte
};

// Strict: the code point that starts at `text[at]` (`at` < size), or nullopt where the bytes
// there are not a well-formed sequence.
[[nodiscard]] std::optional<unit> decodeStrict(std::string_view text, std::size_t at);
// Lenient: as decodeStrict, with an ill-formed byte read as U+FFFD of length one.
[[nodiscard]] unit decode(std::string_view text, std::size_t at);
// Appends the UTF-8 form of `codePoint` (a scalar value).
void append(std::string& out, char32_t codePoint);
// Appends the bytes of `u` read at `text[at]`, or U+FFFD when they are ill-formed.
void appendUnit(std::string& out, std::string_view text, std::size_t at, unit u);
// The number of code points of `text`.
[[nodiscard]] std::size_t count(std::string_view text);

}  // namespace sail::utf8
