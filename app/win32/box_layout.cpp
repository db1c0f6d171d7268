/*
 * Measures nested boxes from the inside out and places them from the outside in. place starts an
 * empty list and placeInto fills it, calling itself for each inner box with the rectangle that box
 * was given. Both passes rely on preferred, which scales margins and spacing but takes control
 * sizes as they are.
 */
#include "app/win32/box_layout.h"

#include <algorithm>

namespace sail::layout {

int scaled(int length, int dpi) {
  constexpr int baseDpi = 96;
  // Widened before multiplying so that the product cannot overflow an int. Half the divisor is
  // added away from zero: 3 at 144 dpi is (432 + 48) / 96 = 5, and -3 gives -5.
  const long long product = static_cast<long long>(length) * dpi;
  return static_cast<int>((product >= 0 ? product + baseDpi / 2 : product - baseDpi / 2) / baseDpi);
}

box::box(axis direction, margins around, int spacing, id self)
    : direction_(direction), around_(around), spacing_(spacing), self_(self) {}

box& box::add(id owner, size preferred, int stretch) {
  items_.push_back({owner, nullptr, preferred, stretch, false});
  return *this;
}

box& box::add(box inner, int stretch) {
  items_.push_back({0, std::make_shared<const box>(std::move(inner)), {}, stretch, false});
  return *this;
}

box& box::addStretch(int factor) {
  items_.push_back({0, nullptr, {}, factor, true});
  return *this;
}

int box::along(size s) const {
  return direction_ == axis::vertical ? s.height : s.width;
}

int box::across(size s) const {
  return direction_ == axis::vertical ? s.width : s.height;
}

size box::itemSize(const item& it, int dpi) const {
  return it.inner ? it.inner->preferred(dpi) : it.preferred;
}

size box::preferred(int dpi) const {
  int length = 0;
  int breadth = 0;
  int shown = 0;
  for (const item& it : items_) {
    const size s = itemSize(it, dpi);
    length += along(s);
    breadth = std::max(breadth, across(s));
    // Spacers are left out of the count, so two controls with a stretch between them still have a
    // single gap.
    if (!it.spacer) ++shown;
  }
  if (shown > 1) length += scaled(spacing_, dpi) * (shown - 1);
  const int horizontal = scaled(around_.left, dpi) + scaled(around_.right, dpi);
  const int vertical = scaled(around_.top, dpi) + scaled(around_.bottom, dpi);
  if (direction_ == axis::vertical) return {breadth + horizontal, length + vertical};
  return {length + horizontal, breadth + vertical};
}

std::vector<placement> box::place(rect area, int dpi) const {
  std::vector<placement> out;
  placeInto(area, dpi, out);
  return out;
}

void box::placeInto(rect area, int dpi, std::vector<placement>& out) const {
  // The box reports itself before its contents, with its margins included.
  if (self_ != 0) out.push_back({self_, area});
  const int left = scaled(around_.left, dpi);
  const int top = scaled(around_.top, dpi);
  const rect inside{area.x + left, area.y + top,
                    std::max(0, area.width - left - scaled(around_.right, dpi)),
                    std::max(0, area.height - top - scaled(around_.bottom, dpi))};
  const bool vertical = direction_ == axis::vertical;
  const int room = vertical ? inside.height : inside.width;
  const int breadth = vertical ? inside.width : inside.height;
  const int gap = scaled(spacing_, dpi);

  const int outside =
      vertical ? top + scaled(around_.bottom, dpi) : left + scaled(around_.right, dpi);
  // The preferred length includes the margins while room does not, so they are taken off first.
  // With a height of 300, margins of 10 and items of 200 in all, that is 280 - (220 - 20) = 80.
  // Too little room gives 0, not a negative share.
  int free = std::max(0, room - (along(preferred(dpi)) - outside));
  int factors = 0;
  for (const item& it : items_) factors += std::max(0, it.stretch);

  int position = vertical ? inside.y : inside.x;
  bool first = true;
  for (const item& it : items_) {
    const size s = itemSize(it, dpi);
    int length = along(s);
    if (it.stretch > 0 && factors > 0) {
      // The last stretch takes what rounding left over.
      const int share = free * it.stretch / factors;
      length += share;
      // Both the share and its factor leave the pool, so 100 pixels over three factors of 1 become
      // 33, 33 and 34.
      free -= share;
      factors -= it.stretch;
    }
    if (!it.spacer && !first) position += gap;
    if (!it.spacer) first = false;
    // Only a control in a row keeps its own height: 24 in a row of 40 is set 8 down. A nested box
    // fills the breadth, so that its own stretches and background reach the edges.
    const int own = it.inner || vertical ? breadth : std::min(across(s), breadth);
    const int offset = (breadth - own) / 2;
    const rect where = vertical ? rect{inside.x, position, breadth, length}
                                : rect{position, inside.y + offset, length, own};
    if (it.inner) {
      it.inner->placeInto(where, dpi, out);
    } else if (!it.spacer && it.owner != 0) {
      out.push_back({it.owner, where});
    }
    position += length;
  }
}

}  // namespace sail::layout
