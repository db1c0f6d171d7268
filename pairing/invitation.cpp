// The pairing key: a four-character prefix naming the mode and the unpadded base64url form of a
// binary body (port, certificate pin, secret, then the host's IPv4 addresses or radio address).
#include "pairing/invitation.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "net/ipv4.h"
#include "pairing/base64url.h"

namespace sail {
namespace {

constexpr std::string_view keyFormatError = "配对密钥格式有误，请粘贴完整密钥。";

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

// Bounds on the trimmed text, checked before decoding: a prefix and at most 212 more bytes,
// which is enough for the largest body (154 bytes encode to 206 characters) plus line breaks.
constexpr std::size_t minText = prefixSize;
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

bool dropLeadingSpace(std::string_view& text) {
  for (const std::string_view ws : whiteSpace) {
    if (text.starts_with(ws)) {
      text.remove_prefix(ws.size());
      return true;
    }
  }
  return false;
}

bool dropTrailingSpace(std::string_view& text) {
  for (const std::string_view ws : whiteSpace) {
    if (text.ends_with(ws)) {
      text.remove_suffix(ws.size());
      return true;
    }
  }
  return false;
}

std::string_view trimSpace(std::string_view text) {
  while (dropLeadingSpace(text)) {
  }
  while (dropTrailingSpace(text)) {
  }
  return text;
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

std::optional<invitation> parse(std::string_view pasted) {
  const std::string_view text = trimSpace(pasted);
  if (text.size() < minText || text.size() > maxText) return std::nullopt;
  const auto mode = modeOfPrefix(text.substr(0, prefixSize));
  if (!mode) return std::nullopt;
  const auto decoded = base64url::decode(text.substr(prefixSize));
  if (!decoded || !bodyLengthFits(decoded->size())) return std::nullopt;
  const std::span<const std::uint8_t> body(*decoded);

  invitation inv;
  inv.mode = *mode;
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

result<invitation> parseCode(std::string_view text) {
  if (auto inv = parse(text)) return *std::move(inv);
  return fail(std::string(keyFormatError));
}

}  // namespace sail
