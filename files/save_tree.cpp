/*
 * Finds or makes the folder for a batch path by resolving its parent first, so missing levels
 * appear from the top down and each one made is remembered for later entries.
 */
#include "files/save_tree.h"

#include <optional>

#include "files/save.h"

namespace sail {

result<const saveFolder*> saveTree::folder(std::span<const std::string_view> components) {
  if (components.empty()) return &root_;
  std::string key;
  // Components a and b give "a/b/", even where the disk holds "a (1)".
  for (const std::string_view part : components) key.append(part).push_back('/');
  if (const auto found = made_.find(key); found != made_.end()) return &found->second;

  auto parent = folder(components.first(components.size() - 1));
  if (!parent) return fail(parent.error());
  auto made = makeNew(**parent, components.back());
  if (!made) return fail(made.error());
  // Map nodes stay put on insertion, so pointers handed out earlier remain valid.
  return &made_.try_emplace(key, std::move(*made)).first->second;
}

result<saveFolder> saveTree::makeNew(const saveFolder& parent, std::string_view name) {
  std::optional<saveFolder> made;
  auto named = takeFreeName(std::string(name), parent.limit(),
                            [&](const std::string& candidate) -> result<bool> {
                              auto child = parent.makeChild(candidate);
                              if (!child) return fail(child.error());
                              if (*child) made.emplace(std::move(**child));
                              // Still empty means the name was taken, so the next is tried.
                              return made.has_value();
                            });
  if (!named) return fail(named.error());
  return std::move(*made);
}

}  // namespace sail
