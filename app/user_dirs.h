// The download folder as a freedesktop system names it: user-dirs.dirs, read without the system.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sail {

// XDG_DOWNLOAD_DIR of `userDirs` (the text of user-dirs.dirs) when it names a directory, else
// `home`/Downloads when that is one, else empty. Only "$HOME" at the start of the value is
// expanded; a value of the home folder itself switches the folder off.
[[nodiscard]] std::string downloadDirectory(const std::string& home, std::string_view userDirs,
                                            const std::function<bool(const std::string&)>& isDir);

}  // namespace sail
