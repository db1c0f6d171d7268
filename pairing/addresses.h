// Which local IPv4 addresses take part in pairing. The decisions work on an interface table
// given as data; `systemInterfaces` reads the real one.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sail {

// One row of the interface table, as the platform reports it.
struct netInterface {
  std::string name;
  std::uint32_t index = 0;
  bool up = false;        // operational status is up
  bool loopback = false;  // the software loopback adapter
  // The interface-table row (wiredAddresses): IANA interface type (6 Ethernet, 71 Wi-Fi, 24
  // software loopback, ...), whether a hardware device backs it, and whether the row could be
  // read at all.
  bool rowRead = true;
  std::uint32_t type = 0;
  bool hardware = false;
  // Unicast addresses in "address/prefix-length" form, in the system's order.
  std::vector<std::string> addresses;
};

struct wiredAddress {
  std::array<std::uint8_t, 4> ip{};
  int prefixLength = 0;
  bool operator==(const wiredAddress&) const = default;
};

// True for private, link-local and loopback IPv4 addresses (4 bytes); false for anything else,
// including every 16-byte address (callers convert IPv4-mapped forms first).
[[nodiscard]] bool lanIP(const std::vector<std::uint8_t>& ip);
[[nodiscard]] std::vector<std::string> lanAddresses(const std::vector<netInterface>& table);
[[nodiscard]] std::vector<wiredAddress> wiredAddresses(const std::vector<netInterface>& table);

// The machine's interface table; empty when it cannot be read.
[[nodiscard]] std::vector<netInterface> systemInterfaces();

}  // namespace sail
