/*
 * Splits and checks the slash-joined names of batch entries and condenses a list of them for
 * display. `pathComponents` is the common base: `safePath` tests each part it returns, and
 * `summarise` groups entries by the first part.
 */
#include "session/entry_paths.h"

#include <algorithm>
#include <map>

#include "base/saturating.h"
#include "files/names.h"

namespace sail {

bool isFolderEntry(const fileInfo& entry) {
  return entry.Name.ends_with(pathSeparator);
}

// Splits "a/b/" into "a" and "b", while "a//b" yields an empty middle part that `safePath` can
// refuse. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> pathComponents(std::string_view name) {
  if (name.ends_with(pathSeparator)) name.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (;;) {
    const auto at = name.find(pathSeparator);
    parts.push_back(name.substr(0, at));
    if (at == std::string_view::npos) return parts;
    name.remove_prefix(at + 1);
  }
}

bool safePath(std::string_view name) {
  if (name.empty() || name.starts_with(pathSeparator)) return false;
  const auto parts = pathComponents(name);
  return parts.size() <= maxPathComponents &&
         std::ranges::all_of(parts, [](std::string_view part) { return safeName(part); });
}

bool safeEntry(const fileInfo& entry) {
  if (!safePath(entry.Name) || entry.Size < 0) return false;
  return !isFolderEntry(entry) || entry.Size == 0;
}

std::int64_t totalSize(const std::vector<fileInfo>& entries) {
  std::int64_t total = 0;
  for (const fileInfo& entry : entries) total = saturatingAdd(total, entry.Size);
  return total;
}

std::vector<batchItem> summarise(const std::vector<fileInfo>& entries) {
  std::vector<batchItem> items;
  std::map<std::string, std::size_t, std::less<>> folders;  // top-level folder → its item
  for (const fileInfo& entry : entries) {
    const auto parts = pathComponents(entry.Name);
    if (parts.size() == 1 && !isFolderEntry(entry)) {
      items.push_back({entry.Name, false, 1, entry.Size});
      continue;
    }
    const std::string top(parts.front());
    // The map holds an index, not a pointer, because `items` may reallocate as it grows. "a/",
    // "a/x" of 5 bytes and "a/b/y" of 7 become one item "a" with 2 files and 12 bytes.
    auto [at, added] = folders.try_emplace(top, items.size());
    if (added) items.push_back({top, true, 0, 0});
    batchItem& folder = items[at->second];
    if (isFolderEntry(entry)) continue;
    ++folder.files;
    folder.bytes = saturatingAdd(folder.bytes, entry.Size);
  }
  return items;
}

}  // namespace sail
