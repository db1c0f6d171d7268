// The entries of an outgoing protocol-2 batch: files as they are, and folders walked into
// relative paths, each folder also as a folder entry so that empty ones arrive.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "session/transfer_ui.h"

namespace sail {

struct outgoingBatch {
  std::vector<fileInfo> entries;
  std::vector<std::string> sources;  // the local path of each entry; empty for a folder entry
};

// Walks `paths` (UTF-8). Links met inside a folder are not followed and other special files are
// left out; a name that the peer would refuse fails the batch with a text that names it.
[[nodiscard]] result<outgoingBatch> walkBatch(const std::vector<std::string>& paths);
// Whether `path` is a folder (following a link).
[[nodiscard]] bool isFolderPath(const std::string& path);

}  // namespace sail
