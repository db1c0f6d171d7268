#include "session/files.h"

#include <filesystem>

namespace sail {

namespace {

std::filesystem::path fromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string toUtf8(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return {text.begin(), text.end()};
}

}  // namespace

std::string lastElement(std::string_view path) {
  const auto p = fromUtf8(path);
  return toUtf8(p.has_filename() ? p.filename() : p.parent_path().filename());
}

std::string joinPath(std::string_view directory, std::string_view name) {
  return toUtf8((fromUtf8(directory) / fromUtf8(name)).lexically_normal());
}

}  // namespace sail
