/*
 * Runs two shared scene effects on a test app's clock: a plane crossing the sky and a figure
 * rocking from side to side. The tests start an effect, move the clock to chosen moments and
 * compare the object's position or rotation with the value due then. At the end they cancel the
 * transitions, by tag or by handle, and advance once more to show that the object stays where it
 * stopped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/lib/effects.h"
#include "game/lib/helper_library.h"
#include "game/scenes/shared.h"
#include "platform/transition.h"
#include "tests/game/effects_test_app.h"

namespace game {
namespace {

using testing::effects_app;

class SharedSceneEffectsTest : public ::testing::Test {
 protected:
  SharedSceneEffectsTest() { helper_library::instance().preload_json("home"); }

  effects_app fixture;
  // Bound to the app that fixture holds, so fixture has to stay declared above it.
  platform::App& app = *fixture.app;
};

TEST_F(SharedSceneEffectsTest, PlaneFirstCrossesFrom125ToMinus100ThenOnNewHeightsEachPass) {
  auto plane = shared::instance().show_flying_plane();
  ASSERT_TRUE(plane);
  app.stage().insert(plane);
  const double start_x = app.metrics().content_width + 100;
  EXPECT_EQ(plane->x_scale, -1);
  EXPECT_EQ(plane->x, start_x);
  EXPECT_EQ(plane->y, 125);
  fixture.advance_to(shared::plane_time_ms);
  EXPECT_EQ(plane->x, -400);
  EXPECT_EQ(plane->y, -100);

  // Heights of each later pass from samples a quarter and three quarters through it.
  constexpr double t = shared::plane_time_ms;
  for (int pass = 1; pass <= 5; ++pass) {
    SCOPED_TRACE(pass);
    fixture.advance_to(pass * t + t / 4);
    const double quarter = plane->y;
    EXPECT_NEAR(plane->x, start_x + (-400 - start_x) / 4, 1e-6);
    fixture.advance_to(pass * t + 3 * t / 4);
    // The height changes evenly, so the two samples lie half the whole change apart. With 95 at a
    // quarter and 45 at three quarters, span is -100, start is 95 + 25 = 120 and end is 20.
    const double span = 2 * (plane->y - quarter);
    const double start = quarter - span / 4, end = start + span;
    EXPECT_NEAR(start, std::round(start), 1e-6);
    EXPECT_NEAR(end, std::round(end), 1e-6);
    EXPECT_GE(start, 100 - 1e-6);
    EXPECT_LE(start, 150 + 1e-6);
    EXPECT_GE(end, -1e-6);
    EXPECT_LE(end, 40 + 1e-6);
  }
  platform::cancel_transitions_tagged(shared::plane_tag);
  const double stopped = plane->x;
  app.advance(100);
  EXPECT_EQ(plane->x, stopped);
}

TEST_F(SharedSceneEffectsTest, RockingSwingsEachWayAndStartedTwiceStillRocksOnce) {
  auto figure =
      std::make_shared<layout_image>(platform::Folder::resource, "images/home/plane.png", 20, 20);
  figure->file_name = "model_jessie.png";
  app.stage().insert(figure);
  auto& transitions = app.service<platform::TransitionService>().set();
  // Counted before the rocking starts, so that transitions already running do not matter.
  const std::size_t others = transitions.size();

  auto first = shared::instance().skateboarder_rotation_effect(figure, 1000, 0.5);
  app.advance(100);
  auto second = shared::instance().skateboarder_rotation_effect(figure, 1000, 0.5);
  app.step();
  EXPECT_EQ(transitions.size(), others + 1);
  // The second call, made at 100 ms, sets the rhythm: 0.5 is due at 1100 and -0.5 at 2100.
  fixture.advance_to(1100);
  EXPECT_DOUBLE_EQ(figure->rotation, 0.5);
  fixture.advance_to(2100);
  EXPECT_DOUBLE_EQ(figure->rotation, -0.5);
  EXPECT_EQ(transitions.size(), others + 1);
  fixture.advance_to(3100);
  EXPECT_DOUBLE_EQ(figure->rotation, 0.5);

  // The swings are tagged by the figure's file name.
  fixture.advance_to(3350);
  platform::cancel_transitions_tagged("float_down_model_jessie.png");
  const double held = figure->rotation;
  EXPECT_LT(held, 0.5);
  app.advance(1500);
  EXPECT_EQ(figure->rotation, held);

  shared::instance().skateboarder_rotation_effect(figure, 1000, 0.5);
  fixture.advance_to(app.now_ms() + 300);
  // The handle from the earlier call also stops the swings that the later call began.
  second->cancel_transition();
  const double stopped = figure->rotation;
  app.advance(1500);
  EXPECT_EQ(figure->rotation, stopped);
}

}  // namespace
}  // namespace game
