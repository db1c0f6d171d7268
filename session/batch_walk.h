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
  // What a walk left out: links and other special files (pipes, devices, sockets) met inside a
  // chosen folder.
  std::size_t skippedLinks = 0;
  std::size_t skippedSpecial = 0;
};

// Walks `paths` (UTF-8). Links met inside a folder are not followed and other special files are
// left out, and counted; a name that the peer would refuse fails the batch with a text that names
// it. A chosen folder whose name an earlier chosen item took is sent numbered as the receiver
// numbers names ("照片 (1)"), so that two folders never merge into one on the other side.
[[nodiscard]] result<outgoingBatch> walkBatch(const std::vector<std::string>& paths);
// Whether `path` is a folder (following a link).
[[nodiscard]] bool isFolderPath(const std::string& path);

}  // namespace sail
