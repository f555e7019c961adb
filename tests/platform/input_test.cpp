/*
 * Checks how touches, taps, keys and text reach their listeners. Most tests inject events straight
 * into the Input service, while the last pushes SDL events and lets the app's step translate them.
 * Listeners append a line to a log, and the tests compare it with the expected order of delivery.
 * Time moves when a test calls app.advance, which is how holds and double taps are made without
 * waiting.
 */
#include "platform/input.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace platform {
namespace {

using Phase = TouchEvent::Phase;

class InputTest : public ::testing::Test {
 protected:
  InputTest() : app(AppOptions{.headless = true}), input(app.service<Input>()) {}

  // A square of `size` centred at (x, y) on the stage that logs what reaches it.
  std::shared_ptr<Rect> add_square(const std::string& name, double x, double y, double size = 40,
                                   Group* parent = nullptr) {
    // The group it is inserted into keeps a share of the square, so a test that needs no handle
    // may drop the result.
    auto square = std::make_shared<Rect>(size, size);
    square->name = name;
    square->x = x;
    square->y = y;
    (parent ? *parent : static_cast<Group&>(app.stage())).insert(square);
    // Not handling means that a touch also goes on to what lies underneath, which then shows up in
    // the log.
    listen(*square, false);
    return square;
  }
  // Assigns the listeners, so a second call replaces those of the first. `handles` is what they
  // return: true ends the delivery at this object. The object is captured by reference, which
  // holds because it owns the listeners itself.
  void listen(DisplayObject& object, bool handles) {
    object.on_touch = [this, &object, handles](const TouchEvent& e) {
      EXPECT_EQ(e.target, &object);
      log.push_back(object.name + ":" + phase_name(e.phase));
      return handles;
    };
    object.on_tap = [this, &object, handles](const TapEvent& e) {
      log.push_back(object.name + ":tap" + std::to_string(e.num_taps));
      return handles;
    };
  }
  static std::string phase_name(Phase phase) {
    switch (phase) {
      case Phase::began:
        return "began";
      case Phase::moved:
        return "moved";
      case Phase::ended:
        return "ended";
      case Phase::cancelled:
        return "cancelled";
    }
    // Reached for a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new phase is not listed.
    return "?";
  }
  // No time passes between press and release, nor between two calls of this, so a test that wants
  // separate taps has to advance the app in between.
  void tap(double x, double y) {
    input.inject_touch(Phase::began, 0, x, y);
    input.inject_touch(Phase::ended, 0, x, y);
  }

