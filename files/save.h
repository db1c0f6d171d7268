// Giving a received entry its final name without ever replacing an existing one.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "files/files.h"

namespace sail {

inline constexpr int maxNameAttempts = 10'000;
// The failure when every name up to maxNameAttempts is taken.
inline constexpr const char* tooManyNames = "保存目录包含过多同名文件";

// The one rule by which every component of a received name (a file, a top-level folder, a folder
// below it) gets its name in its folder: `name` itself, then "stem (n).ext" for n = 1, 2 … below
// maxNameAttempts, each fitted to what the folder's file system holds (candidateName), and never
// a name of the temporary form. `take` tries one name: true when the entry now has it, false
// when the name is taken (the next is tried), or a failure, which ends the search.
[[nodiscard]] status takeFreeName(const std::string& name, nameLimit limit,
                                  const std::function<result<bool>(const std::string&)>& take);

// Links the finished `part` into its folder under the first name takeFreeName finds free.
[[nodiscard]] status saveWithoutOverwrite(partFile& part, const std::string& name, nameLimit limit);

}  // namespace sail
