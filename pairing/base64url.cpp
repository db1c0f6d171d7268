/*
 * Turns bytes into unpadded base64url text and back. Both directions rest on one alphabet string:
 * encoding indexes it, and a reverse table built from it at compile time drives decoding and the
 * membership test. Decoding packs four sextets into three bytes at a time, then settles a short
 * final group.
 */
#include "pairing/base64url.h"

#include <array>

namespace sail::base64url {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
static_assert(alphabet.size() == 64);

constexpr int invalid = -1;
constexpr int skipped = -2;

// Every byte value gets an entry, so a lookup by unsigned char needs no range check. Sextets are 0
// to 63 and both markers are negative.
constexpr std::array<int, 256> makeValues() {
  std::array<int, 256> values{};
  values.fill(invalid);
  for (std::size_t i = 0; i < alphabet.size(); ++i) {
    values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
  }
  values['\r'] = skipped;
  values['\n'] = skipped;
  return values;
}
constexpr std::array<int, 256> values = makeValues();

}  // namespace

bool inAlphabet(char32_t c) {
  // The size test comes first, so a code point of 256 or more never indexes the table.
  return c < values.size() && values[c] >= 0;
}

std::string encode(std::span<const std::uint8_t> data) {
  std::string out;
  // The unpadded length, rounded up: 4 bytes give (16 + 2) / 3 = 6 characters.
  out.reserve((data.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    const std::uint32_t v =
        (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = data.size() - i;
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;  // pending sextets, most significant first
  int count = 0;           // sextets in `bits`
  for (const char c : text) {
    const int v = values[static_cast<unsigned char>(c)];
    if (v == skipped) continue;
    if (v == invalid) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out.push_back(static_cast<std::uint8_t>(bits >> 16));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
      out.push_back(static_cast<std::uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // A final group of two sextets carries one byte and 4 unused bits; of three, two bytes and 2
  // unused bits. One lone sextet cannot carry a byte.
  switch (count) {
    case 0:
      break;
    case 2:
      // "QQ" is 16 and 16, so bits is 0x410: the low four bits are zero and the byte is 0x41. "QR"
      // would give the same byte, so it is refused.
      if ((bits & 0xF) != 0) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(bits >> 4));
      break;
    case 3:
      if ((bits & 0x3) != 0) return std::nullopt;
      out.push_back(static_cast<std::uint8_t>(bits >> 10));
      out.push_back(static_cast<std::uint8_t>(bits >> 2));
      break;
    default:
      return std::nullopt;
  }
  return out;
}

}  // namespace sail::base64url
