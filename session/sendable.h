// Whether a file the user picked can be offered in a batch: the check that sending makes, for
// every front end that wants to refuse a batch before it goes.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "session/transfer_ui.h"

namespace sail {

// The list entry of `path`, or why it cannot be offered: "无法读取 %s：" with the cause when its
// status cannot be read, the text of directionControlRefusal for a name that shows as another,
// "请选择普通文件。" for anything but a regular file whose name the peer can save. A refusal
// without a cause names no file: the command line, which takes several paths at once, shows the
// path with it.
[[nodiscard]] result<fileInfo> sendableFile(const std::string& path);

// The refusal of a name that holds a control of the text's direction, which the peer refuses
// too: it names the file with those controls written out.
[[nodiscard]] error directionControlRefusal(std::string_view name);

// The same for a batch to a peer that speaks protocol 1, which takes bare files only: a folder
// is refused with "请选择普通文件。对方的版本无法接收文件夹。".
[[nodiscard]] result<fileInfo> sendableToProtocol1(const std::string& path);

}  // namespace sail
