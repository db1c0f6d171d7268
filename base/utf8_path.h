// Paths as the program's UTF-8 text. Every std::filesystem::path made from text goes through
// `pathFromUtf8`, and every path turned back into text through `utf8FromPath`: a path built from
// narrow text (or its `string()`) is read in the Windows ANSI code page, which garbles every name
// outside that page, a Chinese account's profile folder on most systems among them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sail {

[[nodiscard]] std::filesystem::path pathFromUtf8(std::string_view text);
[[nodiscard]] std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace sail
