/*
 * Checks that an exception thrown by game code called from the platform reaches the error handlers
 * and does not stop the app. The fixture registers a handler that records what it is given. The
 * tests make timers, transitions, taps, posted functions, system events and a scene throw, advance
 * a headless App and read the record. The last test calls report itself to check the order in
 * which handlers are asked.
 */
#include "platform/unhandled_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/input.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace platform {
namespace {

class ThrowingScene final : public Scene {
 public:
  void create(const nlohmann::json&) override { throw std::runtime_error("scene create"); }
};

class UnhandledErrorTest : public ::testing::Test {
 protected:
  UnhandledErrorTest() {
    // Registered before the handlers a test adds, so it is asked after them, and returning true
    // ends the search. The constructor body runs once the members are initialised, so app and
    // owner exist by now.
    app.service<UnhandledErrors>().add_handler(owner, [this](const UnhandledError& error) {
      errors.push_back(error);
      return true;
    });
  }

  App app{AppOptions{.headless = true}};
  std::shared_ptr<int> owner = std::make_shared<int>();
  std::vector<UnhandledError> errors;
};

// Whatever calls back into the game catches what escapes, reports it, and carries on with the
// next callback and the next frame.
TEST_F(UnhandledErrorTest, EveryDispatchReportsWhatEscapesAndGoesOn) {
  auto target = std::make_shared<Rect>(100, 100);
  target->x = target->y = 200;
  app.stage().insert(target);
  struct Case {
    std::string message;
    std::function<void()> start;
    std::string dispatcher = "platform::App::";  // the stack trace names it
  };
  const Case cases[] = {
      {"timer",
       [&] { timer(owner, 10, [](const TimerEvent&) { throw std::runtime_error("timer"); }); }},
      {"transition",
       [&] {
         transition_to(target, {{"alpha", 0.5}}, {.time_ms = 20, .on_complete = [] {
                                                    throw std::runtime_error("transition");
                                                  }});
       }},
      {"tap",
       [&] {
         // A lambda that does nothing but throw would be deduced to return void, so the return
         // type is spelled out.
         target->on_tap = [](const TapEvent&) -> bool { throw std::runtime_error("tap"); };
         auto& input = app.service<Input>();
         input.inject_touch(TouchEvent::Phase::began, 0, 200, 200);
         input.inject_touch(TouchEvent::Phase::ended, 0, 200, 200);
       },
       "platform::Input::"},
      {"posted", [&] { app.post([] { throw std::runtime_error("posted"); }); }},
      {"system event",
       [&] {
         app.service<NativeServices>().add_listener(
             owner, [](SystemEvent) { throw std::runtime_error("system event"); });
         ASSERT_TRUE(post_system_event(SystemEvent::suspend));
       }},
      {"scene create",
       [&] {
         auto& scenes = app.service<SceneManager>();
         scenes.register_scene("scenes.broken", [] { return std::make_shared<ThrowingScene>(); });
         // The call still returns true although create throws; the failure arrives through the
         // handler.
         EXPECT_TRUE(scenes.go_to("scenes.broken"));
       },
       "platform::SceneManager::"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    errors.clear();
    c.start();
    int later = 0;
    // Fires at 50 ms, inside the 100 ms advanced below, so this single firing is over before the
    // counter it refers to goes out of scope.
    timer(owner, 50, [&](const TimerEvent&) { ++later; });
    app.advance(100);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, c.message);
    EXPECT_NE(errors[0].stack_trace.find("std::runtime_error"), std::string::npos);
    EXPECT_NE(errors[0].stack_trace.find(c.dispatcher), std::string::npos) << errors[0].stack_trace;
    EXPECT_EQ(later, 1) << "the app went on";
  }
}

TEST_F(UnhandledErrorTest, ATimerThatThrowsLeavesTheOthersOfItsTickToRun) {
  std::vector<int> fired;
  timer(owner, 10, [&](const TimerEvent&) {
    fired.push_back(1);
    throw 42;  // not a standard exception: no message
  });
  timer(
      owner, 10, [&](const TimerEvent&) { fired.push_back(2); }, 3);
  app.advance(40);
  // The throwing timer has one iteration and is used up by it. The other fires three times, at
  // most once a frame, and its first firing comes in the same tick, after the throw.
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 2, 2}));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "");
  EXPECT_NE(errors[0].stack_trace.find("exception int"), std::string::npos);
}

TEST_F(UnhandledErrorTest, NewestHandlerFirstUntilOneHandlesIt) {
  std::vector<std::string> heard;
  auto& service = app.service<UnhandledErrors>();
  service.add_handler(owner,
                      [&](const UnhandledError&) -> bool { throw std::logic_error("handler"); });
  const auto declining = service.add_handler(owner, [&](const UnhandledError&) {
    heard.push_back("declining");
    return false;
  });
  // Asked from newest to oldest: the declining handler returns false, the next one throws and is
  // passed over, and the fixture's returns true. A single entry in errors shows that the handler's
  // own exception is not reported in turn.
  EXPECT_TRUE(service.report({"m", ""}));
  EXPECT_EQ(heard, (std::vector<std::string>{"declining"}));
  EXPECT_EQ(errors.size(), 1u) << "the first handler, after a throwing one";
  service.remove_handler(declining);
  EXPECT_TRUE(service.report({"m", ""}));
  EXPECT_EQ(heard.size(), 1u);
}

}  // namespace
}  // namespace platform
