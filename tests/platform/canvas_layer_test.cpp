/*
 * Checks how a Canvas gathers drawings over several frames. Objects are queued, an append request
 * has the next frame draw them on top of what is there, and they then count as retained. A refresh
 * request wipes the picture and draws the retained objects anew. Nothing changes until
 * `app->step()` runs, so the tests request, step and then read pixels. The blue backdrop shows
 * wherever the canvas has no paint.
 */
#include <gtest/gtest.h>

#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;

// A 40 x 40 canvas centred on a 50 x 50 content area at scale 2, over a blue backdrop.
struct CanvasTest : ::testing::Test {
  // The canvas is held here as well as by the stage, so tests can inspect its queue and its
  // retained list after a frame.
  std::unique_ptr<App> app = make_app();
  std::shared_ptr<Canvas> canvas = std::make_shared<Canvas>(40, 40);

  void SetUp() override {
    auto backdrop = std::make_shared<Rect>(50, 50);
    backdrop->fill = blue;
    backdrop->x = backdrop->y = 25;
    app->stage().insert(backdrop);
    canvas->x = canvas->y = 25;
    app->stage().insert(canvas);
  }
  // A square stamp at (x, y) from the canvas centre.
  static std::shared_ptr<Rect> stamp(double x, double y, Color fill, double size = 8) {
    auto r = std::make_shared<Rect>(size, size);
    r->fill = fill;
    r->x = x;
    r->y = y;
    return r;
  }
  // Takes a new screenshot on every call and counts from the canvas centre, which lies at content
  // point (25, 25).
  Color at(double x, double y) { return pixel_at_content(screen(*app), *app, 25 + x, 25 + y); }
};

TEST_F(CanvasTest, AppendKeepsEarlierStampsAndRetainsOnce) {
  auto brush = stamp(-10, 0, red);
  canvas->queue(brush);
  canvas->request_append();
  app->step();
  brush->x = 10;  // the same object stamped again elsewhere
  canvas->queue(brush);
  canvas->request_append();
  app->step();
  EXPECT_TRUE(near_colour(at(-10, 0), red));
  EXPECT_TRUE(near_colour(at(10, 0), red));
  // Between the stamps, which cover -14 to -6 and 6 to 14, nothing was painted.
  EXPECT_TRUE(near_colour(at(0, 0), blue));
  // Two stamps of one object leave two marks in the picture but a single retained entry.
  EXPECT_EQ(canvas->retained().size(), 1u);
  EXPECT_TRUE(canvas->queued().empty());
  // The drawn queue keeps its room, so the next stamp allocates nothing.
  EXPECT_GE(canvas->queued().capacity(), 1u);
}

TEST_F(CanvasTest, QueuedObjectsWaitForAnAppend) {
  auto brush = stamp(0, 0, red);
  canvas->queue(brush);
  // A frame without a request leaves the queue waiting.
  app->step();
  EXPECT_TRUE(near_colour(at(0, 0), blue));
  canvas->request_append();
  app->step();
  EXPECT_TRUE(near_colour(at(0, 0), red));
}

TEST_F(CanvasTest, RefreshClearsThenRedrawsRetainedInOrder) {
  // Size 12 makes the first cover -6 to 6 and the second -2 to 10, so they overlap and the order
  // shows.
  auto first = stamp(0, 0, red, 12);
  auto second = stamp(4, 0, green, 12);
  canvas->queue(first);
  canvas->queue(second);
  canvas->request_append();
  app->step();
  // The first now covers -18 to -6. At -7 only it can give red, and at -2 only the second can give
  // green.
  first->x = -12;  // where it is now counts at a refresh, the old stamp goes
  canvas->request_refresh();
  app->step();
  EXPECT_TRUE(near_colour(at(-12, 0), red));
  EXPECT_TRUE(near_colour(at(8, 0), green));
  EXPECT_TRUE(near_colour(at(-2, 0), green));  // second still over where first was
  EXPECT_TRUE(near_colour(at(-7, 0), red));    // first's new place only
  EXPECT_TRUE(near_colour(at(15, 15), blue));

  // An already retained object queued again moves to the end of the order.
  canvas->queue(first);
  // Moved after being queued, yet drawn at 4: the position is read when the frame draws, not when
  // the object is queued.
  first->x = 4;
  canvas->request_append();
  app->step();
  ASSERT_EQ(canvas->retained().size(), 2u);
  EXPECT_EQ(canvas->retained().back(), first);
  canvas->request_refresh();
  app->step();
  // Red here means the first is drawn last now; in the old order the second would cover it.
  EXPECT_TRUE(near_colour(at(4, 0), red));
}

TEST_F(CanvasTest, RefreshComesBeforeAppendInOneFrame) {
  auto old_stamp = stamp(-10, 0, red);
  canvas->queue(old_stamp);
  canvas->request_append();
  app->step();
  // Takes the object off the retained list, but its paint stays in the picture until a refresh.
  canvas->remove(old_stamp.get());
  auto fresh = stamp(10, 0, green);
  canvas->queue(fresh);
  canvas->request_append();
  // Asked for after the append, yet carried out before it, so the fresh stamp is not lost to the
  // wipe.
  canvas->request_refresh();
  app->step();
  EXPECT_TRUE(near_colour(at(-10, 0), blue));
  EXPECT_TRUE(near_colour(at(10, 0), green));
}

