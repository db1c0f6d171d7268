// The save directory the program starts with.
#pragma once

#include <QString>
#include <string>

namespace sail {

// `candidate` as an absolute path when it names an existing directory; empty otherwise.
[[nodiscard]] std::string existingDirectory(const QString& candidate);

// The user's download folder as the desktop defines it (XDG_DOWNLOAD_DIR, for instance ~/下载 on
// a Chinese desktop, else ~/Downloads) when it exists and is a directory; empty otherwise.
// Nothing is created.
[[nodiscard]] std::string defaultSaveDirectory();

}  // namespace sail
