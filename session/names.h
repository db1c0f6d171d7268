// File-name rules shared by both sides of a transfer.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sail {

// Whether `name` is acceptable as a bare file name on every peer's system.
[[nodiscard]] bool safeName(std::string_view name);
// The platform's device-name test for a whole name ("nul.txt"); see names_<platform>.cpp.
[[nodiscard]] bool isDosDeviceName(std::string_view name);
// The candidate name for `attempt` (0: `name` unchanged; n: "stem (n).ext", at most 120 code
// points where it can be shortened).
[[nodiscard]] std::string numberedName(std::string_view name, int attempt);
// The longest name a file system holds, in the units it counts (NAME_MAX bytes of UTF-8 on
// Linux, 255 UTF-16 code units on Windows).
enum class nameUnit { utf8Byte, utf16Unit };
struct nameLimit {
  std::size_t length;
  nameUnit unit;
};
// numberedName(name, attempt), shortened in the same way (whole code points from the end of the
// stem, then of the extension) until the file system described by `limit` can hold it. A name
// that fits is left as it is.
[[nodiscard]] std::string candidateName(std::string_view name, int attempt, nameLimit limit);
// A Windows path in long-path form: "\\?\" in front, "\\server\share" as "\\?\UNC\server\share".
[[nodiscard]] std::string longPathForm(std::string_view path);

}  // namespace sail
