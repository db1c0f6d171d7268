// Interface-table addresses written as text in tests, parsed as the system tables would give them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <vector>

#include "net/ipv4.h"

namespace sail::testing {

inline std::vector<ipv4Prefix> prefixes(std::initializer_list<std::string_view> texts) {
  std::vector<ipv4Prefix> out;
  for (const std::string_view text : texts) {
    const auto parsed = ipv4Prefix::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    if (parsed) out.push_back(*parsed);
  }
  return out;
}

}  // namespace sail::testing
