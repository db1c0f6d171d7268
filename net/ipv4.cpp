#include <charconv>
#include <string_view>

#include "net/tcp.h"

namespace sail {
namespace {

// One decimal part of a dotted address: 1 to 3 digits, no leading zero, at most 255.
std::optional<std::uint8_t> parsePart(std::string_view part) {
  if (part.empty() || part.size() > 3 || (part.size() > 1 && part.front() == '0')) {
    return std::nullopt;
  }
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc{} || end != part.data() + part.size() || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

std::optional<std::array<std::uint8_t, 4>> parseIPv4(const std::string& text) {
  std::array<std::uint8_t, 4> out{};
  std::string_view rest = text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t dot = rest.find('.');
    const bool last = i + 1 == out.size();
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const auto part = parsePart(rest.substr(0, dot));
    if (!part) return std::nullopt;
    out[i] = *part;
    rest = last ? std::string_view{} : rest.substr(dot + 1);
  }
  return out;
}

std::string formatIPv4(const std::array<std::uint8_t, 4>& ip) {
  return std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." + std::to_string(ip[2]) + "." +
         std::to_string(ip[3]);
}

}  // namespace sail
