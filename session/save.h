// Giving a received file its final name without ever replacing an existing entry.
#pragma once

#include <string>

#include "base/error.h"
#include "session/files.h"

namespace sail {

inline constexpr int maxNameAttempts = 10'000;

// Links the finished `part` into its folder under `name` or, when that is taken (or has the form
// of a temporary name), "stem (n).ext" for the first free n below maxNameAttempts; every
// candidate is shortened to what the folder's file system holds.
[[nodiscard]] status saveWithoutOverwrite(partFile& part, const std::string& name, nameLimit limit);

}  // namespace sail
