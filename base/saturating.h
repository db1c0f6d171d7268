// Sums that must not leave the range of their type: byte counts that a peer announces can add up
// to more than a signed 64-bit number holds, and an unchecked sum of them is undefined.
#pragma once

#include <cstdint>
#include <limits>

namespace sail {

// a + b, or the end of the range that the true sum lies beyond.
[[nodiscard]] constexpr std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  constexpr auto least = std::numeric_limits<std::int64_t>::min();
  if (b > 0 && a > most - b) return most;
  if (b < 0 && a < least - b) return least;
  return a + b;
}

}  // namespace sail
