// The window's one piece of layout arithmetic: nested vertical and horizontal boxes with margins,
// spacing, fixed items and stretches, placed into a rectangle. Margins and spacing are given in
// pixels at 96 dpi and scaled to the window's DPI; item sizes are already pixels at that DPI
// (they come from measuring the controls). Toolkit-free, so it is tested without a window.
#pragma once

#include <memory>
#include <vector>

namespace sail::layout {

struct size {
  int width = 0;
  int height = 0;
  friend bool operator==(const size&, const size&) = default;
};

struct rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const rect&, const rect&) = default;
};

// What a placed rectangle belongs to: a control, or a box that paints a background. 0 is
// nothing and is not reported.
using id = int;

// Insets of a box at 96 dpi.
struct margins {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

struct placement {
  id owner;
  rect area;
  friend bool operator==(const placement&, const placement&) = default;
};

// A length at 96 dpi as pixels at `dpi`, rounded to the nearest pixel.
[[nodiscard]] int scaled(int length, int dpi);

enum class axis { vertical, horizontal };

// A box lays its items out one after another along its axis. Across the axis a vertical box gives
// every item its full width; a horizontal box (a row) gives every item its own height, centred.
// Spacing separates neighbouring items, never a stretch. Items keep their preferred length along
// the axis; the free length goes to the stretching ones in proportion to their factors. When
// there is too little room nothing shrinks and the last items are cut off.
class box {
 public:
  box(axis direction, margins around, int spacing, id self = 0);

  // An item of the preferred size; with a factor above 0 it also takes free length.
  box& add(id owner, size preferred, int stretch = 0);
  box& add(box inner, int stretch = 0);
  // An empty item that takes free length.
  box& addStretch(int factor = 1);

  // The smallest area that shows every item at its preferred size.
  [[nodiscard]] size preferred(int dpi) const;
  // The rectangles of the box itself (when it has an id) and of every item, in order.
  [[nodiscard]] std::vector<placement> place(rect area, int dpi) const;

 private:
  struct item {
    id owner = 0;
    std::shared_ptr<const box> inner;  // set for a nested box
    size preferred;                    // of a control; a nested box measures itself
    int stretch = 0;
    bool spacer = false;  // an empty stretch: no control, no spacing beside it
  };

  void placeInto(rect area, int dpi, std::vector<placement>& out) const;
  [[nodiscard]] size itemSize(const item& it, int dpi) const;
  [[nodiscard]] int along(size s) const;
  [[nodiscard]] int across(size s) const;

  axis direction_;
  margins around_;
  int spacing_;
  id self_;
  std::vector<item> items_;
};

}  // namespace sail::layout
