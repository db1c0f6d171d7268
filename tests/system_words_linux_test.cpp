// The Linux program's texts about its system: the same sentences as on Windows, about Linux's
// own settings and firewall.
#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "base/error.h"
#include "base/system_message.h"
#include "base/system_words.h"

namespace sail::testing {
namespace {

TEST(systemWords, linuxNeverSpeaksOfWindows) {
  ASSERT_EQ(words::all().size(), 11u);
  for (const std::string_view word : words::all()) {
    EXPECT_FALSE(word.empty());
    EXPECT_EQ(word.find("Windows"), std::string_view::npos) << word;
  }
  EXPECT_EQ(words::windowTitle, "帆影速递 · 离线版");
  EXPECT_EQ(words::openSettings, "打开系统设置");
  EXPECT_EQ(words::bluetoothModeHelp, "先在系统设置中把两台电脑互相配对，再在此生成密钥。");
  EXPECT_EQ(words::noBluetoothAdapter, "找不到可用的蓝牙适配器。请在系统设置中开启蓝牙。");
  // The guest's texts go on with the host's addresses.
  EXPECT_TRUE(words::ethernetJoinFailed.ends_with("\n对方地址："));
  EXPECT_TRUE(words::networkJoinFailed.ends_with("\n对方地址："));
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
