// The interface table of a Linux machine: links in index order from if_nameindex, flags and
// unicast addresses from getifaddrs, link facts from sysfs.
#include "net/interfaces_linux.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "base/utf8_path.h"

namespace sail {
namespace linuxnet {
namespace {

// IANA interface types (ifType) reported in the row.
constexpr std::uint32_t ifTypeOther = 1;
constexpr std::uint32_t ifTypeEthernet = 6;
constexpr std::uint32_t ifTypePPP = 23;
constexpr std::uint32_t ifTypeLoopback = 24;
constexpr std::uint32_t ifTypeWireless = 71;

std::optional<std::string> readWord(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string word;
  if (!(in >> word)) return std::nullopt;
  return word;
}

std::optional<unsigned> readNumber(const std::filesystem::path& file) {
  const auto word = readWord(file);
  if (!word) return std::nullopt;
  try {
    return static_cast<unsigned>(std::stoul(*word));
  } catch (...) {
    return std::nullopt;
  }
}

bool present(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

}  // namespace

// The mapping from Linux facts to the row:
//   up        operstate is "up"; "unknown" counts as up when the link is IFF_UP and IFF_RUNNING,
//             because drivers that do not track an operational state (tun, some USB network
//             adapters) report "unknown" while they carry traffic. "dormant", "down",
//             "lowerlayerdown" and a missing operstate are not up.
//   loopback  IFF_LOOPBACK.
//   type      24 for loopback; for ARPHRD_ETHER (sysfs type 1) 71 when the link is wireless (a
//             "wireless" or "phy80211" entry exists) and 6 otherwise; 23 for ARPHRD_PPP; 1 for
//             every other link type (tunnels, bridges' slaves of other kinds, ...).
//   hardware  a "device" entry exists: only links backed by a bus device have it, virtual ones
//             (veth, bridges, docker, tun, bonds, VLANs) do not.
//   rowRead   false when the sysfs type cannot be read; the row then takes no part in the
//             wired-adapter test.
void describeLink(const std::filesystem::path& sysClassNet, unsigned flags, netInterface& row) {
  const auto dir = sysClassNet / pathFromUtf8(row.name);
  row.loopback = (flags & IFF_LOOPBACK) != 0;
  const auto operstate = readWord(dir / "operstate");
  const bool running = (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0;
  row.up = operstate == "up" || (operstate == "unknown" && running);
  const auto arpType = readNumber(dir / "type");
  row.rowRead = arpType.has_value();
  row.hardware = present(dir / "device");
  if (row.loopback || arpType == ARPHRD_LOOPBACK) {
    row.type = ifTypeLoopback;
  } else if (arpType == ARPHRD_ETHER) {
    const bool wireless = present(dir / "wireless") || present(dir / "phy80211");
    row.type = wireless ? ifTypeWireless : ifTypeEthernet;
  } else if (arpType == ARPHRD_PPP) {
    row.type = ifTypePPP;
  } else {
    row.type = ifTypeOther;
  }
}

}  // namespace linuxnet

namespace {

int prefixLength(std::span<const std::uint8_t> mask) {
  int bits = 0;
  for (const std::uint8_t b : mask) bits += std::popcount(b);
  return bits;
}

std::span<const std::uint8_t, 4> octetsOf(const sockaddr* sa) {
  const auto& in = reinterpret_cast<const sockaddr_in*>(sa)->sin_addr;
  return std::span<const std::uint8_t, 4>(reinterpret_cast<const std::uint8_t*>(&in), 4);
}

// The IPv4 address of an entry with its prefix length; none for other families and for an
// address the system gave without a netmask.
std::optional<ipv4Prefix> entryOf(const ifaddrs& ifa) {
  if (ifa.ifa_addr->sa_family != AF_INET || ifa.ifa_netmask == nullptr) return std::nullopt;
  const auto addr = octetsOf(ifa.ifa_addr);
  return ipv4Prefix(ipv4(addr[0], addr[1], addr[2], addr[3]),
                    prefixLength(octetsOf(ifa.ifa_netmask)));
}

}  // namespace

std::vector<netInterface> systemInterfaces() {
  std::unique_ptr<struct if_nameindex, decltype(&::if_freenameindex)> names(::if_nameindex(),
                                                                            &::if_freenameindex);
  ifaddrs* raw = nullptr;
  if (!names || ::getifaddrs(&raw) != 0) return {};
  std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> list(raw, &::freeifaddrs);

  std::vector<netInterface> table;
  for (const struct if_nameindex* n = names.get(); n->if_index != 0 && n->if_name != nullptr; ++n) {
    netInterface row;
    row.name = n->if_name;
    row.index = n->if_index;
    table.push_back(std::move(row));
  }
  std::ranges::sort(table, {}, &netInterface::index);

  std::map<std::string, netInterface*> byName;
  for (auto& row : table) byName[row.name] = &row;
  std::map<std::string, unsigned> flags;
  for (const ifaddrs* ifa = list.get(); ifa != nullptr; ifa = ifa->ifa_next) {
    const auto it = byName.find(ifa->ifa_name);
    if (it == byName.end()) continue;
    flags[ifa->ifa_name] |= ifa->ifa_flags;
    if (ifa->ifa_addr == nullptr) continue;
    if (const auto entry = entryOf(*ifa)) it->second->addresses.push_back(*entry);
  }
  for (auto& row : table) linuxnet::describeLink("/sys/class/net", flags[row.name], row);
  return table;
}

}  // namespace sail
