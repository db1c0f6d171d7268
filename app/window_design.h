// The main window's look without a toolkit: its controls and their first texts, colours, font
// sizes, margins, spacing, sizes and the order of its controls. Every front end that draws the
// window reads them from here, so the window has one design. The texts are in window_texts.h.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/view.h"
#include "app/window_texts.h"
#include "base/system_words.h"

namespace sail::design {

struct colour {
  std::uint8_t red, green, blue;
};
// Insets of a box in pixels at 96 dpi: left, top, right, bottom.
struct margins {
  int left, top, right, bottom;
};

// The main window's title names the system the program runs on; each system has its own
// (window_title_posix.cpp, window_title_windows.cpp).
extern const std::string_view windowTitle;
inline const std::string_view& settingsText = words::openSettings;

// What a control is, whichever toolkit draws it. Each toolkit maps a role to one of its widgets.
enum class role {
  statusLine,    // the bold state line in the band's colour, as wide as its text
  helpLine,      // a muted line ending in an ellipsis when it is too long
  pathLine,      // a muted line cut in the middle when it is too long: a path, shown as given
  transferLine,  // a line ending in an ellipsis, shown as given: it may name a file
  button,
  modeList,  // the connection modes, one of which is always chosen
  keyEdit,   // a single line with a cue while empty
  bar,       // from 0 to barMaximum
};

// One control of the window: what it is and the text it starts with (none when its text comes
// from the controller or its role has none).
struct controlKind {
  sail::control named;
  design::role is;
  const std::string_view* first = nullptr;
};

// Every control of the view, in the order of the `control` enumeration.
inline constexpr std::array<controlKind, 17> controlKinds = {{
    {control::status, role::statusLine, &statusText},
    {control::pairHelp, role::helpLine, &pairHelpText},
    {control::directoryLabel, role::pathLine},
    {control::progressLabel, role::transferLine, &progressText},
    {control::detail, role::helpLine, &detailText},
    {control::create, role::button, &createText},
    {control::join, role::button, &joinText},
    {control::copy, role::button, &copyText},
    {control::disconnect, role::button, &disconnectText},
    {control::folder, role::button, &folderText},
    {control::pick, role::button, &pickText},
    {control::code, role::keyEdit},
    {control::bar, role::bar},
    {control::mode, role::modeList},
    {control::modeHelp, role::helpLine},
    {control::settings, role::button, &words::openSettings},
    {control::firewall, role::button},
}};

[[nodiscard]] constexpr bool kindsFollowEnumeration() {
  for (std::size_t i = 0; i < controlKinds.size(); ++i) {
    if (static_cast<std::size_t>(controlKinds[i].named) != i) return false;
  }
  return true;
}
static_assert(kindsFollowEnumeration());

[[nodiscard]] constexpr const controlKind& kindOf(control c) {
  return controlKinds[static_cast<std::size_t>(c)];
}
[[nodiscard]] constexpr std::string_view firstTextOf(control c) {
  const std::string_view* first = kindOf(c).first;
  return first == nullptr ? std::string_view{} : *first;
}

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
// The key box's fixed-width face, in which l, I, 1, O and 0 all differ, so a key read off the
// screen is typed back right; a toolkit falls back to its own fixed-width face after the list.
inline constexpr std::array<std::string_view, 2> keyFontFamilies = {"Consolas", "DejaVu Sans Mono"};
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

// The window's own labels, which no controller addresses: the title and subtitle in the header
// band, the two cards' headings, the mode list's caption and the footer.
enum class caption { banner, tagline, connectionSection, modeLabel, transferSection, note };

[[nodiscard]] constexpr std::string_view textOf(caption c) {
  switch (c) {
    case caption::banner:
      return title;
    case caption::tagline:
      return subtitle;
    case caption::connectionSection:
      return connectionHeading;
    case caption::modeLabel:
      return modeCaption;
    case caption::transferSection:
      return transferHeading;
    case caption::note:
      break;
  }
  return footer;
}

// The fonts of the design: the window's, the three bold ones and the key box's.
enum class face { window, banner, section, statusLine, key };

// How a caption is drawn: its font and its colour.
struct captionLook {
  design::face face;
  colour ink;
};
[[nodiscard]] constexpr captionLook lookOf(caption c) {
  switch (c) {
    case caption::banner:
      return {face::banner, white};
    case caption::tagline:
      return {face::window, subtitleInk};
    case caption::connectionSection:
    case caption::transferSection:
      return {face::section, ink};
    case caption::modeLabel:
      return {face::window, ink};
    case caption::note:
      break;
  }
  return {face::window, muted};
}

// How a control's text is drawn, when it has one: its font and its colour.
[[nodiscard]] constexpr captionLook lookOf(role r) {
  switch (r) {
    case role::statusLine:
      return {face::statusLine, band};
    case role::helpLine:
    case role::pathLine:
      return {face::window, muted};
    case role::keyEdit:
      return {face::key, ink};
    case role::transferLine:
    case role::button:
    case role::modeList:
    case role::bar:
      break;
  }
  return {face::window, ink};
}

// The row plan: which controls and captions stand in which row of which box, left to right and
// top to bottom. Every front end builds its control tree from it.
//
// One place in a row or a box: a control, a caption or a stretch.
struct slot {
  enum class kind { control, caption, stretch };
  kind is = kind::stretch;
  sail::control named{};
  design::caption text{};
  int grows = 0;           // share of the row's free length it takes, beside its own
  bool keepsRoom = false;  // holds its room while hidden, so what follows stays in place
  bool startsHidden = false;
};

[[nodiscard]] constexpr slot at(sail::control c, int grows = 0) {
  return {.is = slot::kind::control, .named = c, .grows = grows};
}
[[nodiscard]] constexpr slot keepingRoom(sail::control c) {
  return {.is = slot::kind::control, .named = c, .keepsRoom = true};
}
[[nodiscard]] constexpr slot hiddenAtFirst(sail::control c) {
  return {.is = slot::kind::control, .named = c, .startsHidden = true};
}
[[nodiscard]] constexpr slot fixed(caption c) {
  return {.is = slot::kind::caption, .text = c};
}
inline constexpr slot stretch{};

// One line of a box: a row of slots side by side, or a single slot as wide as the box.
struct line {
  static constexpr std::size_t most = 4;
  bool isRow = false;
  std::array<slot, most> places{};
  std::size_t count = 0;

