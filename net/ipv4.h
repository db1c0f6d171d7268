// IPv4 addresses and prefixes as values. Text is parsed only where an address enters the program
// (the user, a system table) and written only where it is shown; everything in between passes
// these values.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sail {

class ipv4 {
 public:
  // 0.0.0.0, which a listener takes as every local address.
  constexpr ipv4() = default;
  constexpr ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
      : octets_{a, b, c, d} {}
  constexpr explicit ipv4(const std::array<std::uint8_t, 4>& octets) : octets_(octets) {}

  // Dotted-decimal text: four parts of 1 to 3 digits, each at most 255, no leading zero (a
  // leading zero reads as octal elsewhere, so it is refused rather than guessed).
  [[nodiscard]] static std::optional<ipv4> parse(std::string_view text);
  // Exactly four bytes in network order; nullopt for any other length, IPv6 forms included.
  [[nodiscard]] static std::optional<ipv4> fromSlice(std::span<const std::uint8_t> bytes);

  [[nodiscard]] std::string text() const;
  [[nodiscard]] constexpr const std::array<std::uint8_t, 4>& octets() const { return octets_; }
  // The address as a number, first octet highest.
  [[nodiscard]] constexpr std::uint32_t number() const {
    return std::uint32_t{octets_[0]} << 24 | std::uint32_t{octets_[1]} << 16 |
           std::uint32_t{octets_[2]} << 8 | std::uint32_t{octets_[3]};
  }

  // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16.
  [[nodiscard]] constexpr bool privateUse() const {
    return octets_[0] == 10 || (octets_[0] == 172 && octets_[1] >= 16 && octets_[1] <= 31) ||
           (octets_[0] == 192 && octets_[1] == 168);
  }
  // 169.254.0.0/16.
  [[nodiscard]] constexpr bool linkLocal() const { return octets_[0] == 169 && octets_[1] == 254; }
  // 127.0.0.0/8.
  [[nodiscard]] constexpr bool loopback() const { return octets_[0] == 127; }
  // An address on a local network: private, link-local or loopback.
  [[nodiscard]] constexpr bool lan() const { return privateUse() || linkLocal() || loopback(); }

  constexpr auto operator<=>(const ipv4&) const = default;

 private:
  std::array<std::uint8_t, 4> octets_{};
};

// An address with the length of its on-link prefix: the address is the interface's own, not the
// network's.
class ipv4Prefix {
 public:
  static constexpr int maxBits = 32;

  constexpr ipv4Prefix() = default;
  // `bits` must be 0 to 32; `parse` and the system tables guarantee it.
  constexpr ipv4Prefix(ipv4 addr, int bits) : addr_(addr), bits_(bits) {}

  // "a.b.c.d/n" with n from 0 to 32, written without a leading zero.
  [[nodiscard]] static std::optional<ipv4Prefix> parse(std::string_view text);

  [[nodiscard]] std::string text() const;
  [[nodiscard]] constexpr ipv4 addr() const { return addr_; }
  [[nodiscard]] constexpr int bits() const { return bits_; }
  // True when `ip` lies in this prefix's network.
  [[nodiscard]] constexpr bool holds(ipv4 ip) const {
    if (bits_ <= 0) return true;
    const std::uint32_t mask = ~std::uint32_t{0} << (maxBits - bits_);
    return (addr_.number() & mask) == (ip.number() & mask);
  }

  constexpr bool operator==(const ipv4Prefix&) const = default;

 private:
  ipv4 addr_;
  int bits_ = 0;
};

// The texts of `ips`, for lists shown to the user.
[[nodiscard]] std::vector<std::string> ipv4Texts(std::span<const ipv4> ips);
// "a.b.c.d:port", as an endpoint is written.
[[nodiscard]] std::string hostPortText(ipv4 host, std::uint16_t port);

}  // namespace sail
