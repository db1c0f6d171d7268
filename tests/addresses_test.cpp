#include "pairing/addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/prefixes.h"
#include "tests/support.h"
#if defined(__linux__)
#include <net/if.h>

#include "pairing/interfaces_linux.h"
#endif

namespace sail::testing {
namespace {

TEST(ipv4Lan, acceptsExactlyPrivateLinkLocalAndLoopback) {
  const std::vector<ipv4> accepted = {
      {10, 0, 0, 0},    {10, 255, 255, 255},  {172, 16, 0, 0},  {172, 31, 255, 255},
      {192, 168, 0, 0}, {192, 168, 255, 255}, {169, 254, 0, 1}, {127, 0, 0, 1},
  };
  const std::vector<ipv4> refused = {
      {172, 15, 255, 255},  {172, 32, 0, 0}, {100, 64, 0, 1},  {8, 8, 8, 8},     {0, 0, 0, 0},
      {255, 255, 255, 255}, {224, 0, 0, 1},  {169, 253, 0, 1}, {192, 169, 0, 1}, {11, 0, 0, 1},
  };
  for (const ipv4 ip : accepted) EXPECT_TRUE(ip.lan()) << ip.text();
  for (const ipv4 ip : refused) EXPECT_FALSE(ip.lan()) << ip.text();
}

// Interface rows of the kinds the tests need.
netInterface ethernet(std::vector<ipv4Prefix> addresses, bool up = true) {
  return {.name = "eth", .up = up, .type = 6, .hardware = true, .addresses = std::move(addresses)};
}
netInterface wifi(std::vector<ipv4Prefix> addresses) {
  return {
      .name = "wlan", .up = true, .type = 71, .hardware = true, .addresses = std::move(addresses)};
}
netInterface virtualEthernet(std::vector<ipv4Prefix> addresses) {
  return {
      .name = "veth", .up = true, .type = 6, .hardware = false, .addresses = std::move(addresses)};
}
netInterface loopbackAdapter() {
  return {.name = "lo",
          .up = true,
          .loopback = true,
          .type = 24,
          .addresses = prefixes({"127.0.0.1/8"})};
}

TEST(lanAddresses, keepsLocalAddressesOfUpInterfacesInOrder) {
  netInterface down = wifi(prefixes({"192.168.9.9/24"}));
  down.up = false;
  const std::vector<netInterface> table = {
      loopbackAdapter(),
      down,
      wifi(prefixes({"8.8.8.8/24", "192.168.1.5/24"})),
      virtualEthernet(prefixes({"172.17.0.1/16", "192.168.1.5/24"})),
      ethernet(prefixes({"169.254.7.7/16", "100.64.0.1/10", "10.0.0.2/8"})),
  };
  EXPECT_EQ(
      lanAddresses(table),
      (std::vector<ipv4>{{192, 168, 1, 5}, {172, 17, 0, 1}, {169, 254, 7, 7}, {10, 0, 0, 2}}));
}

TEST(lanAddresses, keepsTheFirst24) {
  std::vector<ipv4Prefix> first;
  std::vector<ipv4Prefix> second;
  std::vector<ipv4> expected;
  for (std::uint8_t i = 1; i <= 30; ++i) {
    const ipv4 ip{10, 0, i, 1};
    (i <= 15 ? first : second).emplace_back(ip, 24);
    if (i <= 24) expected.push_back(ip);
  }
  EXPECT_EQ(lanAddresses({ethernet(first), wifi(second)}), expected);
}

TEST(lanAddresses, publicOnlyOrEmptyTablesGiveNothing) {
  EXPECT_TRUE(lanAddresses({}).empty());
  EXPECT_TRUE(lanAddresses({ethernet(prefixes({"8.8.4.4/24"}))}).empty());
  EXPECT_TRUE(lanAddresses({loopbackAdapter()}).empty());
}

TEST(wiredAddresses, linkLocalFirstThenPrivateWithPrefixes) {
  const std::vector<netInterface> table = {
      ethernet(prefixes({"192.168.0.5/24", "8.8.8.8/8", "169.254.10.20/16"})),
      ethernet(prefixes({"10.0.0.1/8", "169.254.1.1/16", "192.168.0.5/24"})),
  };
  EXPECT_EQ(wiredAddresses(table), prefixes({"169.254.10.20/16", "169.254.1.1/16", "192.168.0.5/24",
                                             "10.0.0.1/8", "192.168.0.5/24"}));
}

TEST(wiredAddresses, onlyPhysicalEthernetThatIsUpCounts) {
  netInterface unreadable = ethernet(prefixes({"10.0.0.4/8"}));
  unreadable.rowRead = false;
  const std::vector<netInterface> table = {
      ethernet(prefixes({"10.0.0.1/8"}), /*up=*/false),
      wifi(prefixes({"10.0.0.2/8"})),
      virtualEthernet(prefixes({"10.0.0.3/8"})),
      loopbackAdapter(),
      unreadable,
      ethernet(prefixes({"203.0.113.5/24"})),
  };
  EXPECT_TRUE(wiredAddresses(table).empty());
}

#if defined(__linux__)

// A fake /sys/class/net with one folder per link.
class sysfsTree : public ::testing::Test {
 protected:
  void link(const std::string& name, const std::string& operstate, const std::string& type,
            std::vector<std::string> extras = {}) {
    const auto dir = root_.path() / name;
    std::filesystem::create_directories(dir);
    writeFile(dir / "operstate", operstate + "\n");
    if (!type.empty()) writeFile(dir / "type", type + "\n");
    for (const auto& e : extras) std::filesystem::create_directories(dir / e);
  }
  netInterface describe(const std::string& name, unsigned flags) {
    netInterface row;
    row.name = name;
    linuxnet::describeLink(root_.path(), flags, row);
    return row;
  }
  tempDir root_;
};

TEST_F(sysfsTree, mapsLinkFactsToRows) {
  constexpr unsigned running = IFF_UP | IFF_RUNNING;
  link("eth0", "up", "1", {"device"});
  link("wlan0", "up", "1", {"device", "phy80211"});
  link("wlan1", "up", "1", {"device", "wireless"});
  link("veth0", "up", "1");
  link("eth1", "down", "1", {"device"});
  link("tun0", "unknown", "65534");
  link("lo", "unknown", "772");
  link("odd0", "up", "");

  const netInterface eth0 = describe("eth0", running);
  EXPECT_TRUE(eth0.up && eth0.hardware && eth0.rowRead && !eth0.loopback);
  EXPECT_EQ(eth0.type, 6u);
  EXPECT_EQ(describe("wlan0", running).type, 71u);
  EXPECT_EQ(describe("wlan1", running).type, 71u);
  const netInterface veth = describe("veth0", running);
  EXPECT_EQ(veth.type, 6u);
  EXPECT_FALSE(veth.hardware);
  EXPECT_FALSE(describe("eth1", IFF_UP).up);
  EXPECT_TRUE(describe("tun0", running).up);
  EXPECT_FALSE(describe("tun0", IFF_UP).up);
  EXPECT_NE(describe("tun0", running).type, 6u);
  const netInterface lo = describe("lo", running | IFF_LOOPBACK);
  EXPECT_TRUE(lo.loopback && lo.up);
  EXPECT_EQ(lo.type, 24u);
  EXPECT_FALSE(describe("odd0", running).rowRead);
  EXPECT_FALSE(describe("missing0", running).up);
}

TEST(systemInterfaces, listsTheLoopbackAdapter) {
  const auto table = systemInterfaces();
  const auto lo = std::ranges::find_if(table, [](const netInterface& n) { return n.loopback; });
  ASSERT_NE(lo, table.end());
  EXPECT_EQ(lo->type, 24u);
  EXPECT_FALSE(lo->hardware);
  if (lo->up) {
    EXPECT_NE(std::ranges::find(lo->addresses, ipv4Prefix({127, 0, 0, 1}, 8)), lo->addresses.end());
  }
  EXPECT_TRUE(std::ranges::is_sorted(table, {}, &netInterface::index));
}

#endif

}  // namespace
}  // namespace sail::testing
