// Protocol 2's entry names: a relative path of safe names joined by "/". An entry whose name
// ends with "/" is a folder (its size 0, no content on the wire), so that empty folders arrive.
// Protocol 1 never sees such names: its lists hold bare file names only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/transfer_ui.h"

namespace sail {

inline constexpr std::size_t maxPathComponents = 32;
inline constexpr char pathSeparator = '/';

[[nodiscard]] bool isFolderEntry(const fileInfo& entry);
// The components of an entry's name, without the folder mark.
[[nodiscard]] std::vector<std::string_view> pathComponents(std::string_view name);
// Whether `name` is an acceptable protocol-2 entry name: 1 to maxPathComponents components,
// each passing safeName (so none is empty, ".", ".." or holds a backslash), no leading "/",
// and a trailing "/" only as the folder mark.
[[nodiscard]] bool safePath(std::string_view name);
// Whether `entry` is acceptable in a protocol-2 list: a safe path, a size of at least 0, and 0
// for a folder.
[[nodiscard]] bool safeEntry(const fileInfo& entry);
// The sizes of `entries` added up, held at the end of the range it would pass (sizes come from
// the peer).
[[nodiscard]] std::int64_t totalSize(const std::vector<fileInfo>& entries);

// What the receiving user is asked about, one line per top-level entry of a batch: a file as
// itself, a folder as its name with the number of files and the total size below it.
struct batchItem {
  std::string name;
  bool folder = false;
  std::size_t files = 0;  // files below a folder; 1 for a file
  std::int64_t bytes = 0;
};
[[nodiscard]] std::vector<batchItem> summarise(const std::vector<fileInfo>& entries);

}  // namespace sail
