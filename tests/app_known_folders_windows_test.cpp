// The known folders from the shell (run under Wine, in a prefix whose account has a Chinese name).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/known_folders.h"
#include "base/utf8_path.h"

namespace sail::testing {
namespace {

bool isDirectory(const std::string& utf8) {
  std::error_code ec;
  return std::filesystem::is_directory(pathFromUtf8(utf8), ec);
}

TEST(windowsKnownFolders, nameExistingFolders) {
  const std::string home = homeFolder();
  ASSERT_FALSE(home.empty());
  EXPECT_TRUE(isDirectory(home)) << home;
  const std::string downloads = downloadsFolder();
  if (!downloads.empty()) {
    EXPECT_TRUE(isDirectory(downloads)) << downloads;
  }
}

}  // namespace
}  // namespace sail::testing
