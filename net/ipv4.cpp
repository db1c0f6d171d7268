/*
 * Turns IPv4 addresses and prefixes into text and back. Both parsers rest on one strict decimal
 * reader and give nullopt for malformed input instead of a partial value. A prefix is split at its
 * slash, and its address half goes through the address parser.
 */
#include "net/ipv4.h"

#include <charconv>

namespace sail {
namespace {

// A decimal number of 1 to `maxDigits` digits without a leading zero, at most `max`.
std::optional<unsigned> parseDecimal(std::string_view part, std::size_t maxDigits, unsigned max) {
  if (part.empty() || part.size() > maxDigits || (part.size() > 1 && part.front() == '0')) {
    return std::nullopt;
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // Parsing must reach the end of the part, so "1a" is refused although its first digit reads
  // well.
  if (ec != std::errc{} || end != part.data() + part.size() || value > max) return std::nullopt;
  return value;
}

}  // namespace

std::optional<ipv4> ipv4::parse(std::string_view text) {
  std::array<std::uint8_t, 4> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i + 1 == out.size();
    // Only the fourth part may lack a dot after it: "1.2.3" fails at the third part, "1.2.3.4.5"
    // at the fourth.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    // On the last part `dot` is npos, so substr takes all the remaining text.
    const auto part = parseDecimal(text.substr(0, dot), 3, 255);
    if (!part) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(*part);
    text = last ? std::string_view{} : text.substr(dot + 1);
  }
  return ipv4(out);
}

std::optional<ipv4> ipv4::fromSlice(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 4) return std::nullopt;
  return ipv4(bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::string ipv4::text() const {
  return std::to_string(octets_[0]) + "." + std::to_string(octets_[1]) + "." +
         std::to_string(octets_[2]) + "." + std::to_string(octets_[3]);
}

std::string hostPortText(ipv4 host, std::uint16_t port) {
  return host.text() + ":" + std::to_string(port);
}

std::vector<std::string> ipv4Texts(std::span<const ipv4> ips) {
  std::vector<std::string> out;
  out.reserve(ips.size());
  for (const ipv4 ip : ips) out.push_back(ip.text());
  return out;
}

std::optional<ipv4Prefix> ipv4Prefix::parse(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto addr = ipv4::parse(text.substr(0, slash));
  const auto bits = parseDecimal(text.substr(slash + 1), 2, maxBits);
  if (!addr || !bits) return std::nullopt;
  return ipv4Prefix(*addr, static_cast<int>(*bits));
}

std::string ipv4Prefix::text() const {
  return addr_.text() + "/" + std::to_string(bits_);
}

}  // namespace sail
