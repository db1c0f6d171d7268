#include "session/save_tree.h"

#include "session/names.h"
#include "session/part_names.h"
#include "session/save.h"
#include "session/texts.h"

namespace sail {

result<const saveFolder*> saveTree::folder(std::span<const std::string_view> components) {
  if (components.empty()) return &root_;
  std::string key;
  for (const std::string_view part : components) key.append(part).push_back('/');
  if (const auto found = made_.find(key); found != made_.end()) return &found->second;

  auto opened = [&]() -> result<saveFolder> {
    if (components.size() == 1) return makeTopLevel(components.front());
    auto parent = folder(components.first(components.size() - 1));
    if (!parent) return fail(parent.error());
    return (*parent)->openChild(std::string(components.back()));
  }();
  if (!opened) return fail(opened.error());
  return &made_.try_emplace(key, std::move(*opened)).first->second;
}

result<saveFolder> saveTree::makeTopLevel(std::string_view name) const {
  for (int attempt = 0; attempt < maxNameAttempts; ++attempt) {
    const std::string candidate = candidateName(name, attempt, root_.limit());
    if (hasPartForm(candidate)) continue;
    auto made = root_.makeChild(candidate);
    if (!made) return fail(made.error());
    if (*made) return std::move(**made);
  }
  return fail(texts::tooManyNames);
}

}  // namespace sail
