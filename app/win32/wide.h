// UTF-8, the text of the core, and UTF-16, the text of the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace sail {

[[nodiscard]] std::wstring wide(std::string_view utf8);
[[nodiscard]] std::string utf8(std::wstring_view utf16);

}  // namespace sail
