// Moving a received file to its final name without ever replacing an existing entry.
#pragma once

#include <string>

#include "base/error.h"

namespace sail {

inline constexpr int maxNameAttempts = 10'000;

// Moves `tempPath` into `directory` under `name` or, when that is taken, "stem (n).ext" for the
// first free n below maxNameAttempts.
[[nodiscard]] status saveWithoutOverwrite(const std::string& tempPath, const std::string& directory,
                                          const std::string& name);

}  // namespace sail
