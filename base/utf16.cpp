/*
 * Converts whole strings one code point at a time, through two loops that carry no policy of their
 * own: each calls back when it meets an ill-formed piece, and the callback either writes a
 * substitute or returns false to stop the loop. The public functions differ only in that callback
 * and in whether a stopped loop becomes nullopt.
 */
#include "base/utf16.h"

#include <cstddef>

#include "base/utf8.h"

namespace sail {
namespace {

constexpr char32_t highSurrogateFirst = 0xD800;
constexpr char32_t lowSurrogateFirst = 0xDC00;
constexpr char32_t surrogateEnd = 0xE000;
constexpr char32_t firstSupplementary = 0x10000;

void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < firstSupplementary) {
    out += static_cast<char16_t>(cp);
    return;
  }
  // What is left fits in 20 bits, ten for each surrogate: U+1F600 becomes 0xF600, whose upper bits
  // 0x3D give 0xD83D and whose lower bits 0x200 give 0xDE00.
  cp -= firstSupplementary;
  out += static_cast<char16_t>(highSurrogateFirst + (cp >> 10));
  out += static_cast<char16_t>(lowSurrogateFirst + (cp & 0x3FFu));
}

bool isHigh(char16_t u) {
  return u >= highSurrogateFirst && u < lowSurrogateFirst;
}
bool isLow(char16_t u) {
  return u >= lowSurrogateFirst && u < surrogateEnd;
}

// Converts `text`, handing each ill-formed byte to `illFormed`, which either appends what
// stands for it and returns true or returns false to give up.
template <class OnIllFormed>
bool toUtf16(std::string_view text, std::u16string& out, OnIllFormed illFormed) {
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    if (const auto u = utf8::decodeStrict(text, at)) {
      appendUtf16(out, u->codePoint);
      at += u->length;
    } else {
      if (!illFormed(out)) return false;
      // Only one byte is passed over, so a truncated E2 82 calls `illFormed` twice, once for each
      // byte.
      ++at;
    }
  }
  return true;
}

// As toUtf16, the other way: `unpaired` is handed each unpaired surrogate.
template <class OnUnpaired>
bool toUtf8(std::u16string_view text, std::string& out, OnUnpaired unpaired) {
  // The upper bound: a unit takes at most three bytes, and a surrogate pair takes four for its two
  // units.
  out.reserve(text.size() * 3);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char16_t u = text[at];
    // A high surrogate at the very end, or before anything but a low one, counts as unpaired; the
    // unit after it is then read in its own turn.
    if (isHigh(u) && at + 1 < text.size() && isLow(text[at + 1])) {
      utf8::append(out, firstSupplementary + ((char32_t{u} - highSurrogateFirst) << 10) +
                            (char32_t{text[at + 1]} - lowSurrogateFirst));
      ++at;
    } else if (isHigh(u) || isLow(u)) {
      if (!unpaired(out)) return false;
    } else {
      utf8::append(out, u);
    }
  }
  return true;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  (void)toUtf16(text, out, [](std::u16string& o) {
    o += static_cast<char16_t>(utf8::replacement);
    return true;
  });
  return out;
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  (void)toUtf8(text, out, [](std::string& o) {
    utf8::append(o, utf8::replacement);
    return true;
  });
  return out;
}

std::optional<std::u16string> strictUtf16FromUtf8(std::string_view text) {
  std::u16string out;
  if (!toUtf16(text, out, [](std::u16string&) { return false; })) return std::nullopt;
  return out;
}

std::optional<std::string> strictUtf8FromUtf16(std::u16string_view text) {
  std::string out;
  if (!toUtf8(text, out, [](std::string&) { return false; })) return std::nullopt;
  return out;
}

}  // namespace sail
