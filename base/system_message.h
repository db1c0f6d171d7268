// The operating system's own text for an error code, in UTF-8.
#pragma once

#include <string>

namespace sail {

// `code` is errno on POSIX and GetLastError/WSAGetLastError on Windows.
[[nodiscard]] std::string systemMessage(int code);

}  // namespace sail
