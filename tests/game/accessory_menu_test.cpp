/*
 * Drives the accessory side menu through a test app: opening, closing and swapping series, laying
 * out their items, and dragging and flinging the list. A typical test opens a series, injects
 * touches through the platform input, advances the app's time and reads positions back. The menu
 * is a singleton, so the fixture draws a new panel for every test. Finger distances are written as
 * the list distance times 3.9.
 */
#include "game/objects/accessory_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "game/lib/helper_library.h"
#include "platform/capture.h"
#include "tests/game/effects_test_app.h"

namespace game {
namespace {

using Phase = platform::TouchEvent::Phase;
using testing::effects_app;

class AccessoryMenuTest : public ::testing::Test {
 protected:
  AccessoryMenuTest() {
    helper_library::instance().preload_json("makeup");
    helper_library::instance().preload_json("misc");
    panel = menu.draw_side_menu({.items_x_adj_perc = 0.7});
    fixture.app->stage().insert(panel);
  }

  // Runs the slide to its end, so later touches and positions meet a panel at rest. A failed
  // ASSERT leaves only this helper, not the calling test.
  void open_with(const std::string& series) {
    ASSERT_TRUE(menu.open_close_menu(series));
    load(series);
    fixture.app->advance(accessory_menu::slide_time_ms);
  }
  void load(const std::string& series) {
    // Records which items report a tap, as plain pointers that do not keep them alive.
    menu.load_accessories(
        "makeup", series, [this](accessory_item& item) { tapped.push_back(&item); }, true);
  }
  // Looked up on every call, because switching series replaces the list object.
  accessory_items& items() { return *menu.frame_group->items(); }
  platform::Bounds frame() { return menu.frame_group->accessory_menu_frame->content_bounds(); }
  platform::Bounds list() { return items().content_bounds(); }
  // Finger movements over the list at x 350; each step of -3.9 n moves it up by n.
  void touch(Phase phase, double y) { input.inject_touch(phase, 0, 350, y); }

  // Declared before `input`, whose initialiser already needs the app.
  effects_app fixture;
  platform::Input& input = fixture.app->service<platform::Input>();
  accessory_menu& menu = accessory_menu::instance();
  std::shared_ptr<accessory_panel> panel;
  std::vector<accessory_item*> tapped;
};

TEST_F(AccessoryMenuTest, PanelStartsClosingAndCategoryTapsOpenCloseOrSwap) {
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->menu_state, "closed");
  // Out of view means shifted by the panel's width and 20 more.
  const double out_x = panel->width() + 20;
  fixture.app->advance(350);
  EXPECT_EQ(panel->x, out_x);

  // The return value tells whether the panel ends up open, so a swap gives true and closing gives
  // false.
  EXPECT_TRUE(menu.open_close_menu("hair"));
  EXPECT_EQ(panel->menu_state, "open");
  fixture.app->advance(350);
  EXPECT_EQ(panel->x, panel->original_x);

  // Another series while open: reload in place, no slide.
  EXPECT_TRUE(menu.open_close_menu("tops"));
  EXPECT_EQ(menu.cur_accessory_name, "tops");
  fixture.app->advance(350);
  EXPECT_EQ(panel->x, panel->original_x);
  EXPECT_EQ(panel->menu_state, "open");

