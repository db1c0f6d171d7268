// Which of this computer's addresses a host offers in each connection mode.
#include <gtest/gtest.h>

#include "app/host_addresses.h"
#include "base/system_words.h"
#include "tests/prefixes.h"

namespace sail::testing {
namespace {

// Every row is up and has the same name, so cases differ only in what the caller passes.
netInterface nic(std::uint32_t type, bool hardware,
                 std::initializer_list<std::string_view> addresses) {
  return {.name = "n",
          .up = true,
          .type = type,
          .hardware = hardware,
          .addresses = prefixes(addresses)};
}

TEST(hostAddressList, followTheWindowsRulesPerMode) {
  const std::vector<netInterface> table = {
      nic(71, true, {"192.168.1.7/24"}),
      nic(6, true, {"10.0.0.2/8", "169.254.9.9/16"}),
  };
  // The LAN list takes in both rows, the link-local address included, in table order.
  EXPECT_EQ(*hostAddresses(connectionMode::modeLAN, table),
            (std::vector<ipv4>{ipv4{192, 168, 1, 7}, ipv4{10, 0, 0, 2}, ipv4{169, 254, 9, 9}}));
  EXPECT_EQ(*hostAddresses(connectionMode::modeHotspot, table),
            *hostAddresses(connectionMode::modeLAN, table));
  EXPECT_EQ(*hostAddresses(connectionMode::modeEthernet, table),
            (std::vector<ipv4>{ipv4{169, 254, 9, 9}}));
  // An empty list is a success here, since this mode needs no IP address.
  EXPECT_EQ(*hostAddresses(connectionMode::modeBluetooth, table), std::vector<ipv4>{});

  const std::vector<netInterface> wifiOnly = {nic(71, true, {"192.168.1.7/24"})};
  // With no address to offer, Ethernet mode fails with its own message instead of returning an
  // empty list.
  const auto noWired = hostAddresses(connectionMode::modeEthernet, wifiOnly);
  ASSERT_FALSE(noWired.has_value());
  EXPECT_EQ(noWired.error().text(), words::noWiredAddress);
  // The row is up and marked as hardware, yet its public address doesn't qualify for LAN mode.
  const auto noLan = hostAddresses(connectionMode::modeLAN, {nic(6, true, {"8.8.8.8/8"})});
  ASSERT_FALSE(noLan.has_value());
  EXPECT_EQ(noLan.error().text(), noLanAddress);
}
}  // namespace
}  // namespace sail::testing
