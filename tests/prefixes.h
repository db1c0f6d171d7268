// Interface-table addresses written as text in tests, parsed as the system tables would give them.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "net/ipv4.h"

namespace sail::testing {

// A text that is not "a.b.c.d/n" is a mistake in the test: value() throws, and the test fails.
inline std::vector<ipv4Prefix> prefixes(std::initializer_list<std::string_view> texts) {
  std::vector<ipv4Prefix> out;
  for (const std::string_view text : texts) out.push_back(ipv4Prefix::parse(text).value());
  return out;
}

}  // namespace sail::testing
