/*
 * Runs the visual effects against a test app whose clock moves only when a test advances it, so
 * positions, scales and angles can be compared with exact figures. A test puts an object on the
 * stage, starts an effect, advances to a chosen moment and reads the object's fields. The
 * fixture's advance_to takes an absolute time on the app's clock, while app.advance takes a span
 * from now. Several tests end by cancelling the effect or removing its object and checking that
 * nothing moves afterwards.
 */
#include "game/lib/effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "game/lib/render.h"
#include "tests/game/effects_test_app.h"

namespace game {
namespace {

using testing::effects_app;

double degrees(double radians) {
  return radians * 180 / std::numbers::pi;
}

std::shared_ptr<layout_image> named_image(const char* file_name) {
  auto image =
      std::make_shared<layout_image>(platform::Folder::resource, "images/inspect/star.png", 40, 40);
  image->file_name = file_name;
  return image;
}

class EffectsTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, so fixture has to stay above app,
  // which refers to an object it holds.
  effects_app fixture;
  platform::App& app = *fixture.app;
  effects& fx = effects::instance();
};

TEST_F(EffectsTest, FrameSequenceDrawsOneFramePerIntervalAndFlagsTheLast) {
  struct drawn {
    double at_ms;
    int frame;
    bool is_last;
  };
  struct Case {
    bool is_endless;
    // At 50 ms a frame, 300 ms holds six turns. The single run uses four and stops; the endless
    // one wraps round and draws 4 and 3 again.
    std::vector<int> frames;  // drawn in the first 300 ms
    // The flag marks the end of a round, not the end of playing: the endless run raises it on
    // frame 1 and carries on.
    std::vector<bool> last;
  } cases[] = {
      {false, {4, 3, 2, 1}, {false, false, false, true}},
      {true, {4, 3, 2, 1, 4, 3}, {false, false, false, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.is_endless ? "endless" : "once");
    std::vector<drawn> log;
    // The second case starts with the clock already at 300 ms, so times are measured from here.
    const double start = app.now_ms();
    platform::TimerHandle timer = fx.play_frame_sequence(
        app.stage(), 50, {4, 3, 2, 1},
        [&](int frame, bool is_last) {
          log.push_back({app.now_ms() - start, frame, is_last});
        },
        c.is_endless);
    app.advance(300);
    ASSERT_EQ(log.size(), c.frames.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
      // The first frame comes one interval after the call, not at once: index 0 is due at 50 ms
      // and index 3 at 200 ms.
      EXPECT_NEAR(log[i].at_ms, 50.0 * (i + 1), 1e-6);
      EXPECT_EQ(log[i].frame, c.frames[i]);
      EXPECT_EQ(log[i].is_last, c.last[i]);
    }
    EXPECT_EQ(timer.active(), c.is_endless);
    // The endless timer is still running, and its callback holds references to log and start,
    // which end with this pass of the loop.
    timer.cancel();
  }
}

TEST_F(EffectsTest, FrameSequenceEndsWithWhatShowsIt) {
  auto picture = std::make_shared<platform::Rect>(10, 10);
  app.stage().insert(picture);
  std::vector<int> drawn;
  platform::TimerHandle timer = fx.play_frame_sequence(
      picture, 50, {1, 2, 3}, [&](int frame, bool) { drawn.push_back(frame); }, true);
  app.advance(100);
  // Frames 1 and 2 were drawn at 50 and 100 ms. The picture goes before the turn at 150 ms, which
  // ends even an endless sequence.
  picture->remove_self();
  app.advance(200);
  EXPECT_EQ(drawn, (std::vector<int>{1, 2}));
  EXPECT_FALSE(timer.active());
}

TEST_F(EffectsTest, BounceScalesOutAndBackOverItsTimeEachWay) {
  auto object = std::make_shared<platform::Rect>(10, 10);
  app.stage().insert(object);
  auto bounce = fx.scale_and_return(object, 400, 1.2, 1.3);
  fixture.advance_to(200);
  // Halfway through the 400 ms outward leg the growth is half of 0.2, so the scale is 1.1.
  EXPECT_NEAR(object->x_scale, 1.1, 1e-9);
  fixture.advance_to(400);
  EXPECT_DOUBLE_EQ(object->x_scale, 1.2);
  EXPECT_DOUBLE_EQ(object->y_scale, 1.3);
  // The return leg is already running at the moment the outward one ends, and it takes another 400
  // ms.
  EXPECT_TRUE(bounce->trans_return.active());
  fixture.advance_to(800);
  EXPECT_DOUBLE_EQ(object->x_scale, 1);
  EXPECT_DOUBLE_EQ(object->y_scale, 1);
  EXPECT_FALSE(bounce->trans_return.active());
}

TEST_F(EffectsTest, RepeatedBounceStartsAtOnceThenEveryPeriodAndTenAndEndsWithItsObject) {
  auto object = std::make_shared<platform::Rect>(10, 10);
  app.stage().insert(object);
  platform::TimerHandle timer = fx.scale_and_return_animation(object, 1000, 1.1);
  // The period covers both ways, so a period of 1000 peaks at 500 ms.
  fixture.advance_to(500);
  EXPECT_DOUBLE_EQ(object->x_scale, 1.1);
  fixture.advance_to(1000);
  EXPECT_DOUBLE_EQ(object->x_scale, 1);
  // The next bounce starts at 1010 and peaks half a period later.
  fixture.advance_to(1510);
  // The scale changes by 0.1 in 500 ms, or 0.0002 a millisecond, so this tolerance allows the peak
  // to be about 10 ms off.
  EXPECT_NEAR(object->x_scale, 1.1, 0.002);
  fixture.advance_to(2520);
  EXPECT_NEAR(object->x_scale, 1.1, 0.002);

  object->remove_self();
  // Longer than the 1010 ms between bounces, so the timer gets a turn after its object has gone.
  app.advance(1100);
  EXPECT_FALSE(timer.active());
}

TEST_F(EffectsTest, FloatingSwingsBetweenItsHeightsUnderTaggedLegsUntilCancelled) {
  auto object = named_image("star.png");
  object->y = 100;
  app.stage().insert(object);
  auto motion = fx.floating_effect(object, 500, 20);
  EXPECT_EQ(motion->original_y, 100);
  EXPECT_EQ(motion->target_y, 120);
  fixture.advance_to(500);
  EXPECT_DOUBLE_EQ(object->y, 120);
  fixture.advance_to(1000);
  EXPECT_DOUBLE_EQ(object->y, 100);
  fixture.advance_to(1250);  // a quarter of the way into the next rise, eased
  EXPECT_GT(object->y, 105);

  // Cancelling through the motion puts the object back at its original height instead of leaving
  // it where it was.
  motion->cancel_transition();
  EXPECT_EQ(object->y, 100);
  app.advance(600);
  EXPECT_EQ(object->y, 100);
  motion->cancel_transition();  // not floating any more: nothing happens
  EXPECT_EQ(object->y, 100);

  // The legs carry the object's file name in their tags.
  fx.floating_effect(object, 500, 20);
  fixture.advance_to(app.now_ms() + 250);
  // Cancelling by tag, unlike the motion's own cancel, leaves the object at its present height.
  // The wait of 600 ms outlasts a 500 ms leg, which shows that no downward leg follows the stopped
  // one.
  platform::cancel_transitions_tagged("float_up_star.png");
  const double stopped_at = object->y;
  app.advance(600);
  EXPECT_EQ(object->y, stopped_at);
}

// Heights of a linear pass from two samples a quarter and three quarters of the way through.
struct pass_heights {
  double start, end;
};
// The samples lie half a pass apart, so doubling their difference gives the whole change in
// height, and a quarter of that before the first sample is the start. Samples of 100 and 200 give
// a span of 200, a start of 50 and an end of 250. The ends are not sampled directly because at the
// boundary the object still stands where the previous pass left it.
pass_heights sample_pass(effects_app& fixture, const platform::DisplayObject& object,
                         double pass_start, double time_ms) {
  fixture.advance_to(pass_start + time_ms / 4);
  const double quarter = object.y;
  fixture.advance_to(pass_start + time_ms * 3 / 4);
  const double three_quarters = object.y;
  const double span = 2 * (three_quarters - quarter);
  return {quarter - span / 4, quarter - span / 4 + span};
}

TEST_F(EffectsTest, CrossingObjectRunsRightToLeftAndDrawsNewHeightsAndAngleOnEveryPass) {
  constexpr double time_ms = 1200;
  auto object = std::make_shared<platform::Rect>(10, 10);
  app.stage().insert(object);
  platform::TransitionHandle moving = fx.show_moving_object(app.stage(), object, "bat", time_ms);
  // Passes start 100 beyond the right edge and end at -400, so the horizontal run is start_x +
  // 400.
  const double start_x = app.metrics().content_width + 100;
  EXPECT_EQ(object->x, start_x);
  EXPECT_GE(object->y, app.metrics().content_height / 2 - 100);
  EXPECT_LE(object->y, app.metrics().content_height / 2 + 100);
  EXPECT_EQ(std::floor(object->y - app.metrics().content_height / 2),
            object->y - app.metrics().content_height / 2);
  // The first pass ends at height 0, so its whole rise is the starting y. The half turn is added
  // because the object travels leftwards.
  EXPECT_NEAR(object->rotation, 180 + degrees(std::atan(object->y / (start_x + 400))), 1e-9);

  fixture.advance_to(time_ms);
  EXPECT_EQ(object->x, -400);
  EXPECT_EQ(object->y, 0);
  for (int pass = 1; pass <= 4; ++pass) {
    SCOPED_TRACE(pass);
    const pass_heights heights = sample_pass(fixture, *object, pass * time_ms, time_ms);
    EXPECT_GE(heights.start, -1e-6);
    EXPECT_LE(heights.end, 350 + 1e-6);
    // Heights are drawn as whole numbers; the tolerance only absorbs rounding in the
    // reconstruction.
    EXPECT_NEAR(heights.start, std::round(heights.start), 1e-6);
    EXPECT_NEAR(heights.end, std::round(heights.end), 1e-6);
    EXPECT_NEAR(object->rotation,
                180 + degrees(std::atan((heights.start - heights.end) / (start_x + 400))), 1e-6);
  }
  // The last sample left the object three quarters of the way through a pass, so standing still
  // here can't be mistaken for having reached an end.
  fx.stop_moving_object(moving);
  const double stopped_x = object->x;
  app.advance(100);
  EXPECT_EQ(object->x, stopped_x);
  fx.stop_moving_object(moving);  // twice is harmless
}

TEST_F(EffectsTest, CometCrossesFromTheVerticalCentreUntilStopped) {
  auto comet = fx.show_flying_space_object(app.stage());
  ASSERT_TRUE(comet);
  EXPECT_EQ(comet->parent(), &app.stage());
  const double start_x = app.metrics().content_width + 100;
  const double centre = app.metrics().content_height / 2;
  EXPECT_EQ(comet->x, start_x);
  EXPECT_EQ(comet->y, centre);
  EXPECT_NEAR(comet->rotation, 180 + degrees(std::atan(centre / (start_x + 400))), 1e-9);
  fixture.advance_to(4500);
  // The midpoint between start_x and -400 at 4500 ms means that a crossing takes 9000 ms.
  EXPECT_NEAR(comet->x, (start_x - 400) / 2, 1e-6);

  fx.stop_flying_space_object();
  app.advance(500);
  EXPECT_NEAR(comet->x, (start_x - 400) / 2, 1e-6);
}

TEST_F(EffectsTest, ScreenCoverSpansTheScreenAndSwallowsTapsAndTouches) {
  int taps = 0, touches = 0;
  auto button = std::make_shared<platform::Rect>(100, 100);
  button->x = 200;
  button->y = 300;
  button->on_tap = [&](const platform::TapEvent&) { return ++taps, true; };
  button->on_touch = [&](const platform::TouchEvent&) { return ++touches, true; };
  app.stage().insert(button);

  // The cover goes in after the button and so lies above it.
  auto cover = fx.create_screen_cover(app.stage());
  EXPECT_EQ(cover->parent(), &app.stage());
  EXPECT_EQ(cover->width(), app.metrics().screen_width);
  EXPECT_EQ(cover->height(), app.metrics().screen_height);
  EXPECT_DOUBLE_EQ(cover->alpha, 0.45);
  fixture.tap(200, 300);
  EXPECT_EQ(taps, 0);
  EXPECT_EQ(touches, 0);

  cover->remove_self();
  // The same tap now reaches the button, which shows that the earlier zeros came from the cover
  // and not from a tap that missed.
  fixture.tap(200, 300);
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace game
