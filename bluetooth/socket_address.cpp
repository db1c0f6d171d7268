/*
 * Converts between a radio and port pair and the socket address bytes by shifting, so the host's
 * byte order never matters.
 */
#include "bluetooth/socket_address.h"

#include <string>

#include "bluetooth/bluetooth.h"

namespace sail {
namespace {

constexpr std::size_t radioAt = 2;
// Bytes 10 to 25, between radio and port, stay zero when encoding and are ignored when decoding.
constexpr std::size_t portAt = 26;

void putLittle(std::span<std::uint8_t> out, std::uint64_t value) {
  for (auto& b : out) {
    b = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

std::uint64_t getLittle(std::span<const std::uint8_t> in) {
  std::uint64_t value = 0;
  // Starts at the last, highest byte: 0x20, 0x00 gives 0, then 32.
  for (std::size_t i = in.size(); i-- > 0;) value = value << 8 | in[i];
  return value;
}

}  // namespace

socketAddressBytes encodeSocketAddress(btAddress a) {
  socketAddressBytes out{};
  putLittle(std::span(out).first(2), familyBluetooth);
  putLittle(std::span(out).subspan(radioAt, 8), a.radio);
  putLittle(std::span(out).subspan(portAt, 4), a.port);
  return out;
}

result<btAddress> decodeSocketAddress(std::span<const std::uint8_t> bytes) {
  // The size is tested first because taking two bytes of a shorter span is undefined.
  if (bytes.size() != socketAddressSize || getLittle(bytes.first(2)) != familyBluetooth) {
    return fail(std::string(unknownAddressText));
  }
  return btAddress{getLittle(bytes.subspan(radioAt, 8)),
                   static_cast<std::uint32_t>(getLittle(bytes.subspan(portAt, 4)))};
}

}  // namespace sail
