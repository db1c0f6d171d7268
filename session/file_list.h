// The file list of a batch as JSON: a compact writer and a tolerant, ordered reader.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "session/transfer_ui.h"

namespace sail {

// Compact JSON: [{"Name":"…","Size":n},…], with &, <, >, U+2028 and U+2029 escaped as \uXXXX and
// invalid UTF-8 written as U+FFFD.
[[nodiscard]] result<std::string> encodeFileList(const std::vector<fileInfo>& files);
// Reads a list; the error's text says why it does not decode.
[[nodiscard]] result<std::vector<fileInfo>> decodeFileList(std::string_view json);

}  // namespace sail
