// The window's layout: the design's control tree as boxes, measured at the window's DPI.
#include <algorithm>

#include "app/win32/main_window.h"
#include "base/utf16_windows.h"

namespace sail {

using namespace windowParts;

namespace {

layout::margins inset(design::margins m) {
  return {m.left, m.top, m.right, m.bottom};
}

}  // namespace

// The width of `text` and the line height in the font of `f`, in pixels.
layout::size mainWindow::textSize(design::face f, const std::wstring& text) const {
  HDC dc = GetDC(handle());
  HGDIOBJ previous = SelectObject(dc, fonts_->of(f));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  SelectObject(dc, previous);
  ReleaseDC(handle(), dc);
  return {static_cast<int>(extent.cx), static_cast<int>(metrics.tmHeight)};
}

layout::size mainWindow::measure(int id) const {
  const part& p = parts_.at(id);
  const layout::size text = textSize(p.face, windowText(p.hwnd));
  // Room around the text inside the native frames, at 96 dpi.
  constexpr int buttonFrame = 16;
  constexpr int buttonHeight = 10;
  constexpr int editHeight = 8;
  constexpr int listFrame = 30;
  constexpr int barHeight = 18;
  switch (p.kind) {
    case kind::button:
      return {text.width + layout::scaled(design::buttonPadding + buttonFrame, dpi()),
              text.height + layout::scaled(buttonHeight, dpi())};
    case kind::edit:
      return {0, text.height + layout::scaled(editHeight, dpi())};
    case kind::list: {
      int widest = layout::scaled(design::modeListMinimumWidth, dpi());
      for (std::string_view mode : design::modeNames) {
        widest =
            std::max(widest, textSize(p.face, wide(mode)).width + layout::scaled(listFrame, dpi()));
      }
      RECT closed{};  // the list sets the height of its closed field from its font
      GetWindowRect(p.hwnd, &closed);
      return {widest, static_cast<int>(closed.bottom - closed.top)};
    }
    case kind::bar:
      return {0, layout::scaled(barHeight, dpi())};
    case kind::label:
      break;
  }
  return text;
}

// The design's plan as boxes; hidden controls take no room unless the plan keeps it for them.
layout::box mainWindow::tree() const {
  using layout::axis;
  layout::box page(axis::vertical, inset(design::pageMargins), design::pageSpacing);
  for (std::size_t i = 0; i < design::blocks.size(); ++i) {
    const design::block& b = design::blocks[i];
    layout::box inner(axis::vertical, inset(b.around), b.spacing, boxId(i));
    for (const design::line& l : b) addLine(inner, l);
    page.add(std::move(inner));
  }
  addLine(page, design::belowBlocks);
  page.addStretch();
  return page;
}

// A line on its own takes the whole width of its box; a row gives its controls their own widths.
void mainWindow::addLine(layout::box& into, const design::line& l) const {
  if (!l.isRow) {
    const int id = idOf(*l.begin());
    into.add(id, {0, measure(id).height});
    return;
  }
  layout::box row(layout::axis::horizontal, layout::margins{}, design::rowSpacing);
  for (const design::slot& s : l) {
    if (s.is == design::slot::kind::stretch) {
      row.addStretch();
      continue;
    }
    const int id = idOf(s);
    if (s.keepsRoom || shown(parts_.at(id).hwnd)) row.add(id, measure(id), s.grows);
  }
  into.add(std::move(row));
}

layout::size mainWindow::measureFrame() const {
  RECT outer{};
  RECT client{};
  GetWindowRect(handle(), &outer);
  GetClientRect(handle(), &client);
  return {static_cast<int>(outer.right - outer.left - client.right),
          static_cast<int>(outer.bottom - outer.top - client.bottom)};
}

layout::size mainWindow::smallestClient() const {
  layout::size smallest{layout::scaled(design::smallestWidth, dpi()),
                        layout::scaled(design::smallestHeight, dpi())};
  if (!built_) return smallest;
  const layout::size needed = tree().preferred(dpi());
  return {std::max(smallest.width, needed.width), std::max(smallest.height, needed.height)};
}

void mainWindow::resizeClient(layout::size client) {
  const layout::size smallest = smallestClient();
  const int width = std::max(client.width, smallest.width) + frame_.width;
  const int height = std::max(client.height, smallest.height) + frame_.height;
  SetWindowPos(handle(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void mainWindow::arrange() {
  if (fonts_ == nullptr) return;
  RECT client{};
  GetClientRect(handle(), &client);
  const auto placed =
      tree().place({0, 0, static_cast<int>(client.right), static_cast<int>(client.bottom)}, dpi());
  grounds_.clear();
  HDWP moves = BeginDeferWindowPos(static_cast<int>(placed.size()));
  for (const layout::placement& p : placed) {
    const auto found = parts_.find(p.owner);
    if (found == parts_.end()) {
      grounds_.push_back(p);
      continue;
    }
    int height = p.area.height;
    // A drop-down list's height includes its open list.
    constexpr int openList = 160;
    if (found->second.kind == kind::list) height += layout::scaled(openList, dpi());
    // No copied bits: controls of one row move onto each other's old places at once, and bits
    // carried over from there leave pieces of a neighbour behind. Every control paints afresh.
    if (moves != nullptr) {
      moves = DeferWindowPos(moves, found->second.hwnd, nullptr, p.area.x, p.area.y, p.area.width,
                             height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    }
  }
  if (moves != nullptr) EndDeferWindowPos(moves);
  InvalidateRect(handle(), nullptr, TRUE);
}

void mainWindow::paint(HDC dc) const {
  RECT client{};
  GetClientRect(handle(), &client);
  FillRect(dc, &client, brush(ground::plain));
  for (const layout::placement& g : grounds_) {
    const RECT area{g.area.x, g.area.y, g.area.x + g.area.width, g.area.y + g.area.height};
    FillRect(dc, &area, brush(groundOf(g.owner)));
  }
}

}  // namespace sail
