// The user's folders as the system environment reads them on Linux: HOME and the desktop's
// user-dirs file, with the folders that exist.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/system_environment.h"
#include "base/utf8_path.h"
#include "tests/support.h"

namespace sail {
namespace {

using sail::testing::tempDir;

std::optional<std::string> envValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

// Points HOME and the XDG configuration at a temporary folder for one test.
class saveDirectoryTest : public ::testing::Test {
 protected:
  saveDirectoryTest() : home_(envValue("HOME")), config_(envValue("XDG_CONFIG_HOME")) {
    ::setenv("HOME", utf8FromPath(dir.path()).c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", utf8FromPath(dir.path() / ".config").c_str(), 1);
    std::filesystem::create_directories(dir.path() / ".config");
  }
  ~saveDirectoryTest() override {
    restore("HOME", home_);
    restore("XDG_CONFIG_HOME", config_);
  }
  void downloadDirIs(const std::string& entry) {
    sail::testing::writeFile(dir.path() / ".config" / "user-dirs.dirs",
                             "XDG_DOWNLOAD_DIR=\"" + entry + "\"\n");
  }

  tempDir dir;

 private:
  std::optional<std::string> home_;
  std::optional<std::string> config_;
};

TEST_F(saveDirectoryTest, FollowsTheDesktopsDownloadFolder) {
  const systemEnvironment machine;  // what the controller asks at start-up
  downloadDirIs("$HOME/下载");
  EXPECT_EQ(machine.downloadsDirectory(), "");  // not there yet: nothing is created
  std::filesystem::create_directory(dir.path() / pathFromUtf8("下载"));
  EXPECT_EQ(machine.downloadsDirectory(), utf8FromPath(dir.path() / pathFromUtf8("下载")));
}

// user-dirs.dirs switches a folder off by pointing it at the home folder itself: received files
// then do not land in the home folder, but in its "Downloads" folder when there is one.
TEST_F(saveDirectoryTest, ADownloadFolderSwitchedOffIsNotTheHomeFolder) {
  const systemEnvironment machine;
  downloadDirIs("$HOME/");
  EXPECT_EQ(machine.downloadsDirectory(), "");
  std::filesystem::create_directory(dir.path() / "Downloads");
  EXPECT_EQ(machine.downloadsDirectory(), utf8FromPath(dir.path() / "Downloads"));
}

TEST_F(saveDirectoryTest, UsesOnlyAnExistingDirectory) {
  const systemEnvironment machine;
  sail::testing::writeFile(dir.path() / "Downloads", "a file, not a folder");
  EXPECT_EQ(machine.downloadsDirectory(), "");
  downloadDirIs("$HOME/下载");
  sail::testing::writeFile(dir.path() / pathFromUtf8("下载"), "a file, not a folder");
  EXPECT_EQ(machine.downloadsDirectory(), "");
  EXPECT_EQ(machine.homeDirectory(), utf8FromPath(dir.path()));
}

}  // namespace
}  // namespace sail
