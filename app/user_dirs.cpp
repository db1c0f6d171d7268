#include "app/user_dirs.h"

#include <optional>

#include "base/ascii.h"

namespace sail {
namespace {

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs syntax: XDG_DOWNLOAD_DIR="$HOME/Downloads",
// where only "$HOME" at the start is expanded. nullopt when absent, relative, or set to the home
// folder itself (which the file uses to switch a folder off).
std::optional<std::string> xdgDownload(const std::string& home, std::string_view userDirs) {
  constexpr std::string_view name = "XDG_DOWNLOAD_DIR=";
  std::optional<std::string> found;
  while (!userDirs.empty()) {
    const auto end = userDirs.find('\n');
    std::string_view line = trimAsciiBlanks(userDirs.substr(0, end));
    userDirs = end == std::string_view::npos ? std::string_view{} : userDirs.substr(end + 1);
    if (!line.starts_with(name)) continue;
    line.remove_prefix(name.size());
    if (line.size() < 2 || line.front() != '"' || line.back() != '"') continue;
    std::string value(line.substr(1, line.size() - 2));
    if (value.starts_with("$HOME")) {
      const std::string rest = value.substr(5);
      if (rest.empty() || rest == "/" || home.empty()) {
        found.reset();
        continue;
      }
      if (rest.front() != '/') continue;
      value = home + rest;
    }
    if (value.starts_with('/')) found = value;
  }
  return found;
}

}  // namespace

std::string downloadDirectory(const std::string& home, std::string_view userDirs,
                              const std::function<bool(const std::string&)>& isDir) {
  if (const auto xdg = xdgDownload(home, userDirs); xdg && isDir(*xdg)) return *xdg;
  if (home.empty()) return {};
  const std::string fallback = (home.ends_with('/') ? home : home + "/") + "Downloads";
  return isDir(fallback) ? fallback : std::string{};
}

}  // namespace sail
