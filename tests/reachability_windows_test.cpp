// The firewall and network-category reading against what this system answers. Under Wine the
// network list answers and the firewall's profile state and rule list are not implemented, which
// must end in "unknown", never in a verdict made up from missing facts.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "app/reachability.h"

namespace sail::testing {
namespace {

bool underWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::vector<ipv4> everyAddress(const std::vector<netInterface>& table) {
  std::vector<ipv4> out;
  for (const netInterface& row : table) {
    for (const ipv4Prefix& a : row.addresses) out.push_back(a.addr());
  }
  return out;
}

TEST(firewallReading, readsWhatTheSystemAnswers) {
  const auto table = systemInterfaces();
  const auto addresses = everyAddress(table);
  const auto facts = systemReachFacts(addresses, table);
  ASSERT_TRUE(facts.has_value()) << "Windows always has facts to read";
  ASSERT_EQ(facts->addresses.size(), addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(facts->addresses[i].ip, addresses[i]);
  }
  const auto foreign = systemReachFacts({ipv4(203, 0, 113, 9)}, table);
  ASSERT_TRUE(foreign.has_value());
  EXPECT_FALSE(foreign->addresses[0].category.has_value()) << "no interface carries it";

  if (underWine()) {
    // Wine's network list puts every adapter on one network, which it calls Public.
    ASSERT_FALSE(addresses.empty());
    for (const auto& entry : facts->addresses) {
      EXPECT_EQ(entry.category, networkCategory::publicNetwork) << entry.ip.text();
    }
    EXPECT_FALSE(facts->domain.has_value());
    EXPECT_FALSE(facts->privateNetwork.has_value());
    EXPECT_FALSE(facts->publicNetwork.has_value());
    EXPECT_FALSE(facts->rules.has_value());
    EXPECT_EQ(decideReachability(*facts).kind, reachKind::unknown);
  }
}

TEST(firewallReading, theCommandNamesThisProgramsOwnPath) {
  wchar_t own[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
  const std::string command =
      firewallCommand({firewallFixKind::addAllowRule, firewallProfiles::publicNetwork});
  EXPECT_TRUE(
      command.starts_with("netsh advfirewall firewall add rule name=\"帆影速递\" dir=in "
                          "action=allow program=\""))
      << command;
  const std::string self = std::filesystem::path(own).filename().string();
  EXPECT_NE(command.find(self + "\" enable=yes profile=public protocol=tcp"), std::string::npos)
      << command;
}

}  // namespace
}  // namespace sail::testing
