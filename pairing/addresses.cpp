// Which local IPv4 addresses take part in pairing, decided on an interface table given as data.
#include "pairing/addresses.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "net/tcp.h"

namespace sail {
namespace {

using ipv4 = std::array<std::uint8_t, 4>;

// A pairing key carries at most this many addresses.
constexpr std::size_t maxLanAddresses = 24;
// IANA interface type of Ethernet (CSMA/CD) adapters.
constexpr std::uint32_t ethernetType = 6;
constexpr int maxIPv4Prefix = 32;

bool isLinkLocal(const ipv4& ip) {
  return ip[0] == 169 && ip[1] == 254;
}

bool isPrivate(const ipv4& ip) {
  return ip[0] == 10 || (ip[0] == 172 && ip[1] >= 16 && ip[1] <= 31) ||
         (ip[0] == 192 && ip[1] == 168);
}

bool isLoopback(const ipv4& ip) {
  return ip[0] == 127;
}

// An "address/prefix-length" entry holding an IPv4 address; nullopt for IPv6 entries and for
// entries without a valid prefix length.
std::optional<wiredAddress> parseEntry(std::string_view entry) {
  const auto slash = entry.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view lengthText = entry.substr(slash + 1);
  int length = -1;
  const auto [end, ec] =
      std::from_chars(lengthText.data(), lengthText.data() + lengthText.size(), length);
  if (ec != std::errc{} || end != lengthText.data() + lengthText.size() || lengthText.empty() ||
      lengthText.size() > 2 || length < 0 || length > maxIPv4Prefix) {
    return std::nullopt;
  }
  const auto ip = parseIPv4(std::string(entry.substr(0, slash)));
  if (!ip) return std::nullopt;
  return wiredAddress{*ip, length};
}

bool offersLan(const netInterface& nic) {
  return nic.up && !nic.loopback;
}

// A physical Ethernet adapter that is up.
bool isWired(const netInterface& nic) {
  return nic.up && nic.rowRead && nic.type == ethernetType && nic.hardware;
}

}  // namespace

bool lanIP(const std::vector<std::uint8_t>& ip) {
  if (ip.size() != 4) return false;
  const ipv4 v4{ip[0], ip[1], ip[2], ip[3]};
  return isPrivate(v4) || isLinkLocal(v4) || isLoopback(v4);
}

std::vector<std::string> lanAddresses(const std::vector<netInterface>& table) {
  std::vector<std::string> out;
  for (const netInterface& nic : table) {
    if (!offersLan(nic)) continue;
    for (const std::string& entry : nic.addresses) {
      const auto parsed = parseEntry(entry);
      if (!parsed || !lanIP({parsed->ip.begin(), parsed->ip.end()})) continue;
      std::string text = formatIPv4(parsed->ip);
      if (std::ranges::find(out, text) == out.end()) out.push_back(std::move(text));
    }
  }
  if (out.size() > maxLanAddresses) out.resize(maxLanAddresses);
  return out;
}

std::vector<wiredAddress> wiredAddresses(const std::vector<netInterface>& table) {
  std::vector<wiredAddress> linkLocal;
  std::vector<wiredAddress> privateOnes;
  for (const netInterface& nic : table) {
    if (!isWired(nic)) continue;
    for (const std::string& entry : nic.addresses) {
      const auto parsed = parseEntry(entry);
      if (!parsed) continue;
      if (isLinkLocal(parsed->ip)) {
        linkLocal.push_back(*parsed);
      } else if (isPrivate(parsed->ip)) {
        privateOnes.push_back(*parsed);
      }
    }
  }
  linkLocal.insert(linkLocal.end(), privateOnes.begin(), privateOnes.end());
  return linkLocal;
}

}  // namespace sail
