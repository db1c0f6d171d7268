// Throttled progress reports: the first (0 bytes) and last (full size) report of a file always
// reach the user, those between at most once per progressInterval.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/clock.h"
#include "session/transfer_ui.h"

namespace sail {

inline constexpr std::chrono::nanoseconds progressInterval{135'000'000};

// The caller keeps `lastReport` per file, unset at its start; `now` is the time of this call.
void progress(transferUI& ui, const std::string& label, const fileInfo& file, std::int64_t done,
              std::optional<timePoint>& lastReport, timePoint start, timePoint now = clock::now());

}  // namespace sail
