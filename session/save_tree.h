// The folders of a protocol-2 batch below the save directory, made as the batch first needs
// them. A top-level folder of the batch is always a new folder: one whose name is taken (by a
// folder, a file or a link) arrives as "name (1)", "name (2)" … with everything below it, never
// mixed into what was there. Below a new top-level folder only the batch's own entries exist.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "session/files.h"

namespace sail {

class saveTree {
 public:
  explicit saveTree(const saveFolder& root) : root_(root) {}
  // The folder at `components` below the save directory, made when missing; the save directory
  // itself for none.
  [[nodiscard]] result<const saveFolder*> folder(std::span<const std::string_view> components);

 private:
  [[nodiscard]] result<saveFolder> makeTopLevel(std::string_view name) const;
  const saveFolder& root_;
  std::map<std::string, saveFolder, std::less<>> made_;  // by the path as the batch names it
};

}  // namespace sail
