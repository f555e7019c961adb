/*
 * Checks when timers fire, how often, and what ends them, on a clock the tests move by hand. Most
 * tests step a virtual clock frame by frame and pass its time to the queue's tick, which runs the
 * callbacks that have come due. A timer started inside a tick first fires in a later one. Each
 * timer is tied to an owner and retires with it. The last test goes through a headless App, where
 * timer() takes no queue.
 */
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

constexpr double kFrameMs = 1000.0 / 60;

// Frames at 60 fps, the clock moved by adding up frame lengths: the harsher case for rounding.
struct Frames {
  VirtualClock clock;
  TimerQueue queue{clock};
  std::shared_ptr<int> owner = std::make_shared<int>();

  // Stops at the last frame that ends by end_ms. The slack lets through a frame whose summed
  // lengths land a hair past the end: 24 frames add up to about 400, and run_until(400) has to
  // include the 24th.
  void run_until(double end_ms) {
    while (clock.now_ms() + kFrameMs <= end_ms + kTimeSlackMs) {
      clock.advance(kFrameMs);
      queue.tick(clock.now_ms());
    }
  }
};

TEST(Timer, FiresAtTheFirstFrameAtOrAfterEachDueTimeAtMostOncePerFrame) {
  // Expected times are the due times rounded up to a frame. With 25 ms, due 25 fires at 33.3, due
  // 50 at 50 and due 75 at 83.3. The schedule thus counts from the start and not from the late
  // firing, which would put the second one at 66.7.
  struct Case {
    double delay_ms;
    int iterations;
    std::vector<double> expected_ms;  // within 400 ms
  } cases[] = {
      {50, 4, {50, 100, 150, 200}},  // a four-frame sequence, then it stops
      {25,
       0,
       {100.0 / 3, 50, 250.0 / 3, 100, 400.0 / 3, 150, 550.0 / 3, 200, 700.0 / 3, 250, 850.0 / 3,
        300, 1000.0 / 3, 350, 1150.0 / 3, 400}},  // keeps its cadence
      {0, 3, {kFrameMs, 2 * kFrameMs, 3 * kFrameMs}},
      {400, 1, {400}},
  };
  for (const auto& c : cases) {
    Frames f;
    std::vector<double> fired;
    std::vector<int> counts;
    auto handle = f.queue.start(
        f.owner, c.delay_ms,
        [&](const TimerEvent& e) {
          fired.push_back(e.time_ms);
          counts.push_back(e.count);
        },
        c.iterations);
    f.run_until(400);
    ASSERT_EQ(fired.size(), c.expected_ms.size()) << c.delay_ms;
    for (std::size_t i = 0; i < fired.size(); ++i) {
      EXPECT_NEAR(fired[i], c.expected_ms[i], 1e-6) << c.delay_ms << " firing " << i;
      EXPECT_EQ(counts[i], static_cast<int>(i) + 1);
    }
    EXPECT_EQ(handle.active(), c.iterations == 0) << c.delay_ms;
  }
}

// A 10 ms timer comes due 100 times in 1000 ms but has 60 frames to fire in. The missed due times
// are dropped, so the next 100 ms bring 6 firings, one for each frame.
TEST(Timer, ShorterThanAFrameFiresEveryFrameWithoutBacklog) {
  Frames f;
  int fired = 0;
  f.queue.start(
      f.owner, 10, [&](const TimerEvent&) { ++fired; }, 0);
  f.run_until(1000);
  EXPECT_EQ(fired, 60);
  // Were a backlog kept, the timer would now fire more often than the frames come.
  f.run_until(1100);
  EXPECT_EQ(fired, 66);
}

TEST(Timer, ForeverTimerStopsWhenItsCallbackCancelsIt) {
  Frames f;
  int fired = 0;
  auto handle = f.queue.start(
      f.owner, 100,
      [&](const TimerEvent& e) {
        ++fired;
        if (e.count == 5) {
          // The handle in the event refers to the timer now running, so a callback can end its own
          // timer. The second cancel has no further effect.
          TimerHandle self = e.timer;
          self.cancel();
          self.cancel();
        }
      },
      0);
  f.run_until(2000);
  EXPECT_EQ(fired, 5);
  EXPECT_FALSE(handle.active());
  EXPECT_EQ(f.queue.size(), 0u);
}

TEST(Timer, CallbacksMayStartAndCancelTimers) {
  // All three are first due at the 50 ms frame and fire in order of due time.
  Frames f;
  std::vector<std::string> log;
  TimerHandle cancelled;
  f.queue.start(f.owner, 50, [&](const TimerEvent&) { log.push_back("c"); });
  // Due at 40, so it runs before b (45) and c (50) although c was started first. Cancelling b
  // works even within the tick in which b is due. The timer without a delay waits for the next
  // frame, at 66.7 ms, logged as 67 after adding 0.5 and truncating.
  f.queue.start(f.owner, 40, [&](const TimerEvent&) {
    log.push_back("a");
    cancelled.cancel();
    f.queue.start(f.owner, 0, [&](const TimerEvent& e) {
      log.push_back("started inside, at " + std::to_string(static_cast<int>(e.time_ms + 0.5)));
    });
  });
  cancelled = f.queue.start(f.owner, 45, [&](const TimerEvent&) { log.push_back("b"); });
  f.run_until(200);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "started inside, at 67"}));
}

