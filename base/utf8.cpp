/*
 * Decodes and encodes UTF-8 by hand. The strict decoder does all the checking, with the lead byte
 * choosing both the length and the range of the second byte; the lenient one turns a refusal into
 * a fixed unit of length 1. Because a unit is never shorter than that, a walk that adds up lengths
 * reaches the end of every text.
 */
#include "base/utf8.h"

namespace sail::utf8 {
namespace {

bool continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

// The length a lead byte announces and the allowed range of the byte after it (which rules
// out overlong forms, surrogates and values above U+10FFFF); 0 for a byte that cannot lead.
struct lead {
  std::size_t length;
  unsigned char low;
  unsigned char high;
};

lead leadOf(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

constexpr unit illFormed{replacement, 1};

}  // namespace

std::optional<unit> decodeStrict(std::string_view text, std::size_t at) {
  const auto first = static_cast<unsigned char>(text[at]);
  if (first < 0x80) return unit{first, 1};
  const lead l = leadOf(first);
  // `at` < size keeps the subtraction from wrapping, and a sequence cut off by the end of the text
  // is refused before a byte beyond it is read.
  if (l.length == 0 || text.size() - at < l.length) return std::nullopt;
  const auto second = static_cast<unsigned char>(text[at + 1]);
  if (second < l.low || second > l.high) return std::nullopt;
  // The mask strips the length marker. For E2 82 AC it is 0xFF >> 4 = 0x0F, so `cp` goes from 0x2
  // to 0x82 to 0x20AC.
  char32_t cp = first & (0xFF >> (l.length + 1));
  for (std::size_t i = 1; i < l.length; ++i) {
    const auto b = static_cast<unsigned char>(text[at + i]);
    if (!continuation(b)) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  return unit{cp, l.length};
}

unit decode(std::string_view text, std::size_t at) {
  return decodeStrict(text, at).value_or(illFormed);
}

void append(std::string& out, char32_t cp) {
  auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

void appendUnit(std::string& out, std::string_view text, std::size_t at, unit u) {
  // The length tells the cases apart: a U+FFFD really present in the text has length 3 and is
  // copied as it stands.
  if (u.codePoint == replacement && u.length == 1) {
    append(out, replacement);
  } else {
    out.append(text.substr(at, u.length));
  }
}

std::size_t count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); at += decode(text, at).length) ++n;
  return n;
}

}  // namespace sail::utf8
