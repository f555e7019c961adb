#include "platform/scroll_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/input.h"
#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;
using Phase = TouchEvent::Phase;

// A 100 x 200 window at (50..150, 50..250) over ten rows of 50, each a tappable button.
struct ScrollViewTest : ::testing::Test {
  std::unique_ptr<App> app = make_app(200, 300, 200, 300);
  Input& input = app->service<Input>();
  std::shared_ptr<ScrollView> view = std::make_shared<ScrollView>(100, 200);
  std::vector<int> tapped;
  int behind_taps = 0;

  void SetUp() override {
    auto behind = std::make_shared<Rect>(200, 300);
    behind->anchor_x = behind->anchor_y = 0;
    behind->fill = black;
    behind->on_tap = [this](const TapEvent&) { return ++behind_taps, true; };
    app->stage().insert(behind);
    view->x = 100;
    view->y = 150;
    view->background = {1, 1, 1, 0};
    for (int i = 0; i < 10; ++i) {
      auto row = std::make_shared<Rect>(100, 50);
      row->anchor_x = row->anchor_y = 0;
      row->y = 50 * i;
      row->fill = i % 2 ? red : blue;
      row->on_tap = [this, i](const TapEvent&) { return tapped.push_back(i), true; };
      view->insert(row);
    }
    app->stage().insert(view);
  }

  // Presses at y1, moves to y2 over `ms` a frame at a time, and holds still for `hold_ms`
  // before letting go.
  void drag(double x, double y1, double y2, double ms, double hold_ms = 0) {
    input.inject_touch(Phase::began, 0, x, y1);
    const int frames = std::max(1, int(std::ceil(ms / (1000.0 / 60))));
    for (int i = 1; i <= frames; ++i) {
      app->step();
      input.inject_touch(Phase::moved, 0, x, y1 + (y2 - y1) * i / frames);
    }
    if (hold_ms > 0) app->advance(hold_ms);
    input.inject_touch(Phase::ended, 0, x, y2);
  }
  void tap(double x, double y) {
    input.inject_touch(Phase::began, 0, x, y);
    input.inject_touch(Phase::ended, 0, x, y);
  }
  void settle() {
    for (int i = 0; i < 600 && view->is_moving(); ++i) app->step();
    EXPECT_FALSE(view->is_moving());
  }
};

TEST_F(ScrollViewTest, DragScrollsFlingsOnAndStops) {
  EXPECT_EQ(view->content_height(), 500);
  drag(100, 200, 100, 1000, 200);  // slow, then held: no fling
  // The finger's way less the slop it had to cross first.
  EXPECT_GT(view->scroll_y(), -100 + Input::tap_slop);
  EXPECT_LT(view->scroll_y(), -100 + 2 * Input::tap_slop);
  EXPECT_FALSE(view->is_moving());

  const double before = view->scroll_y();
  drag(100, 200, 150, 100);  // a flick
  const double at_release = view->scroll_y();
  EXPECT_LT(at_release, before - 50 + 2 * Input::tap_slop);
  app->advance(100);
  const double shortly = view->scroll_y();
  EXPECT_LT(shortly, at_release - 20);
  settle();
  EXPECT_LT(view->scroll_y(), shortly);
  EXPECT_GE(view->scroll_y(), -300);
  EXPECT_TRUE(tapped.empty());
}

TEST_F(ScrollViewTest, SpringsBackPastEitherEnd) {
  struct Case {
    const char* name;
    double start, from_y, to_y, end;
  };
  for (const Case& c : {Case{"top", 0, 100, 200, 0}, Case{"bottom", -300, 200, 100, -300}}) {
    SCOPED_TRACE(c.name);
    view->scroll_to_position(c.start);
    drag(100, c.from_y, c.to_y, 500, 200);
    const double overshoot = std::abs(view->scroll_y() - c.start);
    EXPECT_GT(overshoot, (100 - 2 * Input::tap_slop) / 2) << "gives half the way";
    EXPECT_LT(overshoot, 100 / 2);
    settle();
    EXPECT_EQ(view->scroll_y(), c.end);
  }
}

TEST_F(ScrollViewTest, ShortTouchesTapTheButtonInsideAndOnlyInsideTheWindow) {
  tap(100, 60);  // row 0
  input.inject_touch(Phase::began, 0, 100, 160);
  input.inject_touch(Phase::moved, 0, 104, 166);  // within the slop
  input.inject_touch(Phase::ended, 0, 104, 166);  // row 2
  drag(100, 180, 120, 300, 100);                  // a scroll is no tap
  EXPECT_EQ(tapped, (std::vector<int>{0, 2}));

  // Row 4 lies below the window's bottom edge (250), where only the backdrop can be hit.
  view->scroll_to_position(0);
  tap(100, 270);
  EXPECT_EQ(tapped.size(), 2u);
  EXPECT_EQ(behind_taps, 1);
  view->scroll_to_position(-100);
  tap(100, 40);  // row 1 sits above the window now
  EXPECT_EQ(behind_taps, 2);
  tap(100, 60);
  EXPECT_EQ(tapped.back(), 2);
}

TEST_F(ScrollViewTest, ScrollToPositionGlidesWithinTheContent) {
  view->scroll_to_position(-1000, 300);
  app->advance(100);
  EXPECT_LT(view->scroll_y(), -100);
  EXPECT_GT(view->scroll_y(), -300);
  settle();
  EXPECT_EQ(view->scroll_y(), -300);
  view->scroll_to_position(50);
  EXPECT_EQ(view->scroll_y(), 0);

  view->set_size(100, 600);  // taller than the content: nothing to scroll
  drag(100, 200, 100, 500, 100);
  settle();
  EXPECT_EQ(view->scroll_y(), 0);
}

TEST_F(ScrollViewTest, ShowsContentOnlyInsideTheWindow) {
  view->scroll_to_position(-75);  // rows 1 (half), 2, 3, 4, 5 (half) in the window
  view->background = {0, 1, 0, 1};
  view->content().remove(view->content().children()[3].get());  // a gap shows the background
  app->step();
  const Capture shot = screen(*app);
  shot.save(fresh_folder() / "scroll_view.png");
  struct Probe {
    double x, y;
    Color expected;
  };
  for (const Probe& p : {
           Probe{100, 40, black},   // above the window: row 0 and 1 clipped away
           Probe{100, 60, red},     // row 1, its lower half
           Probe{100, 110, blue},   // row 2
           Probe{100, 160, green},  // row 3 gone: background
           Probe{100, 240, red},    // row 5, its upper half
           Probe{100, 260, black},  // below the window
           Probe{40, 150, black},   // beside it
       }) {
    SCOPED_TRACE(::testing::Message() << "y " << p.y);
    EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, p.x, p.y), p.expected));
  }
}

}  // namespace
}  // namespace platform