  // The same series again closes it.
  EXPECT_FALSE(menu.open_close_menu("tops"));
  EXPECT_EQ(panel->menu_state, "closed");
  fixture.app->advance(350);
  EXPECT_EQ(panel->x, panel->original_x + panel->width() + 20);
}

TEST_F(AccessoryMenuTest, SeriesSpreadsEvenlyWhenItFitsAndByItemHeightWhenNot) {
  // The stop item lies 10 below where the next step would fall. For "tops" the eighth item is at
  // -90 + 7 * 140 = 890 and the stop item at 890 + 140 + 10 = 1040.
  struct Case {
    const char* series;
    std::vector<double> ys;  // items, then the stop item
  } cases[] = {
      // 80 + 100 + 60 + 3 * 40 + 60 <= 520: steps of (520 - 60) / 3 whatever each height.
      {"hair", {-90, -90 + 460.0 / 3, -90 + 920.0 / 3, -90 + 460 + 10}},
      // Eight of 100 do not fit: each step is the item's height and 40.
      {"tops", {-90, 50, 190, 330, 470, 610, 750, 890, 1040}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.series);
    load(c.series);
    ASSERT_EQ(items().num_children(), c.ys.size());
    for (std::size_t i = 0; i < c.ys.size(); ++i) {
      auto* item = dynamic_cast<accessory_item*>(items().children()[i].get());
      ASSERT_TRUE(item);
      EXPECT_NEAR(item->y, c.ys[i], 1e-9) << i;
      const bool stop = i + 1 == c.ys.size();
      EXPECT_EQ(item->x, stop ? 0 : -10);
      EXPECT_EQ(item->is_stop_item, stop);
      EXPECT_EQ(item->accessory_number, stop ? 0 : static_cast<int>(i) + 1);
      EXPECT_EQ(item->accessory_name, c.series);
    }
  }
  EXPECT_EQ(accessory_menu::get_series_count("makeup", "hair"), 3);
  // 80 + 100 + 60: the heights alone, without gaps or the stop item.
  EXPECT_EQ(accessory_menu::get_series_total_height("makeup", "hair"), 240);
  EXPECT_EQ(accessory_menu::get_accessory_max_height("makeup", "tops"), 100);
  EXPECT_EQ(accessory_menu::get_series_count("makeup", "gloves"), 0);
}

TEST_F(AccessoryMenuTest, ATapThatNeverMovesReachesTheItemAndLeavesTheListStill) {
  open_with("hair");
  const auto& first = items().children()[0];
  const platform::Bounds box = first->content_bounds();
  const double list_y = items().y;
  fixture.tap((box.minx + box.maxx) / 2, (box.miny + box.maxy) / 2);
  ASSERT_EQ(tapped.size(), 1u);
  EXPECT_EQ(tapped[0], first.get());
  EXPECT_EQ(items().y, list_y);
  fixture.app->advance(100);
  EXPECT_EQ(items().y, list_y);
}

TEST_F(AccessoryMenuTest, DraggingPastTheEndSpringsBackToFiftyFiveInside) {
  open_with("tops");
  const double line = frame().maxy - 35;
  constexpr double step = 50;
  double y = 500;
  touch(Phase::began, y);
  // Each 195 of finger travel moves the list by 50. Its end had not yet passed the line before a
  // move, so one move can overshoot by at most 50.
  while (list().maxy >= line) {
    y -= step * 3.9;
    touch(Phase::moved, y);
    EXPECT_GE(list().maxy, line - step - 1e-9);
  }
  // The next move that way settles it.
  touch(Phase::moved, y - step * 3.9);
  fixture.app->advance(200);
  EXPECT_NEAR(list().maxy, frame().maxy - 55, 1e-9);

  // Released there, the glide's first tick springs back again and the glide ends.
  touch(Phase::ended, y - step * 3.9);
  fixture.app->advance(250);
  EXPECT_FALSE(items().is_moving);
  EXPECT_NEAR(list().maxy, frame().maxy - 55, 1e-9);

  // The top end likewise, dragging down.
  touch(Phase::began, 300);
  // The first pass touches at 300 itself, without travel. y has already grown by a step when the
  // loop ends, so the move after it goes one step further.
  for (y = 300; list().miny <= frame().miny + 35; y += step * 3.9) touch(Phase::moved, y);
  touch(Phase::moved, y);
  touch(Phase::ended, y);
  fixture.app->advance(250);
  EXPECT_NEAR(list().miny, frame().miny + 55, 1e-9);
}

TEST_F(AccessoryMenuTest, FlingGlidesAtTheFastestStrokeAndDecays) {
  open_with("tops");
  touch(Phase::began, 500);
  touch(Phase::moved, 500);             // the first move only marks where the drag is
  touch(Phase::moved, 500 - 20 * 3.9);  // fast
  // Three strokes of 2 follow the one of 20, leaving the finger 26 list units up; max_speed must
  // keep the 20, not the last 2.
  for (int i = 1; i <= 3; ++i) touch(Phase::moved, 500 - 20 * 3.9 - i * 2 * 3.9);  // slow
  EXPECT_DOUBLE_EQ(*items().max_speed, 20);
  touch(Phase::ended, 500 - 26 * 3.9);
  EXPECT_TRUE(items().is_moving);

  double before = items().y;
  fixture.app->step();
  // A tick moves the list by speed / 3.9: 20 / 3.9 is about 5.128, and the next tick, slower by 20
  // / 350, gives about 5.114.
  EXPECT_NEAR(before - items().y, 20 / 3.9, 1e-9);
  before = items().y;
  fixture.app->step();
  EXPECT_NEAR(before - items().y, (20 - 20.0 / 350) / 3.9, 1e-9);

  // After its 350 ticks the glide is over.
  fixture.app->advance(350 * 1000.0 / 60);
  EXPECT_FALSE(items().is_moving);
  EXPECT_FALSE(items().max_speed);
  before = items().y;
  fixture.app->advance(100);
  EXPECT_EQ(items().y, before);
}

TEST_F(AccessoryMenuTest, ANewDragOrASeriesSwitchStopsTheGlide) {
  open_with("tops");
  const auto fling = [&] {
    touch(Phase::began, 500);
    touch(Phase::moved, 500);
    touch(Phase::moved, 500 - 20 * 3.9);
    touch(Phase::ended, 500 - 20 * 3.9);
    // 50 ms is a small part of a glide of 350 ticks, so it must still be running.
    fixture.app->advance(50);
    ASSERT_TRUE(items().is_moving);
  };

  fling();
  // Touching and moving without travel is enough to stop the glide, and the list stays where it
  // was held.
  touch(Phase::began, 400);
  touch(Phase::moved, 400);
  EXPECT_FALSE(items().is_moving);
  EXPECT_FALSE(items().moving_timer.active());
  const double held = items().y;
  fixture.app->advance(100);
  EXPECT_EQ(items().y, held);
  touch(Phase::ended, 400);

  fling();
  // Holding the old list keeps it alive after the swap, so its y can show that nothing moves it
  // any more.
  std::shared_ptr<accessory_items> old = menu.frame_group->items();
  EXPECT_TRUE(menu.open_close_menu("hair"));
  load("hair");
  EXPECT_TRUE(old->is_removed());
  const double old_y = old->y;
  fixture.app->advance(200);
  EXPECT_EQ(old->y, old_y);
  EXPECT_NE(&items(), old.get());
  EXPECT_FALSE(items().is_moving);
}

TEST_F(AccessoryMenuTest, OpenPanelShowsTheListInsideItsMaskedWindow) {
  open_with("tops");
  // The third item straddles the window's lower edge, 10 up from the frame's and a little in.
  items().y = 600 - menu.frame_group->y - items().children()[2]->y;
  std::optional<platform::Capture> shot = platform::capture_screen(*fixture.app);
  ASSERT_TRUE(shot);
  shot->save_png(std::filesystem::path(SALON_TEST_OUTPUT) / "accessory_menu_test_panel.png");
  // Two points in the same column: at 570 the item shows, at 600 the mask has cut it off.
  const platform::Color inside = fixture.pixel(*shot, 356, 570);
  EXPECT_NEAR(inside.g, 145 / 255.0, 0.02);
  EXPECT_NEAR(inside.b, 120 / 255.0, 0.02);
  const platform::Color clipped = fixture.pixel(*shot, 356, 600);
  EXPECT_NEAR(clipped.g, 230 / 255.0, 0.02);  // the frame's own colour
  EXPECT_NEAR(clipped.b, 240 / 255.0, 0.02);
}

}  // namespace
}  // namespace game
