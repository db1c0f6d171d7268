// The Linux program's texts about its system: the same sentences as on Windows, about Linux's
// own settings and firewall.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace sail::testing
