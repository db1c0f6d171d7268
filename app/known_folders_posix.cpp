/*
 * Finds the home and download folders from environment variables and the user-dirs.dirs file.
 * downloadsFolder only gathers the inputs; downloadDirectory makes the choice, with the directory
 * check handed to it as a function.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/known_folders.h"
#include "app/user_dirs.h"
#include "base/utf8_path.h"

namespace sail {
namespace {

std::string environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string{} : std::string(value);
}

bool isDirectory(const std::string& path) {
  std::error_code ec;
  // The error_code overload answers false for a missing or unreadable path instead of throwing.
  return std::filesystem::is_directory(pathFromUtf8(path), ec);
}

}  // namespace

std::string homeFolder() {
  return environmentValue("HOME");
}

std::string downloadsFolder() {
  const std::string home = homeFolder();
  std::string config = environmentValue("XDG_CONFIG_HOME");
  // Without a home there is no fallback, and `config` stays empty rather than becoming "/.config"
  // at the root.
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::string userDirs;
  if (!config.empty()) {
    std::ifstream file(pathFromUtf8(config) / "user-dirs.dirs");
    // A file that does not open reads as empty text, so a missing one needs no case of its own.
    userDirs.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  return downloadDirectory(home, userDirs, isDirectory);
}

}  // namespace sail
