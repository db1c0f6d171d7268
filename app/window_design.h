// The main window's look without a toolkit: its fixed texts, colours, font sizes, margins,
// spacing, sizes and the order of its controls. Every front end that draws the window reads
// them from here, so the window has one design.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/view.h"
#include "base/system_words.h"

namespace sail::design {

struct colour {
  std::uint8_t red, green, blue;
};
// Insets of a box in pixels at 96 dpi: left, top, right, bottom.
struct margins {
  int left, top, right, bottom;
};

// Texts that never change while the program runs; those that name the system are its own.
inline const std::string_view& windowTitle = words::windowTitle;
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
inline const std::string_view& settingsText = words::openSettings;
inline constexpr std::string_view statusText = "未连接";
inline constexpr std::string_view pairHelpText = "一台电脑生成密钥，另一台电脑粘贴密钥并连接。";
inline constexpr std::string_view progressText = "配对后可选择文件，或将文件拖入窗口。";
inline constexpr std::string_view detailText = "等待传输";

// Colours.
inline constexpr colour page{0xF3, 0xF8, 0xF5};         // window background
inline constexpr colour band{0x14, 0x37, 0x2D};         // header band; status text
inline constexpr colour white{0xFF, 0xFF, 0xFF};        // title text; card backgrounds
inline constexpr colour subtitleInk{0xBC, 0xE5, 0xD0};  // subtitle text
inline constexpr colour ink{0x16, 0x2D, 0x24};          // headings, mode caption, transfer line
inline constexpr colour muted{0x46, 0x60, 0x55};        // help lines, directory, figures, footer

// Fonts: the first installed family of the list, sizes in points.
inline constexpr std::array<std::string_view, 5> fontFamilies = {
    "Microsoft YaHei UI", "Noto Sans CJK SC", "Noto Sans SC", "WenQuanYi Micro Hei",
    "Source Han Sans SC"};
inline constexpr int windowPoints = 10;
inline constexpr int titlePoints = 23;    // bold
inline constexpr int sectionPoints = 13;  // bold
inline constexpr int statusPoints = 10;   // bold

// Sizes, margins and spacing in pixels at 96 dpi; a front end scales them with the display.
inline constexpr int startWidth = 760;
inline constexpr int startHeight = 610;
inline constexpr int smallestWidth = 650;
inline constexpr int smallestHeight = 550;
inline constexpr margins pageMargins{18, 18, 18, 14};
inline constexpr int pageSpacing = 12;  // between header, cards and footer
inline constexpr margins headerMargins{20, 15, 20, 16};
inline constexpr int headerSpacing = 4;
inline constexpr margins cardMargins{16, 12, 16, 13};
inline constexpr int connectionSpacing = 8;  // between the rows of the connection card
inline constexpr int transferSpacing = 9;    // between the rows of the transfer card
inline constexpr int rowSpacing = 6;         // between the controls of one row
inline constexpr int modeListMinimumWidth = 168;
inline constexpr int buttonPadding = 16;  // added to a button's natural width
inline constexpr int barMaximum = 1000;

// The controls from top to bottom, left to right: the layout and the keyboard focus order.
inline constexpr std::array<control, 16> controlOrder = {
    control::status,         control::mode,          control::settings, control::modeHelp,
    control::create,         control::disconnect,    control::code,     control::join,
    control::copy,           control::pairHelp,      control::folder,   control::pick,
    control::directoryLabel, control::progressLabel, control::bar,      control::detail,
};

// Where the keyboard focus goes when the focused control `from` is disabled: the next control in
// the design's order, going round, that `takesFocus` accepts; nullopt when none does.
template <class accepts>
[[nodiscard]] constexpr std::optional<control> focusAfter(control from, accepts takesFocus) {
  const auto at = std::find(controlOrder.begin(), controlOrder.end(), from);
  if (at == controlOrder.end()) return std::nullopt;
  const auto start = static_cast<std::size_t>(at - controlOrder.begin());
  for (std::size_t step = 1; step < controlOrder.size(); ++step) {
    const control next = controlOrder[(start + step) % controlOrder.size()];
    if (takesFocus(next)) return next;
  }
  return std::nullopt;
}

}  // namespace sail::design
