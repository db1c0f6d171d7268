/*
 * Checks the address rules behind pairing: which IPv4 addresses count as local, and how two lists
 * are drawn from a table of interfaces. lanAddresses gives bare addresses from interfaces that are
 * up, without repeats and with a limit; wiredAddresses gives prefixes from physical Ethernet only,
 * link-local ones first. The small builders below make rows that differ in type, hardware flag and
 * state, so a test can vary one condition at a time.
 */
#include "pairing/addresses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/prefixes.h"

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
  // The 30 addresses are split 15 and 15, so the limit of 24 falls inside the second interface,
  // after its ninth address. A limit applied per interface would let all 30 through.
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
  // This row differs from a usable one only in rowRead, so that flag alone must rule it out.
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

}  // namespace
}  // namespace sail::testing
