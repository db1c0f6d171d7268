// Which local IPv4 addresses take part in pairing, decided on an interface table given as data.
#include "pairing/addresses.h"

#include <algorithm>

namespace sail {
namespace {

// A pairing key carries at most this many addresses.
constexpr std::size_t maxLanAddresses = 24;
// IANA interface type of Ethernet (CSMA/CD) adapters.
constexpr std::uint32_t ethernetType = 6;

bool offersLan(const netInterface& nic) {
  return nic.up && !nic.loopback;
}

// A physical Ethernet adapter that is up.
bool isWired(const netInterface& nic) {
  return nic.up && nic.rowRead && nic.type == ethernetType && nic.hardware;
}

}  // namespace

std::vector<ipv4> lanAddresses(const std::vector<netInterface>& table) {
  std::vector<ipv4> out;
  for (const netInterface& nic : table) {
    if (!offersLan(nic)) continue;
    for (const ipv4Prefix& entry : nic.addresses) {
      const ipv4 ip = entry.addr();
      if (ip.lan() && std::ranges::find(out, ip) == out.end()) out.push_back(ip);
    }
  }
  if (out.size() > maxLanAddresses) out.resize(maxLanAddresses);
  return out;
}

std::vector<ipv4Prefix> wiredAddresses(const std::vector<netInterface>& table) {
  std::vector<ipv4Prefix> linkLocal;
  std::vector<ipv4Prefix> privateOnes;
  for (const netInterface& nic : table) {
    if (!isWired(nic)) continue;
    for (const ipv4Prefix& entry : nic.addresses) {
      if (entry.addr().linkLocal()) {
        linkLocal.push_back(entry);
      } else if (entry.addr().privateUse()) {
        privateOnes.push_back(entry);
      }
    }
  }
  linkLocal.insert(linkLocal.end(), privateOnes.begin(), privateOnes.end());
  return linkLocal;
}

}  // namespace sail