TEST(Timer, TimerStartedDuringATickCountsFromTheTickTime) {
  VirtualClock clock;
  TimerQueue queue(clock);
  auto owner = std::make_shared<int>();
  std::vector<double> fired;
  queue.start(owner, 50, [&](const TimerEvent&) {
    queue.start(owner, 50, [&](const TimerEvent& e) { fired.push_back(e.time_ms); });
  });
  clock.set(53);  // the wall clock runs a little ahead of the frame being worked on
  // The inner timer starts while time 50 is being worked on, so it is due at 100. Counted from the
  // clock's 53 it would be due at 103, and tick(100) would not fire it.
  queue.tick(50);
  clock.set(100);
  queue.tick(100);
  EXPECT_EQ(fired, std::vector<double>{100});
}

TEST(Timer, HandlesAreHarmlessWhenInactive) {
  TimerHandle none;
  EXPECT_FALSE(none.active());
  none.cancel();
  Frames f;
  int fired = 0;
  auto once = f.queue.start(f.owner, 10, [&](const TimerEvent&) { ++fired; });
  auto copy = once;
  EXPECT_TRUE(copy.active());
  f.run_until(100);
  once.cancel();
  copy.cancel();
  EXPECT_EQ(fired, 1);
  auto cancelled = f.queue.start(
      f.owner, 10, [&](const TimerEvent&) { ++fired; }, 0);
  cancelled.cancel();
  EXPECT_FALSE(cancelled.active());
  f.run_until(200);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(f.queue.size(), 0u);
}

TEST(Timer, RetiresOnceItsOwnerIsRemovedOrDestroyed) {
  Frames f;
  auto parent = std::make_shared<Group>();
  auto kept = std::make_shared<Group>(), removed = std::make_shared<Group>(),
       removed_in_tick = std::make_shared<Group>(), destroyed = std::make_shared<Group>();
  // The group named destroyed stays out of the parent, so that the reset below drops its last
  // strong reference.
  for (const auto& child : {kept, removed, removed_in_tick}) parent->insert(child);
  auto module_state = std::make_shared<int>();
  std::vector<std::string> fired;
  // The name is copied into the callback because the parameter is gone once start returns.
  const auto start = [&](Owner owner, double delay_ms, std::string name) {
    return f.queue.start(
        std::move(owner), delay_ms, [&fired, name](const TimerEvent&) { fired.push_back(name); },
        0);
  };
  // Due first at the same tick: it takes the next one's owner off the stage.
  f.queue.start(f.owner, 50, [&](const TimerEvent&) { removed_in_tick->remove_self(); });
  const std::vector<TimerHandle> gone = {
      start(removed_in_tick, 50, "removed in the tick"),
      start(removed, 50, "removed"),
      start(std::weak_ptr<Group>(destroyed), 50, "destroyed"),
      start(std::weak_ptr<int>(module_state), 50, "module state"),
      start(std::shared_ptr<int>(), 10, "never had an owner"),
  };
  start(kept, 50, "kept");
  removed->remove_self();
  destroyed.reset();
  module_state.reset();
  f.run_until(100);
  EXPECT_EQ(fired, (std::vector<std::string>{"kept", "kept"}));
  for (const auto& handle : gone) EXPECT_FALSE(handle.active());
  EXPECT_EQ(f.queue.size(), 1u) << "retired timers are dropped";
}

TEST(AppTimers, FireOnTheAppFramesAndEndWithTheApp) {
  std::vector<double> fired;
  TimerHandle forever;
  {
    App app(AppOptions{.headless = true});
    auto owner = std::make_shared<int>();
    timer(
        owner, 50, [&](const TimerEvent& e) { fired.push_back(e.time_ms); }, 4);
    forever = timer(
        owner, 10, [](const TimerEvent&) {}, 0);
    // A -1 in the list would betray a firing. The timer is cancelled at 50 ms, before it is first
    // due at 100.
    TimerHandle cancelled = timer(
        owner, 100, [&](const TimerEvent&) { fired.push_back(-1); }, 0);
    app.advance(50);
    cancel_timer(cancelled);
    app.advance(350);
    EXPECT_TRUE(forever.active());
  }
  ASSERT_EQ(fired.size(), 4u);
  for (std::size_t i = 0; i < fired.size(); ++i) EXPECT_NEAR(fired[i], 50.0 * (i + 1), 1e-6);
  EXPECT_FALSE(forever.active());
}

}  // namespace
}  // namespace platform
