/*
 * Checks how a set of transitions moves an object's properties over time and which callbacks it
 * makes. Each tick writes the eased values; the final one writes the target itself and then calls
 * on_complete. A transition can also repeat, be cancelled or lose its object, each with its own
 * rule about callbacks. Most tests tick the set by hand through the fixture, while the last goes
 * through a headless App and the free functions.
 */
#include "platform/transition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/timer.h"

namespace platform {
namespace {

constexpr double kFrameMs = 1000.0 / 60;

// Frames at 60 fps on a virtual clock, moved by adding up frame lengths.
struct Transition : ::testing::Test {
  VirtualClock clock;
  TransitionSet set{clock};
  std::shared_ptr<Group> object = std::make_shared<Group>();

  // The slack allows for rounding in the summed frame lengths, so that a transition of 1000 ms
  // gets its 60th frame.
  void run_until(double end_ms) {
    while (clock.now_ms() + kFrameMs <= end_ms + kTimeSlackMs) {
      clock.advance(kFrameMs);
      set.tick(clock.now_ms());
    }
  }
};

TEST_F(Transition, EasedValuesFollowTheCurveAndLandExactlyOnTheTarget) {
  object->x = 10;
  double x_at_complete = 0;
  int completions = 0;
  auto handle = set.to(object, {{"x", 110}, {"alpha", 0}},
                       {.time_ms = 1000, .easing = Easing::out_sine, .on_complete = [&] {
                          // Reads x inside the callback, because the target has to be in place
                          // before on_complete runs.
                          ++completions;
                          x_at_complete = object->x;
                        }});
  // Goes one frame at a time and stops at the 59th, about 983 ms, so that the last frame can be
  // checked by itself. Until then x follows 10 + 100 * eased and alpha 1 - eased; on the 60th
  // frame both must equal their targets without a tolerance.
  while (clock.now_ms() + kFrameMs < 1000 - kTimeSlackMs) {
    run_until(clock.now_ms() + kFrameMs);
    const double eased = ease(Easing::out_sine, clock.now_ms() / 1000);
    ASSERT_NEAR(object->x, 10 + 100 * eased, 1e-9) << clock.now_ms();
    ASSERT_NEAR(object->alpha, 1 - eased, 1e-9) << clock.now_ms();
  }
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(handle.active());
  run_until(1000);
  EXPECT_EQ(object->x, 110);
  EXPECT_EQ(object->alpha, 0);
  EXPECT_EQ(x_at_complete, 110);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(handle.active());
  run_until(2000);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(set.size(), 0u);
}

TEST_F(Transition, StartValuesAreReadWhenTheDelayHasPassed) {
  set.to(object, {{"y", 100}}, {.time_ms = 500, .delay_ms = 500});
  run_until(250);
  object->y = 20;  // moved by someone else while the transition waits
  run_until(500);
  EXPECT_NEAR(object->y, 20, 1e-6);
  // The motion runs from the 20 read at 500 ms to 100, so half way it is at 20 + 80 / 2 = 60. A
  // start of 0, read when the call was made, would give 50.
  run_until(750);
  EXPECT_NEAR(object->y, 60, 1e-9);
  run_until(1000);
  EXPECT_EQ(object->y, 100);
}

TEST_F(Transition, UnknownPropertiesAreSkippedAndTheRestMoves) {
  bool completed = false;
  set.to(object, {{"no_such_property", 5}, {"x", 50}},
         {.time_ms = 100, .on_complete = [&] { completed = true; }});
  run_until(100);
  EXPECT_EQ(object->x, 50);
  EXPECT_TRUE(completed);
}

TEST_F(Transition, FromStartsAtTheGivenValuesAndEndsWhereTheObjectWas) {
  object->x_scale = 0.5;
  // The current 0.5 becomes the end, and the call itself writes 0.6 before the first tick, so no
  // frame shows the old value in between.
  set.from(object, {{"x_scale", 0.6}}, {.time_ms = 200, .easing = Easing::out_bounce});
  EXPECT_EQ(object->x_scale, 0.6);
  run_until(100);
  EXPECT_NEAR(object->x_scale, 0.6 - 0.1 * ease(Easing::out_bounce, 0.5), 1e-9);
  run_until(200);
  EXPECT_EQ(object->x_scale, 0.5);
}

TEST_F(Transition, OnCompleteMayStartTheNextLegOnTheSameObject) {
  // A bounce: up to 1.2 and back, each leg 400 ms.
  set.to(object, {{"x_scale", 1.2}}, {.time_ms = 400, .on_complete = [&] {
                                        // This adds to the set from inside its own tick. The
                                        // second leg reads 1.2 as its start at 400 ms, so at 600
                                        // ms it is half way back, at 1.1.
                                        set.to(object, {{"x_scale", 1}}, {.time_ms = 400});
                                      }});
  run_until(400);
  EXPECT_EQ(object->x_scale, 1.2);
  run_until(600);
  EXPECT_NEAR(object->x_scale, 1.1, 1e-9);
  run_until(800);
  EXPECT_EQ(object->x_scale, 1);
}

TEST_F(Transition, IterationsRunEachPassFromStartToEnd) {
  int repeats = 0;
  int completions = 0;
  set.to(object, {{"x", 100}},
         {.time_ms = 300,
          .iterations = 3,
          .on_complete = [&] { ++completions; },
          .on_repeat =
              [&](TransitionPass& pass) {
                // Called between passes, so three passes give two calls, at 300 and 600 ms, with
                // pass.number 2 and 3. The end at 900 ms calls on_complete instead.
                ++repeats;
                EXPECT_EQ(pass.number, repeats + 1);
                EXPECT_EQ(object->x, 100);  // the pass before ended exactly
              }});
  run_until(450);
  EXPECT_NEAR(object->x, 50, 1e-9);
  EXPECT_EQ(repeats, 1);
  run_until(900 - kFrameMs);
  EXPECT_EQ(repeats, 2);
  EXPECT_EQ(completions, 0);
  run_until(900);
  EXPECT_EQ(object->x, 100);
  EXPECT_EQ(completions, 1);
  run_until(1500);
  EXPECT_EQ(repeats, 2);
  EXPECT_EQ(completions, 1);
}

TEST_F(Transition, OnRepeatChangesTheNextPassLikeTheFlyingPlane) {
  object->x = 500;
  object->y = 125;
  // One row each for the second and third pass. The plane flies without end, so it must be
  // cancelled before a third repeat, at 5400 ms, would read past the table.
  const double heights[][2] = {{110, 30}, {150, 0}};
  int repeats = 0;
  auto plane = set.to(object, {{"x", -400}, {"y", -100}},
                      {.time_ms = 1800, .iterations = 0, .on_repeat = [&](TransitionPass& pass) {
                         ASSERT_NE(pass.find("y"), nullptr);
                         EXPECT_EQ(pass.find("rotation"), nullptr);
                         pass.find("y")->start = heights[repeats][0];
                         pass.find("y")->end = heights[repeats][1];
                         ++repeats;
                       }});
  run_until(900);
  // Half way, y is the mean of the start and end in use: (125 - 100) / 2 = 12.5 in the first pass,
  // (110 + 30) / 2 = 70 in the second and (150 + 0) / 2 = 75 in the third.
  EXPECT_NEAR(object->y, 12.5, 1e-9);
  run_until(1800);
  EXPECT_EQ(object->x, -400);
  EXPECT_EQ(object->y, -100);
  run_until(2700);
  EXPECT_NEAR(object->x, 50, 1e-9);  // horizontally the same pass again
  EXPECT_NEAR(object->y, 70, 1e-9);
  run_until(3600 + 900);
  EXPECT_NEAR(object->y, 75, 1e-9);
  EXPECT_EQ(repeats, 2);
  EXPECT_TRUE(plane.active());
  plane.cancel();
  const double y = object->y;
  run_until(6000);
  EXPECT_EQ(object->y, y);
}

TEST_F(Transition, CancellingByTagByObjectOrAllStopsOnlyThoseTransitions) {
  auto other = std::make_shared<Group>();
  std::vector<std::string> cancelled;
  auto start = [&](const std::shared_ptr<Group>& o, const std::string& tag,
                   const std::string& property = "x") {
    // The tag is copied into on_cancel, which runs after start has returned.
    return set.to(o, {{property, 100}},
                  {.time_ms = 1000, .tag = tag, .on_cancel = [&cancelled, tag] {
                     cancelled.push_back(tag);
                   }});
  };
  auto up = start(object, "float_up_a");
  auto down = start(other, "float_down_a");
  run_until(500);
  set.cancel_tagged("float_up_a");
  run_until(1000);
  EXPECT_NEAR(object->x, 50, 1e-9);
  EXPECT_EQ(other->x, 100);
  EXPECT_EQ(cancelled, std::vector<std::string>{"float_up_a"});
  EXPECT_FALSE(up.active());
  up.cancel();  // already cancelled: no second on_cancel
  EXPECT_EQ(cancelled.size(), 1u);

  object->x = other->x = 0;
  start(object, "a");
  start(object, "b", "y");
  start(other, "c");
  run_until(1500);
  // Transitions a and b began at 1000 ms and stop here half way, at 50. The one tagged c belongs
  // to the other object and carries on to 100.
  set.cancel_of(object.get());
  run_until(2500);
  EXPECT_NEAR(object->x, 50, 1e-9);
  EXPECT_NEAR(object->y, 50, 1e-9);
  EXPECT_EQ(other->x, 100);
  EXPECT_EQ(cancelled, (std::vector<std::string>{"float_up_a", "a", "b"}));

  start(object, "d");
  start(other, "e");
  // Both d and e are cancelled before a tick has reached them and still get on_cancel: three
  // entries so far and these two make five.
  set.cancel_all();
  EXPECT_EQ(cancelled.size(), 5u);
  run_until(4000);
  EXPECT_EQ(set.size(), 0u);
}

TEST_F(Transition, RemovedOrDestroyedObjectsStopSilently) {
  auto parent = std::make_shared<Group>();
  parent->insert(object);
  auto orphan = std::make_shared<Group>();
  int calls = 0;
  TransitionParams params{
      .time_ms = 500, .on_complete = [&] { ++calls; }, .on_cancel = [&] { ++calls; }};
  auto removed = set.to(object, {{"x", 100}}, params);
  auto destroyed = set.to(orphan, {{"x", 100}}, params);
  auto waiting = set.to(object, {{"y", 100}}, {.time_ms = 500, .delay_ms = 1000});
  run_until(250);
  object->remove_self();
  // An expired weak pointer after the reset shows that the set holds no strong reference to the
  // object it moves. The handles turn inactive at that moment, without waiting for a tick.
  std::weak_ptr<Group> gone = orphan;
  orphan.reset();
  ASSERT_TRUE(gone.expired());
  EXPECT_FALSE(removed.active());
  EXPECT_FALSE(destroyed.active());
  EXPECT_FALSE(waiting.active());
  const double x = object->x;
  // Dropped at once, even the one still waiting for its delay.
  run_until(300);
  EXPECT_EQ(set.size(), 0u);
  run_until(2000);
  removed.cancel();
  set.cancel_all();
  EXPECT_EQ(object->x, x);
  EXPECT_EQ(object->y, 0);
  EXPECT_EQ(calls, 0);
}

TEST(AppTransitions, RunOnTheAppFramesUntilCancelledOrTheirObjectLeaves) {
  App app(AppOptions{.headless = true});
  auto bar = std::make_shared<Rect>(0, 10);
  auto plane = std::make_shared<Rect>(10, 10);
  auto leaving = std::make_shared<Rect>(10, 10);
  for (const auto& o : {bar, plane, leaving}) app.stage().insert(o);
  std::vector<std::string> calls;
  auto bar_motion = transition_to(bar, {{"width", 200}}, {.time_ms = 300});
  transition_to(plane, {{"x", -400}},
                {.time_ms = 1000, .tag = "flying", .iterations = 0, .on_cancel = [&] {
                   calls.push_back("plane cancelled");
                 }});
  transition_to(leaving, {{"alpha", 0}},
                {.time_ms = 300, .on_complete = [&] { calls.push_back("leaving completed"); }});
  app.advance(150);
  EXPECT_NEAR(bar->width(), 100, 1e-9);
  // Half way through its 300 ms. Leaving the stage ends the transition without on_complete, so the
  // plane's on_cancel is the one call recorded in the end.
  leaving->remove_self();
  app.advance(150);
  EXPECT_EQ(bar->width(), 200);
  cancel_transitions_tagged("flying");
  const double plane_x = plane->x;
  app.advance(1000);
  EXPECT_EQ(plane->x, plane_x);
  EXPECT_EQ(calls, std::vector<std::string>{"plane cancelled"});
  EXPECT_FALSE(bar_motion.active());
}

}  // namespace
}  // namespace platform
