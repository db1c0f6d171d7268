// The window's box layout without a window: margins, spacing, stretches, rows and DPI scaling.
#include "app/win32/box_layout.h"

#include <gtest/gtest.h>

namespace sail::layout {
namespace {

using placements = std::vector<placement>;

// A length is multiplied by dpi / 96, halves rounding up: 13 at 120 gives 16.25, so 16; 7 at 144
// gives 10.5, so 11.
TEST(boxLayout, ScalesLengthsToTheDpiRoundingToTheNearestPixel) {
  const struct {
    int length, dpi, pixels;
  } cases[] = {{18, 96, 18}, {18, 144, 27}, {13, 120, 16}, {7, 144, 11}, {1, 192, 2}, {0, 144, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(scaled(c.length, c.dpi), c.pixels) << c.length << "@" << c.dpi;
}

// The cases share one shape: a box is built, placed into 200 x 100 at (10, 20), and every
// rectangle it reports is compared.
struct layoutCase {
  const char* name;
  box shape;
  int dpi;
  placements expected;
};

// With a nonzero self the box reports its own rectangle ahead of its items, as id 9 does below;
// with 0 only the items appear.
box column(margins m, int spacing, id self = 0) {
  return {axis::vertical, m, spacing, self};
}

box row(int spacing) {
  return {axis::horizontal, margins{0, 0, 0, 0}, spacing};
}

TEST(boxLayout, PlacesItemsWithMarginsSpacingAndStretches) {
  // Margins run left, top, right, bottom. In the first case item 1 starts at 10 + 4, 20 + 3 and is
  // 200 - 4 - 6 = 190 wide; item 2 follows at 23 + 10 + 2 = 35. In the third, 200 - 20 = 180
  // pixels are free and split 1 to 2, so the widths are 10 + 60 and 10 + 120.
  const layoutCase cases[] = {
      {"a column gives every item the inner width, spacing between neighbours",
       column({4, 3, 6, 5}, 2, 9).add(1, {50, 10}).add(2, {80, 12}),
       96,
       {{9, {10, 20, 200, 100}}, {1, {14, 23, 190, 10}}, {2, {14, 35, 190, 12}}}},
      {"a stretch takes the free length and adds no spacing",
       column({0, 0, 0, 0}, 5).add(1, {0, 10}).addStretch().add(2, {0, 10}),
       96,
       {{1, {10, 20, 200, 10}}, {2, {10, 110, 200, 10}}}},
      {"stretches share the free length by factor, the last one takes the remainder",
       row(0).add(1, {10, 8}, 1).add(2, {10, 8}, 2),
       96,
       {{1, {10, 66, 70, 8}}, {2, {80, 66, 130, 8}}}},
      {"a row centres each item in its height",
       column({0, 0, 0, 0}, 0).add(row(6).add(1, {30, 20}).addStretch().add(2, {40, 10})),
       96,
       {{1, {10, 20, 30, 20}}, {2, {170, 25, 40, 10}}}},
      {"margins and spacing scale with the dpi, measured sizes do not",
       column({4, 4, 4, 4}, 2).add(1, {0, 10}).add(2, {0, 10}),
       144,
       {{1, {16, 26, 188, 10}}, {2, {16, 39, 188, 10}}}},
      {"without room nothing shrinks and later items fall outside",
       column({0, 0, 0, 0}, 0).add(1, {0, 80}).add(2, {0, 80}).addStretch(),
       96,
       {{1, {10, 20, 200, 80}}, {2, {10, 100, 200, 80}}}},
  };
  for (const layoutCase& c : cases) {
    EXPECT_EQ(c.shape.place({10, 20, 200, 100}, c.dpi), c.expected) << c.name;
  }
}

TEST(boxLayout, PreferredSizeAddsMarginsAndSpacingToTheItems) {
  box inner = row(6).add(1, {30, 20}).addStretch().add(2, {40, 28});
  const box outer = column({18, 18, 18, 14}, 12).add(std::move(inner)).add(3, {100, 19});
  // The inner row is 30 + 6 + 40 = 76 wide, so item 3 with 100 decides the width; the row's height
  // is its tallest item, 28. At 192 dpi margins and spacing double while the item sizes stay.
  EXPECT_EQ(outer.preferred(96), (size{100 + 36, 28 + 12 + 19 + 32}));
  EXPECT_EQ(outer.preferred(192), (size{100 + 72, 28 + 24 + 19 + 64}));
  EXPECT_EQ(row(6).add(1, {30, 20}).add(2, {40, 28}).preferred(96), (size{76, 28}));
}

}  // namespace
}  // namespace sail::layout