  // Declared before input, which refers to a service that this app owns.
  App app;
  Input& input;
  std::vector<std::string> log;
};

TEST_F(InputTest, DeliveryGoesTopMostFirstUntilHandled) {
  auto bottom = add_square("bottom", 100, 100);
  auto group = std::make_shared<Group>();
  app.stage().insert(group);
  auto middle = add_square("middle", 100, 100, 40, group.get());
  auto top = add_square("top", 100, 100, 40, group.get());
  add_square("elsewhere", 300, 300);

  struct Case {
    // The object whose listener returns true. The group was inserted after bottom, so both its
    // squares lie above it, and top lies above middle.
    DisplayObject* handler;
    std::vector<std::string> expected;
  } cases[] = {
      {nullptr, {"top:tap1", "middle:tap1", "bottom:tap1"}},
      {middle.get(), {"top:tap1", "middle:tap1"}},
      {top.get(), {"top:tap1"}},
  };
  for (const auto& c : cases) {
    // All three are set again for each case, or the handler of the case before would go on
    // stopping the delivery.
    for (auto* o : {bottom.get(), middle.get(), top.get()}) listen(*o, o == c.handler);
    log.clear();
    app.advance(1000);  // no double tap
    tap(100, 110);
    // The press and release are logged as touches too; dropping them leaves the order of the taps.
    std::erase_if(log, [](const std::string& s) { return s.find("tap") == std::string::npos; });
    EXPECT_EQ(log, c.expected) << (c.handler ? c.handler->name : "none");
  }
}

TEST_F(InputTest, HiddenObjectsTakeNothingUnlessHitTestable) {
  struct Case {
    bool visible;
    double alpha;
    bool hit_testable;
    bool hidden_parent;
    bool receives;
  } cases[] = {
      {true, 1, false, false, true},  {false, 1, false, false, false},
      {true, 0, false, false, false}, {false, 1, true, false, true},
      {true, 0, true, false, true},   {true, 1, false, true, false},
  };
  for (const auto& c : cases) {
    auto parent = std::make_shared<Group>();
    parent->visible = !c.hidden_parent;
    app.stage().insert(parent);
    auto square = add_square("square", 100, 100, 40, parent.get());
    square->visible = c.visible;
    // Either of visible = false and alpha 0 keeps touches away, and hit_testable lifts both. In
    // the last case the square itself is visible and its parent alone hides it.
    square->alpha = c.alpha;
    square->hit_testable = c.hit_testable;
    log.clear();
    app.advance(1000);
    tap(100, 100);
    EXPECT_EQ(!log.empty(), c.receives)
        << c.visible << c.alpha << c.hit_testable << c.hidden_parent;
    // Without this the squares of earlier cases would stay at the same spot and log the tap of the
    // next one.
    parent->remove_self();
  }
}

TEST_F(InputTest, FocusKeepsATouchOnItsObjectUntilTheTouchEnds) {
  auto button = add_square("button", 100, 100);
  auto other = add_square("other", 300, 300);
  button->on_touch = [&](const TouchEvent& e) {
    log.push_back("button:" + phase_name(e.phase) + (e.x_start == 100 ? "" : " bad start"));
    // Focus is taken per touch id. From here on the moves go to the button although (300, 300)
    // lies on "other", and x_start still tells where the press was.
    if (e.phase == Phase::began) input.set_focus(button.get(), e.id);
    return true;
  };
  input.inject_touch(Phase::began, 0, 100, 100);
  input.inject_touch(Phase::moved, 0, 300, 300);
  input.inject_touch(Phase::ended, 0, 300, 300);
  EXPECT_EQ(log, (std::vector<std::string>{"button:began", "button:moved", "button:ended"}));
  // Nobody cleared the focus: the end of the touch did. The next press with the same id 0
  // therefore goes by position again.
  EXPECT_EQ(input.focus(0), nullptr);

  log.clear();
  input.inject_touch(Phase::began, 0, 300, 300);
  EXPECT_EQ(log, std::vector<std::string>{"other:began"});
}

TEST_F(InputTest, FocusEndsWhenItsObjectIsRemoved) {
  auto button = add_square("button", 100, 100);
  auto below = add_square("below", 100, 100, 200);
  // Inserted after the button, it would lie on top and take the press first.
  app.stage().to_back(below.get());
  button->on_touch = [&](const TouchEvent& e) {
    log.push_back("button:" + phase_name(e.phase));
    if (e.phase == Phase::began) input.set_focus(button.get(), e.id);
    if (e.phase == Phase::moved) button->remove_self();  // while its own listener runs
    return true;
  };
  input.inject_touch(Phase::began, 3, 100, 100);
  input.inject_touch(Phase::moved, 3, 120, 100);
  button.reset();  // the last owner: only the input could still reach it now
  // With its focus gone the touch goes by position, and x = 130 lies on "below", which spans 0 to
  // 200. The removed button hears nothing more, not even a cancelled phase.
  input.inject_touch(Phase::moved, 3, 130, 100);
  EXPECT_EQ(input.focus(3), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"button:began", "button:moved", "below:moved"}));
}

TEST_F(InputTest, TapsOnlyForShortCloseReleasesAndQuickOnesCountOn) {
  add_square("target", 100, 100, 200);
  // "drag and back" ends where it began and is still no tap, so the furthest distance counts and
  // not the last. The cases place the limit on movement between 6 and 30, and that on holding
  // between 100 and 700 ms. The target spans 0 to 200, so no case fails merely by leaving it.
  struct Case {
    const char* what;
    double stray_x;  // furthest the finger goes from the press
    double end_x;
    double hold_ms;
    bool taps;
  } cases[] = {
      {"still", 0, 0, 0, true},          {"small wobble", 6, 6, 100, true},
      {"long drag", 60, 60, 300, false}, {"drag and back", 30, 0, 200, false},
      {"long hold", 0, 0, 700, false},
  };
  for (const auto& c : cases) {
    app.advance(1000);
    log.clear();
    input.inject_touch(Phase::began, 0, 100, 100);
    input.inject_touch(Phase::moved, 0, 100 + c.stray_x, 100);
    app.advance(c.hold_ms);
    input.inject_touch(Phase::ended, 0, 100 + c.end_x, 100);
    EXPECT_EQ(std::count(log.begin(), log.end(), "target:tap1"), c.taps ? 1 : 0) << c.what;
  }

  app.advance(1000);
  log.clear();
  tap(100, 100);
  app.advance(100);
  tap(102, 100);
  // The second tap came 100 ms after the first and counted on to 2. After 400 ms the count starts
  // again at 1.
  app.advance(400);
  tap(102, 100);
  std::erase_if(log, [](const std::string& s) { return s.find("tap") == std::string::npos; });
  EXPECT_EQ(log, (std::vector<std::string>{"target:tap1", "target:tap2", "target:tap1"}));
}

TEST_F(InputTest, AListenerMayRemoveItselfAndOthersWhileDelivering) {
  auto bottom = add_square("bottom", 100, 100);
  auto top = add_square("top", 100, 100);
  // Returns false, so the delivery would go on to bottom, which has just been removed and must not
  // hear the tap. The lines after on_tap is cleared still use the captures, so whoever delivers
  // has to keep the running listener and its object alive until it returns.
  top->on_tap = [&](const TapEvent&) {
    top->remove_self();
    bottom->remove_self();
    top->on_tap = nullptr;  // the listener that is running
    top.reset();
    bottom.reset();
    log.push_back("top:tap");
    return false;
  };
  tap(100, 100);
  EXPECT_EQ(std::count(log.begin(), log.end(), "top:tap"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "bottom:tap1"), 0);
}

