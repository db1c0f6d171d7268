// File-name rules shared by both sides of a transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sail {

// Whether `name` is acceptable as a bare file name on every peer's system.
[[nodiscard]] bool safeName(std::string_view name);
// Whether `name` holds a control that changes the direction in which text is shown (U+200E,
// U+200F, U+061C, U+202A-U+202E, U+2066-U+2069): such a name displays as another one
// ("发票\u202Efdp.exe" shows as a document, "发票exe.pdf"), so safeName refuses it.
[[nodiscard]] bool hasDirectionControl(std::string_view name);
// `name` with each of those controls written out as "<U+202E>", so that it shows as it is.
[[nodiscard]] std::string withDirectionControlsShown(std::string_view name);
// The platform's device-name test for a whole name ("nul.txt"); see names_<platform>.cpp.
[[nodiscard]] bool isDosDeviceName(std::string_view name);
// The candidate name for `attempt` (0: `name` unchanged; n: "stem (n).ext", at most 120 code
// points where it can be shortened).
[[nodiscard]] std::string numberedName(std::string_view name, int attempt);
// The longest name a file system holds, in both units that may count: bytes of UTF-8 (NAME_MAX
// on Linux) and UTF-16 code units (255 on Windows, and on Linux for FAT, exFAT and NTFS, whose
// byte limit says only how long 255 units can be in the worst case). A name fits when it keeps
// both.
struct nameLimit {
  static constexpr std::size_t unlimited = SIZE_MAX;
  std::size_t utf8Bytes;
  std::size_t utf16Units;
};
// numberedName(name, attempt), shortened in the same way (whole code points from the end of the
// stem, then of the extension) until the file system described by `limit` can hold it. A name
// that fits is left as it is.
[[nodiscard]] std::string candidateName(std::string_view name, int attempt, nameLimit limit);
// A Windows path in long-path form: "\\?\" in front, "\\server\share" as "\\?\UNC\server\share".
[[nodiscard]] std::string longPathForm(std::string_view path);

}  // namespace sail
