/*
 * Checks how the facts Windows reports about an adapter become one netInterface row, and which
 * addresses lanAddresses and wiredAddresses then take from it. The facts are plain values built
 * here, so no real adapter is queried. adapterRow joins two sources, the adapter itself and an
 * interface row that may be absent, and the cases vary them separately to show which source
 * decides what.
 */
#include "net/adapter_rows.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pairing/addresses.h"
#include "tests/prefixes.h"

namespace sail::testing {
namespace {

using namespace sail::winnet;

constexpr std::uint32_t ethernet = 6;
constexpr std::uint32_t wifi = 71;
constexpr std::uint32_t down = 2;
constexpr std::uint8_t hardwareBit = 0x01;
constexpr std::uint8_t otherFlags = 0xFE;  // every flag but HardwareInterface

adapterFacts adapter(std::uint32_t operStatus, std::vector<unicastAddress> addresses,
                     std::uint32_t ifType = ethernet) {
  return {"以太网 2", 7, operStatus, ifType, std::move(addresses)};
}

const unicastAddress privateOne{{192, 168, 0, 5}, 24};
const unicastAddress linkLocal{{169, 254, 10, 20}, 16};

// An address with a prefix length IPv4 cannot have is left out, like one without any.
TEST(windowsAdapterRows, carryTheAdapterFactsAndAddresses) {
  const auto row = adapterRow(
      adapter(operStatusUp, {privateOne, linkLocal, {{10, 0, 0, 1}, 0}, {{10, 0, 0, 2}, 33}}),
      ifRowFacts{ethernet, hardwareBit, operStatusUp});
  EXPECT_EQ(row.name, "以太网 2");
  EXPECT_EQ(row.index, 7u);
  EXPECT_TRUE(row.up);
  EXPECT_FALSE(row.loopback);
  EXPECT_TRUE(row.rowRead);
  EXPECT_EQ(row.type, ethernet);
  EXPECT_TRUE(row.hardware);
  EXPECT_EQ(row.addresses, prefixes({"192.168.0.5/24", "169.254.10.20/16", "10.0.0.1/0"}));

  // With no interface row, rowRead turns false, yet loopback is still recognised from the
  // adapter's own type.
  const auto loop = adapterRow(adapter(operStatusUp, {{{127, 0, 0, 1}, 8}}, ifTypeSoftwareLoopback),
                               std::nullopt);
  EXPECT_TRUE(loop.loopback);
  EXPECT_FALSE(loop.rowRead);
  EXPECT_TRUE(lanAddresses({loop}).empty());
}

// Which adapters the two address lists take, decided on rows made from Windows facts.
TEST(windowsAdapterRows, decideBothAddressLists) {
  struct testCase {
    const char* what;
    std::uint32_t adapterStatus;
    std::optional<ifRowFacts> row;
    bool lan;
    bool wired;
  };
  // The LAN list needs only the adapter's own status to be up. The wired list also needs a row
  // that was read, is up, has the Ethernet type and carries the hardware bit. The Wi-Fi case
  // changes the type in the row alone, so the row's type is what counts there.
  const std::vector<testCase> cases = {
      {"physical Ethernet, up", operStatusUp, ifRowFacts{ethernet, hardwareBit, operStatusUp}, true,
       true},
      {"other flags set too", operStatusUp,
       ifRowFacts{ethernet, hardwareBit | otherFlags, operStatusUp}, true, true},
      {"Wi-Fi", operStatusUp, ifRowFacts{wifi, hardwareBit, operStatusUp}, true, false},
      {"virtual Ethernet", operStatusUp, ifRowFacts{ethernet, otherFlags, operStatusUp}, true,
       false},
      {"row not read", operStatusUp, std::nullopt, true, false},
      {"row reports the link down", operStatusUp, ifRowFacts{ethernet, hardwareBit, down}, true,
       false},
      {"cable unplugged", down, ifRowFacts{ethernet, hardwareBit, down}, false, false},
  };
  for (const auto& c : cases) {
    const std::vector<netInterface> table = {
        adapterRow(adapter(c.adapterStatus, {privateOne, linkLocal}), c.row)};
    const auto lan = lanAddresses(table);
    const auto wired = wiredAddresses(table);
    EXPECT_EQ(lan.size(), c.lan ? 2u : 0u) << c.what;
    // The adapter lists privateOne first, but the wired list puts link-local addresses ahead.
    if (c.wired) {
      EXPECT_EQ(wired, (std::vector<ipv4Prefix>{{linkLocal.ip, 16}, {privateOne.ip, 24}}))
          << c.what;
    } else {
      EXPECT_TRUE(wired.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace sail::testing
