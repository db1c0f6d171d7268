// The Linux program's texts about its system: the same sentences as on Windows, about Linux's
// own settings and firewall.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/system_message.h"
#include "base/system_words.h"

namespace sail::testing {
namespace {

TEST(systemWords, linuxNeverSpeaksOfWindows) {
  std::set<std::string_view> seen;
  for (const std::string_view word : words::all()) {
    EXPECT_FALSE(word.empty());
    EXPECT_EQ(word.find("Windows"), std::string_view::npos) << word;
    EXPECT_TRUE(seen.insert(word).second) << "said twice: " << word;
  }
}

// The help that sends the user to the system's settings names the place the settings button
// opens, and the failures that may be the firewall's name the firewall as the window does.
TEST(systemWords, linuxWordsPointWhereTheWindowLeads) {
  constexpr std::string_view open = "打开";
  ASSERT_TRUE(words::openSettings.starts_with(open)) << words::openSettings;
  const std::string_view settings = words::openSettings.substr(open.size());
  for (const std::string_view help :
       {words::bluetoothModeHelp, words::noBluetoothAdapter, words::bluetoothJoinFailed}) {
    EXPECT_NE(help.find(settings), std::string_view::npos) << help;
  }
  for (const std::string_view failed : {words::ethernetJoinFailed, words::networkJoinFailed}) {
    EXPECT_NE(failed.find(words::firewall), std::string_view::npos) << failed;
    // The guest's texts go on with the host's addresses.
    EXPECT_TRUE(failed.ends_with("\n对方地址：")) << failed;
  }
}

// The system errors users meet read in the program's Chinese, after a full-width colon when they
// name their file or address; others keep the system's own text.
TEST(systemMessage, theErrorsUsersMeetAreInChinese) {
  const std::pair<int, const char*> cases[] = {
      {ENOSPC, "磁盘空间不足。"},           {EROFS, "磁盘只能读取，不能写入。"},
      {EACCES, "没有访问权限。"},           {EIO, "读写磁盘时出错。"},
      {ENAMETOOLONG, "文件名过长。"},       {ECONNRESET, "连接被对方重置。"},
      {ECONNREFUSED, "对方拒绝了连接。"},   {ENETUNREACH, "网络不可达。"},
      {EHOSTUNREACH, "无法到达对方电脑。"}, {ETIMEDOUT, "连接超时。"},
  };
  for (const auto& [code, words] : cases) EXPECT_EQ(systemMessage(code), words) << code;
  EXPECT_EQ(osError(ENOSPC, "write", "照片/a.jpg").text(), "照片/a.jpg：磁盘空间不足。");
  EXPECT_EQ(systemMessage(EXDEV), std::system_category().message(EXDEV));
}

}  // namespace
}  // namespace sail::testing
