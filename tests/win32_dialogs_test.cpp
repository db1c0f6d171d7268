// The parts of the Windows dialogs that need no screen: reading the open-file dialog's answer and
// the folder browser's start selection, the settings app's pages.
#include <gtest/gtest.h>

#include "app/win32/dialogs.h"

namespace sail {
namespace {

using namespace std::string_view_literals;

TEST(openFileDialog, ReadsOnePathOrAFolderFollowedByNames) {
  const struct {
    std::wstring_view buffer;
    std::vector<std::wstring> paths;
  } cases[] = {
      {L"C:\\data\\报告.pdf\0\0"sv, {L"C:\\data\\报告.pdf"}},
      {L"C:\\data\0a.txt\0报告 2.pdf\0\0"sv, {L"C:\\data\\a.txt", L"C:\\data\\报告 2.pdf"}},
      {L"D:\\\0a.txt\0b.txt\0\0"sv, {L"D:\\a.txt", L"D:\\b.txt"}},
      {L"\\\\?\\C:\\长\\路径\0x\0\0"sv, {L"\\\\?\\C:\\长\\路径\\x"}},
      {L"\0\0"sv, {}},
      // The whole buffer used, no closing NUL: what is there is still read.
      {L"C:\\d\0a"sv, {L"C:\\d\\a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(selectedPaths(c.buffer), c.paths);
}

TEST(folderBrowser, StartsAtTheSaveDirectoryAsTheShellNamesIt) {
  const struct {
    std::string directory;
    std::wstring selected;
  } cases[] = {
      {"C:\\users\\张三\\Downloads", L"C:\\users\\张三\\Downloads"},
      {"C:/data/收件", L"C:\\data\\收件"},
      {"D:\\in\\", L"D:\\in"},
      {"E:\\", L"E:\\"},
      {"\\\\?\\C:\\很长的\\路径", L"C:\\很长的\\路径"},
      {"\\\\?\\UNC\\server\\share\\in", L"\\\\server\\share\\in"},
      {"\\\\server\\share", L"\\\\server\\share"},
      {"", L""},  // no directory yet: the browser starts at the top with nothing selected
  };
  for (const auto& c : cases) EXPECT_EQ(folderToSelect(c.directory), c.selected) << c.directory;
}

TEST(settingsPages, OpenTheSettingsAppsOwnPage) {
  EXPECT_EQ(settingsUri(settingsPage::network), "ms-settings:network-wifi");
  EXPECT_EQ(settingsUri(settingsPage::ethernet), "ms-settings:network-ethernet");
  EXPECT_EQ(settingsUri(settingsPage::bluetooth), "ms-settings:bluetooth");
}

}  // namespace
}  // namespace sail
