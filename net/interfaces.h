// The machine's network-interface table. The rows are plain data so the decisions made on them
// can be tested with synthetic tables; `systemInterfaces` reads the real one.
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
  // The interface-table row: IANA interface type (6 Ethernet, 71 Wi-Fi, 24 software loopback,
  // ...), whether a hardware device backs it, and whether the row could be read at all.
  bool rowRead = true;
  std::uint32_t type = 0;
  bool hardware = false;
  // Unicast IPv4 addresses with their on-link prefix lengths, in the system's order. Addresses
  // of other families, and those reported without a prefix length, are not listed.
  std::vector<ipv4Prefix> addresses;
};

// The machine's interface table; empty when it cannot be read.
[[nodiscard]] std::vector<netInterface> systemInterfaces();

}  // namespace sail