  [[nodiscard]] constexpr const slot* begin() const { return places.data(); }
  [[nodiscard]] constexpr const slot* end() const { return places.data() + count; }
};

template <std::same_as<slot>... each>
requires(sizeof...(each) <= line::most) [[nodiscard]] constexpr line row(each... s) {
  return {.isRow = true, .places = {s...}, .count = sizeof...(each)};
}
[[nodiscard]] constexpr line alone(slot s) {
  return {.places = {s}, .count = 1};
}

// What a control stands on: the page itself, the header band or a card.
enum class ground { plain, header, card };
// A box of lines with its own background: the header band or one of the two cards.
struct block {
  static constexpr std::size_t most = 6;
  ground background = ground::card;
  margins around{};
  int spacing = 0;
  std::array<line, most> lines{};
  std::size_t count = 0;

  [[nodiscard]] constexpr const line* begin() const { return lines.data(); }
  [[nodiscard]] constexpr const line* end() const { return lines.data() + count; }
};

template <std::same_as<line>... each>
requires(sizeof...(each) <= block::most) [[nodiscard]] constexpr block
    boxOf(ground background, margins around, int spacing, each... l) {
  return {.background = background,
          .around = around,
          .spacing = spacing,
          .lines = {l...},
          .count = sizeof...(each)};
}

// The page stacks the header band, the two cards and the footer, and a stretch takes what is
// left below them.
inline constexpr std::array<block, 3> blocks = {
    boxOf(ground::header, headerMargins, headerSpacing, alone(fixed(caption::banner)),
          alone(fixed(caption::tagline))),
    boxOf(
        ground::card, cardMargins, connectionSpacing,
        row(fixed(caption::connectionSection), stretch, at(control::status)),
        row(fixed(caption::modeLabel), at(control::mode), keepingRoom(control::settings), stretch),
        alone(at(control::modeHelp)),
        // The firewall button appears only when the firewall keeps guests out; then it sits
        // in the row's free room.
        row(at(control::create), at(control::disconnect), hiddenAtFirst(control::firewall),
            stretch),
        row(at(control::code, 1), at(control::join), at(control::copy)),
        alone(at(control::pairHelp))),
    boxOf(ground::card, cardMargins, transferSpacing,
          row(fixed(caption::transferSection), stretch, at(control::folder), at(control::pick)),
          alone(at(control::directoryLabel)), alone(at(control::progressLabel)),
          alone(at(control::bar)), alone(at(control::detail))),
};
inline constexpr line belowBlocks = alone(fixed(caption::note));

// Every control the controller addresses stands in the plan exactly once.
[[nodiscard]] constexpr bool planHoldsEveryControlOnce() {
  constexpr std::size_t controls = static_cast<std::size_t>(control::firewall) + 1;  // the last
  std::array<int, controls> seen{};
  for (const block& b : blocks) {
    for (const line& l : b) {
      for (const slot& s : l) {
        if (s.is == slot::kind::control) ++seen[static_cast<std::size_t>(s.named)];
      }
    }
  }
  return std::all_of(seen.begin(), seen.end(), [](int times) { return times == 1; });
}
static_assert(planHoldsEveryControlOnce());

// The controls from top to bottom, left to right: the layout and the keyboard focus order. A
// control that starts hidden has its place too, so that once shown it is reached where it stands.
inline constexpr std::array<control, 17> controlOrder = {
    control::status, control::mode,           control::settings,      control::modeHelp,
    control::create, control::disconnect,     control::firewall,      control::code,
    control::join,   control::copy,           control::pairHelp,      control::folder,
    control::pick,   control::directoryLabel, control::progressLabel, control::bar,
    control::detail,
};

// The focus order is the plan's: every control of the plan, hidden at first or not, in the plan's
// order, and nothing else. With the plan holding every control once, so does the order.
[[nodiscard]] constexpr bool focusFollowsPlan() {
  std::size_t next = 0;
  for (const block& b : blocks) {
    for (const line& l : b) {
      for (const slot& s : l) {
        if (s.is != slot::kind::control) continue;
        if (next == controlOrder.size() || controlOrder[next] != s.named) return false;
        ++next;
      }
    }
  }
  return next == controlOrder.size();
}
static_assert(focusFollowsPlan());

// The control that takes the focus from `from` when pressing it disables it, before the order
// is asked: a button that starts a pairing hands it to the button that ends the attempt, the one
// control that acts on it then.
[[nodiscard]] constexpr std::optional<control> focusHeir(control from) {
  if (from == control::create || from == control::join) return control::disconnect;
  return std::nullopt;
}

// Where the keyboard focus goes when the focused control `from` is disabled: its heir when
// `takesFocus` accepts it, else the next control in the design's order, going round, that
// `takesFocus` accepts; nullopt when none does.
template <class accepts>
[[nodiscard]] constexpr std::optional<control> focusAfter(control from, accepts takesFocus) {
  if (const auto heir = focusHeir(from); heir && takesFocus(*heir)) return heir;
  const auto at = std::find(controlOrder.begin(), controlOrder.end(), from);
  if (at == controlOrder.end()) return std::nullopt;
  const auto start = static_cast<std::size_t>(at - controlOrder.begin());
  for (std::size_t step = 1; step < controlOrder.size(); ++step) {
    const control next = controlOrder[(start + step) % controlOrder.size()];
    if (takesFocus(next)) return next;
  }
  return std::nullopt;
}

// The control that has the keyboard focus when the window comes up: the first in the design's
// order that `takesFocus` accepts.
template <class accepts>
[[nodiscard]] constexpr std::optional<control> firstFocus(accepts takesFocus) {
  const auto found = std::find_if(controlOrder.begin(), controlOrder.end(), takesFocus);
  if (found == controlOrder.end()) return std::nullopt;
  return *found;
}

}  // namespace sail::design
