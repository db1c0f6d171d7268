// Which local IPv4 addresses take part in pairing. The decisions work on an interface table
// given as data; `systemInterfaces` reads the real one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/ipv4.h"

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
  // Unicast IPv4 addresses with their on-link prefix lengths, in the system's order. Addresses
  // of other families, and those reported without a prefix length, are not listed.
  std::vector<ipv4Prefix> addresses;
};

// The addresses a key offers in the network modes: local ones of up, non-loopback interfaces,
// in the table's order, each once, at most 24.
[[nodiscard]] std::vector<ipv4> lanAddresses(const std::vector<netInterface>& table);
// The addresses of physical Ethernet adapters that are up, with their prefixes: link-local ones
// first, then private ones.
[[nodiscard]] std::vector<ipv4Prefix> wiredAddresses(const std::vector<netInterface>& table);

// The machine's interface table; empty when it cannot be read.
[[nodiscard]] std::vector<netInterface> systemInterfaces();

}  // namespace sail
