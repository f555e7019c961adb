/*
 * Checks the bounds record with plain numbers: the size and centre derived from four edges, the
 * debug rectangle built for an anchor, and the printed text, which is read back from a test app's
 * log.
 */
#include "game/lib/bounds.h"

#include <gtest/gtest.h>

#include "tests/game/test_app.h"

namespace {

TEST(Bounds, RecordCarriesSizeAndCentre) {
  const game::bounds b(10, -20, 110, 60);
  EXPECT_EQ(b.width, 100);
  EXPECT_EQ(b.height, 80);
  EXPECT_EQ(b.cx, 60);
  EXPECT_EQ(b.cy, 20);
}

TEST(Bounds, DebugRectCoversTheRecordFromTheAnchorItNames) {
  const game::bounds b(10, -20, 110, 60);
  // An anchor of 0 places the rectangle by its minimum corner, 0.5 by its centre: (10 + 110) / 2 =
  // 60 and (-20 + 60) / 2 = 20. 0.8 is made with 0.5, while 0.25 and -1 give no rectangle, so
  // their zeros are not compared.
  struct Case {
    double anchor;
    bool made;
    double anchor_used, x, y;
  } cases[] = {
      {0, true, 0, 10, -20},  {0.5, true, 0.5, 60, 20}, {0.8, true, 0.5, 60, 20},
      {0.25, false, 0, 0, 0}, {-1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchor);
    const auto rect = b.debug_rect(c.anchor);
    ASSERT_EQ(rect != nullptr, c.made);
    if (!rect) continue;
    EXPECT_EQ(rect->width(), 100);
    EXPECT_EQ(rect->height(), 80);
    EXPECT_EQ(rect->anchor_x, c.anchor_used);
    EXPECT_EQ(rect->anchor_y, c.anchor_used);
    EXPECT_EQ(rect->x, c.x);
    EXPECT_EQ(rect->y, c.y);
    const platform::Bounds covered = rect->content_bounds();
    EXPECT_DOUBLE_EQ(covered.minx, b.minx);
    EXPECT_DOUBLE_EQ(covered.miny, b.miny);
    EXPECT_DOUBLE_EQ(covered.maxx, b.maxx);
    EXPECT_DOUBLE_EQ(covered.maxy, b.maxy);
  }
}

TEST(Bounds, PrintValuesNamesEveryField) {
  game::testing::test_app fixture;
  game::bounds(0, 0.5, 200, 100).print_values();
  EXPECT_EQ(fixture.take_log(),
            "Minx: 0\nMiny: 0.5\nMaxx: 200\nMaxy: 100\nWidth: 200\nHeight: 99.5\n"
            "Center x: 100\nCenter y: 50.25\n");
}

}  // namespace
