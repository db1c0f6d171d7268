// The Linux interface table: link facts from a synthetic sysfs tree, and the machine's own table.
#include "net/interfaces_linux.h"

#include <gtest/gtest.h>
#include <net/if.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support.h"

namespace sail::testing {
namespace {

// A fake /sys/class/net with one folder per link.
class sysfsTree : public ::testing::Test {
 protected:
  // Writes the facts of one link as sysfs gives them, each value ending in a newline. An empty
  // `type` leaves that file out, and each name in `extras` becomes an empty folder whose mere
  // presence is the fact.
  void link(const std::string& name, const std::string& operstate, const std::string& type,
            std::vector<std::string> extras = {}) {
    const auto dir = root_.path() / name;
    std::filesystem::create_directories(dir);
    writeFile(dir / "operstate", operstate + "\n");
    if (!type.empty()) writeFile(dir / "type", type + "\n");
    for (const auto& e : extras) std::filesystem::create_directories(dir / e);
  }
  // The flags are passed in by hand, so a link's state can be tested without a real device behind
  // the name.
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
  // Raw type 1 comes out as 6 for eth0; a phy80211 or a wireless folder beside it makes that 71.
  EXPECT_EQ(describe("wlan0", running).type, 71u);
  EXPECT_EQ(describe("wlan1", running).type, 71u);
  const netInterface veth = describe("veth0", running);
  EXPECT_EQ(veth.type, 6u);
  EXPECT_FALSE(veth.hardware);
  EXPECT_FALSE(describe("eth1", IFF_UP).up);
  // The state "unknown" leaves the decision to the flags: tun0 is up with IFF_RUNNING and not up
  // with IFF_UP alone.
  EXPECT_TRUE(describe("tun0", running).up);
  EXPECT_FALSE(describe("tun0", IFF_UP).up);
  EXPECT_NE(describe("tun0", running).type, 6u);
  const netInterface lo = describe("lo", running | IFF_LOOPBACK);
  EXPECT_TRUE(lo.loopback && lo.up);
  EXPECT_EQ(lo.type, 24u);
  // odd0 has no type file, so its row is marked as not read. missing0 has no folder at all and
  // must not count as up, whatever its flags say.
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

}  // namespace
}  // namespace sail::testing
