// File-name rules shared by both sides of a transfer.
#pragma once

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
// A Windows path in long-path form: "\\?\" in front, "\\server\share" as "\\?\UNC\server\share".
[[nodiscard]] std::string longPathForm(std::string_view path);

}  // namespace sail