TEST_F(CanvasTest, RemovedBeforeTheFrameIsNeverDrawn) {
  auto removed_by_canvas = stamp(-10, 0, red);
  auto removed_itself = stamp(10, 0, red);
  canvas->queue(removed_by_canvas);
  canvas->queue(removed_itself);
  canvas->request_append();
  // Leaving through the canvas and leaving through the object itself both have to take it out of
  // the queue.
  EXPECT_TRUE(canvas->remove(removed_by_canvas.get()));
  removed_itself->remove_self();
  app->step();
  EXPECT_TRUE(near_colour(at(-10, 0), blue));
  EXPECT_TRUE(near_colour(at(10, 0), blue));
  EXPECT_TRUE(canvas->retained().empty());
  EXPECT_TRUE(removed_itself->is_removed());
}

TEST_F(CanvasTest, HiddenObjectDrawsNothingAlsoInARefresh) {
  auto hidden = stamp(0, 0, red);
  hidden->visible = false;
  // Retained without being queued, so only a refresh can draw it.
  canvas->retain(hidden);
  canvas->request_refresh();
  app->step();
  EXPECT_TRUE(near_colour(at(0, 0), blue));
  hidden->visible = true;
  canvas->request_refresh();
  app->step();
  EXPECT_TRUE(near_colour(at(0, 0), red));
}

TEST_F(CanvasTest, ClearBlendErasesToWhatLiesBehind) {
  // Covers the whole 40 x 40 canvas, so any blue inside must come from the eraser.
  auto paint = stamp(0, 0, red, 40);
  auto eraser = std::make_shared<Circle>(5);
  eraser->blend_mode = BlendMode::clear;
  canvas->queue(paint);
  canvas->queue(eraser);
  canvas->request_append();
  app->step();
  // The erased spot shows the backdrop, not black: the canvas becomes transparent there. The point
  // (12, 12) is about 17 from the centre, well outside the radius of 5.
  EXPECT_TRUE(near_colour(at(0, 0), blue));
  EXPECT_TRUE(near_colour(at(12, 12), red));
}

TEST_F(CanvasTest, DiscardedQueueIsNotDrawnAndRetainedStay) {
  auto kept = stamp(-10, 0, red);
  auto dropped = stamp(10, 0, red);
  canvas->retain(kept);
  // Both queued and retained, so dropping the queue must not count as removing it; the other
  // object was only queued and is removed.
  canvas->queue(kept);
  canvas->queue(dropped);
  canvas->discard_queue();
  EXPECT_GE(canvas->queued().capacity(), 2u);
  canvas->request_append();
  app->step();
  EXPECT_TRUE(near_colour(at(10, 0), blue));
  EXPECT_TRUE(dropped->is_removed());
  EXPECT_FALSE(kept->is_removed());
  EXPECT_EQ(canvas->retained().size(), 1u);
}

TEST_F(CanvasTest, HeadlessFramesNobodyLooksAtStillCarryOutAppends) {
  auto brush = stamp(-15, 0, red, 4);
  for (int i = 0; i < 4; ++i) {
    // Stamps land at -15, -5, 5 and 15. At size 4 they do not touch, so a skipped frame would
    // leave a visible gap.
    brush->x = -15 + 10 * i;
    canvas->queue(brush);
    canvas->request_append();
    app->step();  // composes nothing: no screenshot is due
  }
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(near_colour(at(-15 + 10 * i, 0), red)) << i;
}

TEST_F(CanvasTest, PictureIsAtDevicePixelsAndTheCanvasMovesAndFadesLikeAnyObject) {
  auto dots = std::make_shared<Group>();
  for (int i = 0; i < 2; ++i) {
    auto dot = std::make_shared<Rect>(0.5, 0.5);  // one device pixel
    dot->fill = i ? green : red;
    // Anchored at the top left, so each dot starts exactly on a pixel edge; a centred one would
    // straddle two pixels.
    dot->anchor_x = dot->anchor_y = 0;
    dot->x = i * 0.5;
    dots->insert(dot);
  }
  canvas->queue(dots);
  canvas->request_append();
  app->step();
  Capture shot = screen(*app);
  // The canvas centre at content 25 is device pixel 50 at scale 2. Two clean neighbours show that
  // the picture is not kept at a coarser size and stretched.
  EXPECT_TRUE(near_colour(shot.pixel(50, 50), red));
  EXPECT_TRUE(near_colour(shot.pixel(51, 50), green));

  canvas->x = 15;
  canvas->alpha = 0.5;
  shot = screen(*app);
  // The red dot now starts at content 15. Half of it over blue gives half red and half blue.
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 15.25, 25.25), {0.5f, 0, 0.5f, 1}));
}

}  // namespace
}  // namespace platform
