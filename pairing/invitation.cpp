// The pairing key: a four-character prefix naming the mode and the unpadded base64url form of a
// binary body (port, certificate pin, secret, then the host's IPv4 addresses or radio address).
#include "pairing/invitation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "base/utf8.h"
#include "net/ipv4.h"
#include "pairing/base64url.h"

namespace sail {
namespace {

constexpr std::string_view prefixNetwork = "SL1.";
constexpr std::string_view prefixEthernet = "SE1.";
constexpr std::string_view prefixBluetooth = "SB1.";
constexpr std::size_t prefixSize = 4;
static_assert(prefixNetwork.size() == prefixSize && prefixEthernet.size() == prefixSize &&
              prefixBluetooth.size() == prefixSize);

// Body layout, integers big-endian.
constexpr std::size_t portOffset = 0;
constexpr std::size_t pinOffset = 2;
constexpr std::size_t secretOffset = pinOffset + std::tuple_size_v<decltype(invitation::pin)>;
constexpr std::size_t headerSize = secretOffset + std::tuple_size_v<decltype(invitation::secret)>;
constexpr std::size_t ipv4Size = 4;
constexpr std::size_t radioSize = 8;
constexpr std::size_t maxAddresses = 24;
static_assert(secretOffset == 34 && headerSize == 58);

constexpr std::size_t minBody = headerSize + ipv4Size;
constexpr std::size_t maxBody = headerSize + maxAddresses * ipv4Size;
constexpr std::size_t ethernetBody = headerSize + ipv4Size;
constexpr std::size_t bluetoothBody = headerSize + radioSize;
static_assert(minBody == 62 && maxBody == 154 && bluetoothBody == 66);

// Bound on the key's characters without white space, checked before decoding: a prefix and at
// most 212 more bytes, which is enough for the largest body (154 bytes encode to 206 characters).
constexpr std::size_t maxText = 216;

constexpr std::uint16_t maxChannel = 30;
constexpr std::uint64_t radioMask = 0x0000'FFFF'FFFF'FFFFull;

// Unicode white space in UTF-8, as removed around a pasted key.
constexpr std::array<std::string_view, 25> whiteSpace = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

// The length of the white space at `text[at]`, 0 when none starts there.
std::size_t spaceAt(std::string_view text, std::size_t at) {
  const std::string_view rest = text.substr(at);
  for (const std::string_view ws : whiteSpace) {
    if (rest.starts_with(ws)) return ws.size();
  }
  return 0;
}

// `text` without its white space, wherever it stands: around the key, between groups, at line
// ends. Stops once past `limit` bytes.
std::string withoutSpace(std::string_view text, std::size_t limit) {
  std::string out;
  for (std::size_t at = 0; at < text.size() && out.size() <= limit;) {
    if (const std::size_t skip = spaceAt(text, at); skip != 0) {
      at += skip;
    } else {
      const std::size_t length = utf8::decode(text, at).length;
      out += text.substr(at, length);
      at += length;
    }
  }
  return out;
}

// The number of characters of `text` other than white space.
std::size_t keyCharacters(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t skip = spaceAt(text, at); skip != 0) {
      at += skip;
    } else {
      at += utf8::decode(text, at).length;
      ++n;
    }
  }
  return n;
}

std::optional<connectionMode> modeOfPrefix(std::string_view prefix) {
  if (prefix == prefixBluetooth) return connectionMode::modeBluetooth;
  if (prefix == prefixEthernet) return connectionMode::modeEthernet;
  if (prefix == prefixNetwork) return connectionMode::modeLAN;
  return std::nullopt;
}

