// UTF-8 ⇄ UTF-16 at the boundary to the Windows API. Only *_windows.cpp files include this.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace sail {

// Fails (ERROR_NO_UNICODE_TRANSLATION) on text that is not well-formed UTF-8.
[[nodiscard]] result<std::wstring> toUtf16(std::string_view text);
// Fails on a lone surrogate.
[[nodiscard]] result<std::string> fromUtf16(std::wstring_view text);
// `path` as the file API takes it: absolute, normalised and in long-path form ("\\?\C:\…",
// "\\?\UNC\server\share\…"), so that no length limit of 260 characters applies.
[[nodiscard]] result<std::wstring> systemPath(const std::string& path);

}  // namespace sail
