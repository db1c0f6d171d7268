// The user's folders as the platform names them (known_folders_posix.cpp and
// known_folders_windows.cpp).
#pragma once

#include <string>

namespace sail {

// The user's home folder; empty when the platform names none.
[[nodiscard]] std::string homeFolder();

// The user's download folder when it is an existing directory; empty otherwise.
[[nodiscard]] std::string downloadsFolder();

}  // namespace sail
