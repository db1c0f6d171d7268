// Which local IPv4 addresses take part in pairing, decided on an interface table given as data.
#pragma once

#include <vector>

#include "net/interfaces.h"
#include "net/ipv4.h"

namespace sail {

// The addresses a key offers in the network modes: local ones of up, non-loopback interfaces,
// in the table's order, each once, at most 24.
[[nodiscard]] std::vector<ipv4> lanAddresses(const std::vector<netInterface>& table);
// The addresses of physical Ethernet adapters that are up, with their prefixes: link-local ones
// first, then private ones.
[[nodiscard]] std::vector<ipv4Prefix> wiredAddresses(const std::vector<netInterface>& table);

}  // namespace sail
