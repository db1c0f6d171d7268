#include "base/utf16.h"

#include <cstddef>
#include <cstdint>

namespace sail {
namespace {

constexpr char32_t replacement = 0xFFFD;
constexpr char32_t highSurrogateFirst = 0xD800;
constexpr char32_t lowSurrogateFirst = 0xDC00;
constexpr char32_t surrogateEnd = 0xE000;
constexpr char32_t firstSupplementary = 0x10000;
constexpr char32_t lastCodePoint = 0x10FFFF;

struct decoded {
  char32_t codePoint;
  std::size_t length;
};

bool continuation(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

// The code point starting at text[at], or U+FFFD of length one when the bytes there are not a
// shortest-form encoding of a scalar value.
decoded decodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1Fu, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0Fu, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07u, smallest = firstSupplementary;
  } else {
    return {replacement, 1};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuation(text, at + i)) return {replacement, 1};
    value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
  }
  const bool surrogate = value >= highSurrogateFirst && value < surrogateEnd;
  if (value < smallest || value > lastCodePoint || surrogate) return {replacement, 1};
  return {value, length};
}

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < firstSupplementary) {
    out += static_cast<char16_t>(cp);
    return;
  }
  cp -= firstSupplementary;
  out += static_cast<char16_t>(highSurrogateFirst + (cp >> 10));
  out += static_cast<char16_t>(lowSurrogateFirst + (cp & 0x3FFu));
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < firstSupplementary) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool isHigh(char16_t u) {
  return u >= highSurrogateFirst && u < lowSurrogateFirst;
}
bool isLow(char16_t u) {
  return u >= lowSurrogateFirst && u < surrogateEnd;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const decoded d = decodeUtf8(text, at);
    appendUtf16(out, d.codePoint);
    at += d.length;
  }
  return out;
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t u = text[at];
    if (isHigh(u) && at + 1 < text.size() && isLow(text[at + 1])) {
      const char32_t cp = firstSupplementary + ((char32_t{u} - highSurrogateFirst) << 10) +
                          (char32_t{text[at + 1]} - lowSurrogateFirst);
      appendUtf8(out, cp);
      ++at;
    } else {
      appendUtf8(out, isHigh(u) || isLow(u) ? replacement : char32_t{u});
    }
  }
  return out;
}

}  // namespace sail
