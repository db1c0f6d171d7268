// The save folder a new user starts with, from the user-dirs file and the folders that exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/user_dirs.h"

namespace sail::testing {
namespace {

// Checks how downloadDirectory picks a folder from the home path, the text of the user-dirs file
// and a predicate that says which folders exist. The configured folder wins if it exists, then
// Downloads under the home, and otherwise the result is empty.
TEST(downloadDirectory, prefersTheXdgFolderThatExists) {
  std::vector<std::string> dirs;
  // Captures dirs by reference, so each assignment to dirs below changes which folders exist for
  // the next calls.
  const std::function<bool(const std::string&)> isDir = [&](const std::string& p) {
    return std::ranges::find(dirs, p) != dirs.end();
  };
  const std::string userDirs =
      "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"\n";
  dirs = {"/home/u/下载", "/home/u/Downloads"};
  EXPECT_EQ(downloadDirectory("/home/u", userDirs, isDir), "/home/u/下载");
  dirs = {"/home/u/Downloads"};
  EXPECT_EQ(downloadDirectory("/home/u", userDirs, isDir), "/home/u/Downloads");
  EXPECT_EQ(downloadDirectory("/home/u", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", isDir),
            "/home/u/Downloads");
  dirs = {"/data/in"};
  EXPECT_EQ(downloadDirectory("/home/u", "XDG_DOWNLOAD_DIR=\"/data/in\"", isDir), "/data/in");
  dirs = {};
  EXPECT_EQ(downloadDirectory("/home/u", userDirs, isDir), "");
  EXPECT_EQ(downloadDirectory("", "", isDir), "");
}
}  // namespace
}  // namespace sail::testing