std::string_view prefixOfMode(connectionMode mode) {
  switch (mode) {
    case connectionMode::modeBluetooth:
      return prefixBluetooth;
    case connectionMode::modeEthernet:
      return prefixEthernet;
    default:
      return prefixNetwork;
  }
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t size) {
  for (std::size_t i = size; i-- > 0;) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t getBigEndian(std::span<const std::uint8_t> bytes) {
  std::uint64_t value = 0;
  for (const std::uint8_t b : bytes) value = (value << 8) | b;
  return value;
}

bool bodyLengthFits(std::size_t size) {
  return size >= minBody && size <= maxBody && (size - headerSize) % ipv4Size == 0;
}

bool readRadio(std::span<const std::uint8_t> body, invitation& inv) {
  if (body.size() != bluetoothBody || inv.port > maxChannel) return false;
  inv.radio = getBigEndian(body.subspan(headerSize, radioSize));
  return inv.radio != 0 && (inv.radio & ~radioMask) == 0;
}

bool readAddresses(std::span<const std::uint8_t> body, invitation& inv) {
  if (inv.mode == connectionMode::modeEthernet && body.size() != ethernetBody) return false;
  for (std::size_t at = headerSize; at < body.size(); at += ipv4Size) {
    const auto ip = ipv4::fromSlice(body.subspan(at, ipv4Size));
    if (!ip || !ip->lan()) return false;
    inv.ips.push_back(*ip);
  }
  return true;
}

// The length of the text of a key whose body is `bytes` long.
constexpr std::size_t textLength(std::size_t bytes) {
  return prefixSize + (bytes * 4 + 2) / 3;
}

// How far `length` characters are from a key of the mode's shape: missing characters when it
// is shorter than the nearest length a key of that prefix can have, extra ones when longer.
// Between two lengths it takes the nearer, the longer one on a tie: a character dropped is the
// commoner slip.
std::optional<keyProblem> lengthProblem(connectionMode mode, std::size_t length) {
  std::vector<std::size_t> lengths;
  if (mode == connectionMode::modeBluetooth) {
    lengths.push_back(textLength(bluetoothBody));
  } else if (mode == connectionMode::modeEthernet) {
    lengths.push_back(textLength(ethernetBody));
  } else {
    for (std::size_t n = 1; n <= maxAddresses; ++n) {
      lengths.push_back(textLength(headerSize + n * ipv4Size));
    }
  }
  const auto longer = std::ranges::lower_bound(lengths, length);
  if (longer != lengths.end() && *longer == length) return std::nullopt;
  const bool pastAll = longer == lengths.end();
  const bool shortOfAll = longer == lengths.begin();
  if (pastAll || (!shortOfAll && length - *(longer - 1) < *longer - length)) {
    const std::size_t shorter = pastAll ? lengths.back() : *(longer - 1);
    return keyProblem{.kind = keyFault::tooLong, .count = length - shorter};
  }
  return keyProblem{.kind = keyFault::tooShort, .count = *longer - length};
}

// The first character of the key's body outside the alphabet, with its position in the key.
std::optional<keyProblem> foreignCharacter(std::string_view key) {
  std::size_t position = prefixSize;
  for (std::size_t at = prefixSize; at < key.size();) {
    const utf8::unit u = utf8::decode(key, at);
    ++position;
    if (!base64url::inAlphabet(u.codePoint)) {
      std::string shown;
      utf8::appendUnit(shown, key, at, u);
      return keyProblem{.kind = keyFault::foreignCharacter, .position = position, .text = shown};
    }
    at += u.length;
  }
  return std::nullopt;
}

std::optional<invitation> readBody(connectionMode mode, std::span<const std::uint8_t> body) {
  if (!bodyLengthFits(body.size())) return std::nullopt;
  invitation inv;
  inv.mode = mode;
  inv.port = static_cast<std::uint16_t>(getBigEndian(body.subspan(portOffset, 2)));
  if (inv.port == 0) return std::nullopt;
  std::copy_n(body.begin() + pinOffset, inv.pin.size(), inv.pin.begin());
  std::copy_n(body.begin() + secretOffset, inv.secret.size(), inv.secret.begin());
  const bool ok =
      inv.mode == connectionMode::modeBluetooth ? readRadio(body, inv) : readAddresses(body, inv);
  if (!ok) return std::nullopt;
  return inv;
}

}  // namespace

std::string code(const invitation& inv) {
  std::vector<std::uint8_t> body;
  body.reserve(maxBody);
  putBigEndian(body, inv.port, 2);
  body.insert(body.end(), inv.pin.begin(), inv.pin.end());
  body.insert(body.end(), inv.secret.begin(), inv.secret.end());
  if (inv.mode == connectionMode::modeBluetooth) {
    putBigEndian(body, inv.radio, radioSize);
  } else {
    for (const ipv4 ip : inv.ips) body.insert(body.end(), ip.octets().begin(), ip.octets().end());
  }
  return std::string(prefixOfMode(inv.mode)) + base64url::encode(body);
}

std::string keyWithoutSpace(std::string_view text) {
  return withoutSpace(text, std::string_view::npos);
}

std::expected<invitation, keyProblem> readKey(std::string_view text) {
  // One byte past the bound is all the length check needs.
  const std::string key = withoutSpace(text, maxText);
  if (key.empty()) return std::unexpected(keyProblem{.kind = keyFault::empty});
  const auto mode = modeOfPrefix(std::string_view(key).substr(0, prefixSize));
  if (!mode) {
    std::string typed;
    for (std::size_t at = 0, n = 0; at < key.size() && n < prefixSize; ++n) {
      const utf8::unit u = utf8::decode(key, at);
      utf8::appendUnit(typed, key, at, u);
      at += u.length;
    }
    return std::unexpected(keyProblem{.kind = keyFault::prefix, .text = typed});
  }
  if (auto foreign = foreignCharacter(key)) return std::unexpected(*std::move(foreign));
  if (key.size() > maxText) {
    // Every character read so far is of the alphabet, so the text is measured against the
    // longest key without decoding any of it.
    return std::unexpected(
        keyProblem{.kind = keyFault::tooLong, .count = keyCharacters(text) - textLength(maxBody)});
  }
  if (auto length = lengthProblem(*mode, key.size())) return std::unexpected(*length);
  const auto decoded = base64url::decode(std::string_view(key).substr(prefixSize));
  if (!decoded) {
    // Alphabet and length are right, so only the unused bits of the last character are left.
    return std::unexpected(keyProblem{.kind = keyFault::lastCharacter,
                                      .position = key.size(),
                                      .text = key.substr(key.size() - 1)});
  }
  if (auto inv = readBody(*mode, *decoded)) return *std::move(inv);
  return std::unexpected(keyProblem{});
}

result<invitation> parseCode(std::string_view text) {
  if (auto inv = readKey(text)) return *std::move(inv);
  return fail(keyFormatError);
}

}  // namespace sail
