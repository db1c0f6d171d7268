// The main window's look and static texts, the same for every window toolkit: colours, fonts,
// layout figures in pixels at 96 dpi (each window scales them to its display), and the texts of
// the controls, listed in the order the controls appear from top to bottom. A window file only
// says how its toolkit draws these.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sail::design {

struct colour {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

inline constexpr colour page{0xF3, 0xF8, 0xF5};      // window background
inline constexpr colour band{0x14, 0x37, 0x2D};      // header band; status text
inline constexpr colour white{0xFF, 0xFF, 0xFF};     // title text; card backgrounds
inline constexpr colour subtitle{0xBC, 0xE5, 0xD0};  // subtitle text
inline constexpr colour ink{0x16, 0x2D, 0x24};       // headings, mode caption, transfer line
inline constexpr colour muted{0x46, 0x60, 0x55};     // help lines, directory, figures, footer

struct font {
  int points;
  bool bold;
};

inline constexpr std::string_view fontFamily = "Microsoft YaHei UI";
inline constexpr font windowFont{10, false};  // inherited by every control that sets none
inline constexpr font titleFont{23, true};
inline constexpr font sectionFont{13, true};
inline constexpr font statusFont{10, true};

struct margins {
  int left;
  int top;
  int right;
  int bottom;
};

// A vertical box: its margins and the gap between neighbours.
struct boxFigures {
  margins around;
  int spacing;
};

struct extent {
  int width;
  int height;
};

inline constexpr extent startSize{760, 610};
inline constexpr extent minimumSize{650, 550};
inline constexpr boxFigures windowBox{{18, 18, 18, 14}, 12};
inline constexpr boxFigures headerBox{{20, 15, 20, 16}, 4};
inline constexpr boxFigures connectionCard{{16, 12, 16, 13}, 8};
inline constexpr boxFigures transferCard{{16, 12, 16, 13}, 9};
inline constexpr int rowSpacing = 6;  // every row: margins 0
inline constexpr int modeListMinimumWidth = 168;
inline constexpr int buttonPadding = 16;  // extra width beside a push button's text
inline constexpr int barMaximum = 1000;   // the progress bar counts thousandths

namespace text {

inline constexpr std::string_view windowTitle = "帆影速递 · Windows 离线版";
// Header band.
inline constexpr std::string_view title = "帆影速递";
inline constexpr std::string_view subtitle = "无互联网也能传 · 热点、网线和蓝牙均可选";
// Connection card.
inline constexpr std::string_view connectionHeading = "连接设备";
inline constexpr std::string_view status = "未连接";
inline constexpr std::string_view modeCaption = "连接方式";
// Item i stands for connection mode i.
inline constexpr std::array<std::string_view, 4> modes{"现有局域网", "本地热点", "网线直连",
                                                       "蓝牙直连"};
inline constexpr std::string_view settings = "打开 Windows 设置";
inline constexpr std::string_view create = "生成配对密钥";
inline constexpr std::string_view disconnect = "结束配对";
inline constexpr std::string_view keyCue = "粘贴对方的配对密钥";
inline constexpr std::string_view join = "连接";
inline constexpr std::string_view copy = "复制密钥";
inline constexpr std::string_view pairHelp = "一台电脑生成密钥，另一台电脑粘贴密钥并连接。";
// Transfer card.
inline constexpr std::string_view transferHeading = "文件传输";
inline constexpr std::string_view folder = "选择保存目录";
inline constexpr std::string_view pick = "选择文件发送";
inline constexpr std::string_view progress = "配对后可选择文件，或将文件拖入窗口。";
inline constexpr std::string_view detail = "等待传输";
// Below the cards.
inline constexpr std::string_view footer = "请保持双方窗口打开。每次接收前都需要确认文件清单。";

}  // namespace text
}  // namespace sail::design
