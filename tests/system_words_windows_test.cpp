// The Windows program's texts about its system, byte for byte as they have always read.
#include <gtest/gtest.h>

#include "base/system_words.h"

namespace sail::testing {
namespace {

// The expected texts are written out in full, so changing even a space or a line break in one of
// them means changing it here too.
TEST(systemWords, windowsSpeaksOfWindows) {
  EXPECT_EQ(words::openSettings, "打开 Windows 设置");
  EXPECT_EQ(words::ethernetModeHelp, "连好两台电脑的网线，等 Windows 分配地址后再配对。");
  EXPECT_EQ(words::bluetoothModeHelp, "先在 Windows 设置中把两台电脑互相配对，再在此生成密钥。");
  EXPECT_EQ(words::noWiredAddress,
            "还没有可用的有线 IPv4 地址。请确认两台电脑的网线已插好，并等待 Windows "
            "分配地址。若两端配置了固定 IPv4，请确认它们位于同一网段。");
  EXPECT_EQ(words::bluetoothJoinFailed,
            "蓝牙连接失败。请确认两台电脑已在 Windows 设置中互相配对、蓝牙已开启，并核对密钥。");
  // This text and networkJoinFailed end in a label and a colon with nothing after it, since the
  // host's addresses are added later.
  EXPECT_EQ(words::ethernetJoinFailed,
            "网线直连失败。请确认双方网线已插好，以太网 IPv4 在同一网段，并检查帆影速递的 "
            "Windows 防火墙权限。\n对方地址：");
  EXPECT_EQ(words::networkJoinFailed,
            "无法连接。请检查密钥、两台电脑是否在同一局域网，以及 Windows "
            "防火墙是否允许帆影速递访问专用网络。\n对方地址：");
  EXPECT_EQ(words::noBluetoothAdapter, "找不到可用的蓝牙适配器。请在 Windows 设置中开启蓝牙。");
  EXPECT_EQ(words::firewall, "Windows 防火墙");
  EXPECT_EQ(words::unblockIncoming, "请在 Windows 安全中心的防火墙设置中关闭此项。");
  // The ten texts compared above are the whole list, so adding one to all() fails here until this
  // test is extended.
  EXPECT_EQ(words::all().size(), 10u);
}

}  // namespace
}  // namespace sail::testing