TEST_F(InputTest, BackKeyGoesToTheNewestListenerFirstUntilHandled) {
  std::vector<std::string> heard;
  // The name is captured by value because the listener outlives this call. The id returned is what
  // remove_listener takes.
  auto add = [&](const std::string& name, bool handles) {
    return input.add_key_listener(app.stage(), [&heard, name, handles](const KeyEvent& e) {
      heard.push_back(name + ":" + e.name + (e.phase == KeyEvent::Phase::down ? " down" : " up"));
      return handles;
    });
  };
  add("exit dialog", true);
  add("scene", false);
  const auto dialog = add("open dialog", true);
  EXPECT_TRUE(input.inject_key("back", KeyEvent::Phase::down));
  input.remove_listener(dialog);
  // With the open dialog's listener gone the key passes the scene, which declines it, and ends at
  // the oldest. The result says whether some listener handled it.
  EXPECT_TRUE(input.inject_key("back", KeyEvent::Phase::up));
  EXPECT_EQ(heard, (std::vector<std::string>{"open dialog:back down", "scene:back up",
                                             "exit dialog:back up"}));
}

TEST_F(InputTest, ListenersWhoseOwnerIsGoneAreNeverCalled) {
  auto dialog = std::make_shared<Rect>(10, 10);
  app.stage().insert(dialog);
  auto field_state = std::make_shared<int>();
  std::vector<std::string> heard;
  input.add_key_listener(app.stage(), [&](const KeyEvent&) {
    heard.push_back("scene");
    return true;
  });
  // Newer, so asked first while it lives: it would swallow the key.
  input.add_key_listener(dialog, [&](const KeyEvent&) {
    heard.push_back("dialog");
    return true;
  });
  // The owner need not be a display object: any shared state will do, watched through a weak
  // pointer.
  input.add_text_listener(std::weak_ptr<int>(field_state), [&](std::string_view) {
    heard.push_back("field");
    return true;
  });
  // The two owners go in different ways. The dialog merely leaves the stage, as this test still
  // holds it, while the field's state is destroyed. Either is enough to silence the listener.
  dialog->remove_self();
  field_state.reset();
  EXPECT_TRUE(input.inject_key("back", KeyEvent::Phase::down));
  EXPECT_FALSE(input.inject_text("a"));
  EXPECT_EQ(heard, std::vector<std::string>{"scene"});
}

TEST_F(InputTest, SdlMouseFingersAndKeysBecomeTouchesAndBackKeys) {
  std::vector<std::pair<std::int64_t, Phase>> touches;
  auto screen = std::make_shared<Rect>(2000, 2000);
  screen->on_touch = [&](const TouchEvent& e) {
    touches.emplace_back(e.id, e.phase);
    if (e.id != 0) {
      EXPECT_NEAR(e.x, 200, 1e-6);  // the middle of the window is the middle of the content
      EXPECT_NEAR(e.y, 356, 1e-6);
    }
    return true;
  };
  app.stage().insert(screen);
  std::vector<std::string> keys;
  input.add_key_listener(app.stage(), [&](const KeyEvent& e) {
    keys.push_back(e.name);
    return true;
  });

  // SDL copies the event into its queue and returns 1 when it was added, 0 when a filter dropped
  // it. Nothing is delivered until app.step() below.
  auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 10;
  e.button.y = 10;
  push(e);
  e.button.which = SDL_TOUCH_MOUSEID;  // the same touch again, as SDL's mouse copy of a finger
  push(e);
  e = {};
  e.type = SDL_MOUSEBUTTONUP;
  e.button.button = SDL_BUTTON_LEFT;
  push(e);
  e = {};
  e.type = SDL_FINGERDOWN;
  // SDL numbers this finger 0, but it must arrive as touch 1, because 0 stands for the mouse.
  e.tfinger.fingerId = 0;
  e.tfinger.touchId = 7;
  // SDL gives finger positions as fractions of the window, so 0.5 is its middle.
  e.tfinger.x = e.tfinger.y = 0.5f;
  push(e);
  e.type = SDL_FINGERUP;
  push(e);
  e = {};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
  push(e);
  e.key.keysym.scancode = SDL_SCANCODE_AC_BACK;
  push(e);
  // An ordinary key, which must not show up among the keys heard; Escape and the Back key both
  // arrive as "back".
  e.key.keysym.scancode = SDL_SCANCODE_A;
  push(e);
  app.step();

  // One began for the mouse although two button presses were pushed: the copy marked as coming
  // from a touch is dropped.
  const std::vector<std::pair<std::int64_t, Phase>> expected = {
      {0, Phase::began}, {0, Phase::ended}, {1, Phase::began}, {1, Phase::ended}};
  EXPECT_EQ(touches, expected);
  EXPECT_EQ(keys, (std::vector<std::string>{"back", "back"}));
}

}  // namespace
}  // namespace platform
