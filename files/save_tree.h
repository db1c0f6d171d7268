// The folders of a protocol-2 batch below the save directory, made as the batch first needs
// them. Every folder of the batch, at the top or below it, is a new folder: one whose name is
// taken in its parent (by a folder, a file or a link, or by another folder of the batch that
// ends up under the same name once fitted to the file system or compared without letter case)
// arrives as "name (1)", "name (2)" … with everything below it, never mixed into what was there.
// Entries that name the same folder by the same path share it.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"
#include "files/files.h"

namespace sail {

class saveTree {
 public:
  explicit saveTree(const saveFolder& root) : root_(root) {}
  // The folder at `components` below the save directory, made when missing; the save directory
  // itself for none.
  [[nodiscard]] result<const saveFolder*> folder(std::span<const std::string_view> components);

 private:
  [[nodiscard]] static result<saveFolder> makeNew(const saveFolder& parent, std::string_view name);
  const saveFolder& root_;
  std::map<std::string, saveFolder, std::less<>> made_;  // by the path as the batch names it
};

}  // namespace sail
