// The system's own fixed sentences of the main window: quoted exactly, never reworded. The words
// that name the operating system live with the platforms (base/system_words.h).
#pragma once

#include <array>
#include <string_view>

namespace sail::design {

inline constexpr std::string_view title = "帆影速递";
inline constexpr std::string_view subtitle = "无互联网也能传 · 热点、网线和蓝牙均可选";
inline constexpr std::string_view connectionHeading = "连接设备";
inline constexpr std::string_view transferHeading = "文件传输";
inline constexpr std::string_view modeCaption = "连接方式";
// Item i of the mode list stands for connectionMode i.
inline constexpr std::array<std::string_view, 4> modeNames = {"现有局域网", "本地热点", "网线直连",
                                                              "蓝牙直连"};
inline constexpr std::string_view keyCue = "粘贴对方的配对密钥";
inline constexpr std::string_view footer = "请保持双方窗口打开。每次接收前都需要确认文件清单。";
// Labels of the buttons and the texts the other controls start with.
inline constexpr std::string_view createText = "生成配对密钥";
inline constexpr std::string_view disconnectText = "结束配对";
inline constexpr std::string_view joinText = "连接";
inline constexpr std::string_view copyText = "复制密钥";
inline constexpr std::string_view folderText = "选择保存目录";
inline constexpr std::string_view pickText = "选择文件发送";
inline constexpr std::string_view statusText = "未连接";
inline constexpr std::string_view pairHelpText = "一台电脑生成密钥，另一台电脑粘贴密钥并连接。";
inline constexpr std::string_view progressText = "配对后可选择文件，或将文件拖入窗口。";
inline constexpr std::string_view detailText = "等待传输";

}  // namespace sail::design
