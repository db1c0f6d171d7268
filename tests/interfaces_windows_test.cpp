// The interface table from the system's adapter list (run under Wine on the build machines).
#include <gtest/gtest.h>

#include <algorithm>

#include "net/interfaces.h"

namespace sail::testing {
namespace {

TEST(windowsInterfaces, listTheAdaptersWithTheLoopbackMarked) {
  const auto table = systemInterfaces();
  ASSERT_FALSE(table.empty());
  const auto loopback = std::ranges::find_if(table, &netInterface::loopback);
  ASSERT_NE(loopback, table.end());
  EXPECT_TRUE(loopback->up);
  EXPECT_NE(loopback->index, 0u);
  EXPECT_NE(std::ranges::find(loopback->addresses, ipv4Prefix({127, 0, 0, 1}, 8)),
            loopback->addresses.end());
}

}  // namespace
}  // namespace sail::testing
