/*
 * Draws small shape trees in headless apps, captures the screen and compares single pixels with
 * expected colours. A test inserts shapes into the stage, takes a capture, then reads it mostly
 * through pixel_at_content, which turns content units into device pixels. Many sample points sit
 * close to an edge, so a wrong anchor, radius or angle shows up as a wrong colour.
 */
#include <gtest/gtest.h>

#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;

TEST(RenderShapes, FillStrokeAnchorAndLetterbox) {
  // 200x100 pixels showing a 50x50 content area: scale 2, bars of 25 units left and right.
  auto app = make_app(200, 100, 50, 50);
  auto square = std::make_shared<Rect>(20, 20);
  square->fill = red;
  // Anchored at its top left corner, the square spans 5 to 25 both ways: 15 is inside, 4 and 26
  // are just outside.
  square->anchor_x = square->anchor_y = 0;
  square->x = 5;
  square->y = 5;
  auto ring = std::make_shared<Circle>(10);
  ring->fill = {0, 0, 0, 0};
  ring->stroke = green;
  ring->stroke_width = 2;
  ring->x = 37;
  ring->y = 37;
  app->stage().insert(square);
  app->stage().insert(ring);
  const Capture shot = screen(*app);
  ASSERT_EQ(shot.pixel_width(), 200);
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 15, 15), red));
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 4, 15), black));
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 26, 15), black));
  // 9.8 units from the centre, so within the stroke at radius 10.
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 37, 27.2), green));  // on the ring
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 37, 37), black));    // hollow middle
  EXPECT_TRUE(near_colour(shot.pixel(10, 50), black));                      // the bar
}

TEST(RenderShapes, RoundedCornersAndRotation) {
  auto app = make_app();
  auto rounded = std::make_shared<Rect>(40, 40, 10);
  rounded->fill = blue;
  rounded->x = rounded->y = 25;
  app->stage().insert(rounded);
  Capture shot = screen(*app);
  // The corner's circle is centred on (15, 15); (6, 6) is about 12.7 away, beyond the radius of
  // 10.
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 6, 6), black));  // cut corner
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 6, 25), blue));
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 25, 25), blue));

  auto bar = std::make_shared<Rect>(40, 4);
  bar->fill = red;
  bar->x = bar->y = 25;
  bar->rotation = 90;
  app->stage().remove_all();
  app->stage().insert(bar);
  shot = screen(*app);
  // Turned, the bar spans 23 to 27 across and 5 to 45 down; unturned it would cover (8, 25) and
  // miss (25, 8).
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 25, 8), red));
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 8, 25), black));
}

TEST(RenderShapes, AlphaMultipliesDownTheTreeAndHiddenDrawsNothing) {
  auto app = make_app();
  auto group = std::make_shared<Group>();
  group->alpha = 0.5;
  auto r = std::make_shared<Rect>(20, 20);
  r->fill = {1, 1, 1, 1};
  r->alpha = 0.5;
  r->x = r->y = 12;
  auto hidden = std::make_shared<Rect>(20, 20);
  hidden->fill = red;
  hidden->visible = false;
  hidden->x = hidden->y = 38;
  group->insert(r);
  group->insert(hidden);
  app->stage().insert(group);
  const Capture shot = screen(*app);
  // White at 0.5 * 0.5 = 0.25 over opaque black.
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 12, 12), {0.25f, 0.25f, 0.25f, 1}));
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 38, 38), black));
}

TEST(RenderShapes, ClearBlendMakesCoveredPixelsTransparent) {
  auto app = make_app();
  auto under = std::make_shared<Rect>(50, 50);
  under->fill = red;
  under->x = under->y = 25;
  auto eraser = std::make_shared<Circle>(5);
  eraser->fill = {0, 0, 1, 1};
  eraser->blend_mode = BlendMode::clear;
  eraser->x = eraser->y = 25;
  app->stage().insert(under);
  app->stage().insert(eraser);
  const Capture shot = screen(*app);
  // near_colour compares alpha too, so opaque black would fail here, as would the eraser's own
  // blue.
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 25, 25), transparent));
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 10, 10), red));
}

}  // namespace
}  // namespace platform
