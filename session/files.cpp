#include "session/files.h"

#include "base/utf8_path.h"

namespace sail {

// A path ending in a separator has no filename, so "/a/b/" takes it from the parent path "/a/b",
// giving "b".
std::string lastElement(std::string_view path) {
  const auto p = pathFromUtf8(path);
  return utf8FromPath(p.has_filename() ? p.filename() : p.parent_path().filename());
}

std::string joinPath(std::string_view directory, std::string_view name) {
  return utf8FromPath((pathFromUtf8(directory) / pathFromUtf8(name)).lexically_normal());
}

}  // namespace sail
