// Paths as the Windows file API takes them. Only *_windows.cpp files include this.
#pragma once

#include <string>

#include "base/error.h"

namespace sail {

// `path` as the file API takes it: absolute, normalised and in long-path form ("\\?\C:\…",
// "\\?\UNC\server\share\…"), so that no length limit of 260 characters applies. A failure
// names `path`.
[[nodiscard]] result<std::wstring> systemPath(const std::string& path);

}  // namespace sail
