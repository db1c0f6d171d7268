// Failures as a user reads them under a sentence that names a file already: the system's
// message without the absolute path that the failed call was given.
#pragma once

#include <string>

#include "base/error.h"

namespace sail {

// `e` read with the path of its subject shown below `folder` (the save folder, a chosen
// folder): "照片/a.jpg：磁盘空间不足。" for a file of the save folder's. A subject that is `folder`
// itself, or a path that is not below it, is left as it is. The error stays reachable as the
// cause, with its kind, code and subject.
[[nodiscard]] error shownBelow(error e, const std::string& folder);

// `e` read without its subject when that is `path`, the file the sentence above names already:
// "源文件已变化" rather than "/home/…/a.jpg：…".
[[nodiscard]] error shownWithout(error e, const std::string& path);

}  // namespace sail
