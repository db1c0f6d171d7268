// Whether a file the user picked can be offered in a batch: the check that sending makes, for
// every front end that wants to refuse a batch before it goes.
#pragma once

#include <string>

#include "base/error.h"
#include "session/transfer_ui.h"

namespace sail {

// The list entry of `path`, or why it cannot be offered: "无法读取 %s：" with the cause when its
// status cannot be read, "请选择普通文件。" for anything but a regular file whose name the peer
// can save.
[[nodiscard]] result<fileInfo> sendableFile(const std::string& path);

}  // namespace sail
