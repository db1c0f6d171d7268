#pragma once

#include <chrono>

namespace sail {

// Every deadline and time limit of the core runs on the monotonic clock.
using clock = std::chrono::steady_clock;
using timePoint = clock::time_point;

// The zero time point means "no deadline".
inline constexpr timePoint noDeadline{};

}  // namespace sail
