/*
 * Holds the POSIX wording of the system texts declared in the header. Being constexpr, they are
 * ready before any dynamic initialisation that reads them.
 */
#include "base/system_words.h"

namespace sail::words {

extern constexpr std::string_view openSettings = "打开系统设置";
extern constexpr std::string_view ethernetModeHelp = "连好两台电脑的网线，等系统分配地址后再配对。";
extern constexpr std::string_view bluetoothModeHelp =
    "先在系统设置中把两台电脑互相配对，再在此生成密钥。";
// Adjacent literals join without a gap, so the sentence runs on across the line break.
extern constexpr std::string_view noWiredAddress =
    "还没有可用的有线 IPv4 地址。请确认两台电脑的网线已插好，并等待系统"
    "分配地址。若两端配置了固定 IPv4，请确认它们位于同一网段。";
extern constexpr std::string_view bluetoothJoinFailed =
    "蓝牙连接失败。请确认两台电脑已在系统设置中互相配对、蓝牙已开启，并核对密钥。";
// Ends with an open lead-in, so an address can be appended directly.
extern constexpr std::string_view ethernetJoinFailed =
    "网线直连失败。请确认双方网线已插好，以太网 IPv4 在同一网段，并检查系统防火墙是否放行帆影速递。"
    "\n对方地址：";
extern constexpr std::string_view networkJoinFailed =
    "无法连接。请检查密钥、两台电脑是否在同一局域网，以及系统防火墙是否允许帆影速递访问局域网。"
    "\n对方地址：";
extern constexpr std::string_view noBluetoothAdapter =
    "找不到可用的蓝牙适配器。请在系统设置中开启蓝牙。";
extern constexpr std::string_view firewall = "系统防火墙";
extern constexpr std::string_view unblockIncoming = "请在系统的防火墙设置中关闭此项。";

}  // namespace sail::words
