/*
 * Drives the alert box through a running app: alerts are opened, then answered by touches, the
 * back key, a cancel or a script line. Callbacks made by `record()` append to one list, so it
 * holds the answers in the order they arrive. A choice closes the alert at once but its callback
 * waits for a later frame, which is why the tests run `app->step()` between choosing and checking.
 * A scene button behind the alert counts the taps that get past it, and the last test reads pixels
 * back to check layering and colours.
 */
#include "platform/alert.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/input.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;
using Phase = TouchEvent::Phase;

struct AlertTest : ::testing::Test {
  std::filesystem::path root = fresh_folder();
  std::unique_ptr<App> app = make_app(400, 712, 400, 712);
  // Refers into `app`, so it must stay declared after it: members are initialised in declaration
  // order.
  Alerts& alerts = app->service<Alerts>();
  std::shared_ptr<Rect> scene_button = std::make_shared<Rect>(400, 712);
  int scene_taps = 0;
  std::vector<int> answers;

  void SetUp() override {
    // A fatal failure inside the helper would only leave the helper. The macro makes SetUp return
    // as well, and GoogleTest then skips the test body.
    ASSERT_NO_FATAL_FAILURE(copy_system_font(root / native_ui_font()));
    // The whole screen is a scene button, so any tap that gets past the alert shows.
    scene_button->anchor_x = scene_button->anchor_y = 0;
    // The drawing test works out its dimmed corner pixel from this colour, so change the two
    // together.
    scene_button->fill = {0.2f, 0.6f, 0.2f, 1};
    scene_button->on_tap = [this](const TapEvent&) { return ++scene_taps, true; };
    app->service<SceneManager>().scene_layer().insert(scene_button);
  }

  AlertAnswer record() {
    return [this](int button) { answers.push_back(button); };
  }
  // Both phases go in with no frame between them, so a test sees what the tap alone did before
  // anything deferred runs.
  void tap(Point p) {
    auto& input = app->service<Input>();
    input.inject_touch(Phase::began, 0, p.x, p.y);
    input.inject_touch(Phase::ended, 0, p.x, p.y);
  }
  // The screen rectangle of the open alert's part named `name`.
  Bounds part(const std::string& name) {
    // An EXPECT does not leave the function, so a missing alert is reported here and the walk
    // below is guarded separately.
    auto view = alerts.open_view();
    EXPECT_TRUE(view);
    std::optional<Bounds> found;
    // A std::function and not `auto`, because the lambda has to call itself by name. It walks
    // depth first, and a later object of the same name replaces an earlier one.
    std::function<void(const DisplayObject&)> walk = [&](const DisplayObject& object) {
      if (object.name == name) found = object.content_bounds();
      object.for_each_child([&](const std::shared_ptr<DisplayObject>& c) { walk(*c); });
    };
    if (view) walk(*view);
    EXPECT_TRUE(found) << "no " << name;
    // The fallback lies far outside the 400 by 712 screen, so after a failed search a tap on it
    // cannot hit another part by accident.
    return found.value_or(Bounds{-1000, -1000, -1000, -1000});
  }
  // Buttons count from 1, the same number the callback receives: with {"No", "Yes"}, 2 is "Yes".
  Point button_centre(int n) {
    const Bounds b = part("alert button " + std::to_string(n));
    return {(b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2};
  }
};

TEST_F(AlertTest, TappedButtonAnswersOnALaterFrameWithItsNumber) {
  show_alert("Exit game", "Do you want to exit the game?", {"No", "Yes"}, record());
  ASSERT_NE(alerts.open_alert(), nullptr);
  EXPECT_EQ(alerts.open_alert()->buttons, (std::vector<std::string>{"No", "Yes"}));

  tap(button_centre(2));
  EXPECT_TRUE(answers.empty()) << "answered inside the tap";
  // The alert is already gone here although its answer is still to come.
  EXPECT_EQ(alerts.open_alert(), nullptr);
  app->step();
  EXPECT_EQ(answers, std::vector<int>{2});
  EXPECT_EQ(scene_taps, 0);
}

TEST_F(AlertTest, IsModalUntilAnswered) {
  show_alert("Rate", "Do you like our game?", {"Not now", "Rate"}, record());
  for (Point p : {Point{10, 10}, Point{200, 356}, Point{390, 700}}) tap(p);  // cover and panel
  app->step();
  EXPECT_EQ(scene_taps, 0);
  EXPECT_TRUE(answers.empty());

  tap(button_centre(1));
  app->step();
  EXPECT_EQ(answers, std::vector<int>{1});
  // The cover swallowed a tap at this very point above; now it reaches the scene button, so the
  // cover went with the alert.
  tap({10, 10});
  EXPECT_EQ(scene_taps, 1);
}

TEST_F(AlertTest, QueuesLaterAlertsAndCancelsWithZero) {
  const AlertId first = show_alert("First", "", {"A"}, record());
  const AlertId second = show_alert("Second", "", {"B", "C"}, record());
  show_alert("Third", "", {}, record());
  EXPECT_EQ(alerts.open_alert()->title, "First");

  cancel_alert(second);  // waiting: dropped without ever showing
  cancel_alert(first);
  EXPECT_TRUE(answers.empty());
  app->step();
  // Button numbers start at 1, so 0 can only mean cancelled. The two zeros belong to "First" and
  // "Second"; "Third" is now open and unanswered.
  EXPECT_EQ(answers, (std::vector<int>{0, 0}));
  ASSERT_NE(alerts.open_alert(), nullptr);
  EXPECT_EQ(alerts.open_alert()->title, "Third");
  // "Third" was given no buttons and gets a single "OK", so an alert can be answered even then.
  EXPECT_EQ(alerts.open_alert()->buttons, std::vector<std::string>{"OK"});
  cancel_alert(first);  // already answered: nothing more
  app->step();
  EXPECT_EQ(answers.size(), 2u);
}

TEST_F(AlertTest, BackKeyCancelsAndSwallowsItsWholePress) {
  auto& input = app->service<Input>();
  std::vector<KeyEvent::Phase> behind;
  // As the game's back-key handler: an alert on the press.
  input.add_key_listener(app->stage(), [&](const KeyEvent& e) {
    behind.push_back(e.phase);
    if (e.phase == KeyEvent::Phase::down) show_alert("Exit game", "", {"No", "Yes"}, record());
    return true;
  });
  input.inject_key("back", KeyEvent::Phase::down);
  input.inject_key("back", KeyEvent::Phase::up);
  ASSERT_NE(alerts.open_alert(), nullptr) << "the release of the opening press closed it";

  input.inject_key("back", KeyEvent::Phase::down);
  input.inject_key("back", KeyEvent::Phase::up);
  EXPECT_EQ(alerts.open_alert(), nullptr);
  // The two entries are the down and the up of the first press, which opened the alert. The second
  // press adds neither of its halves.
  EXPECT_EQ(behind.size(), 2u) << "the cancelling press reached the game";
  app->step();
  EXPECT_EQ(answers, std::vector<int>{0});
}

TEST_F(AlertTest, ScriptChoosesAButtonOrNamesTheLine) {
  struct Case {
    bool open;
    std::string script;
    int exit_code;
    std::vector<int> answers;
    std::string error;
  };
  const Case cases[] = {
      {true, "alert 2\n", 0, {2}, ""},
      {false, "wait 10\nalert 1\n", 1, {}, "test.script:2: no alert is open"},
      {true, "alert 3\n", 1, {}, "test.script:1: the alert has no button 3 (it has 2)"},
      {true, "alert 1.5\n", 1, {}, "no button 1.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    // A script that fails leaves its alert open, and the next one would queue behind it. Choosing
    // closes it, the step delivers that answer and the clear discards it.
    if (alerts.open_alert()) alerts.choose(1);  // left by the case before
    app->step();
    answers.clear();
    if (c.open) show_alert("Exit game", "", {"No", "Yes"}, record());
    const auto path = root / "test.script";
    std::ofstream(path) << c.script;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(run_script(*app, path), c.exit_code);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    app->step();
    EXPECT_EQ(answers, c.answers);
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
  }
}

TEST_F(AlertTest, DimsTheSceneAndDrawsItsPanelAboveEverything) {
  show_alert("Exit game", "Do you want to exit the game?", {"No", "Yes"}, record());
  // Added after the alert, yet still below it.
  auto late = std::make_shared<Rect>(60, 60);
  late->fill = red;
  late->x = 30;
  late->y = 30;
  app->stage().insert(late);
  app->step();
  const Capture shot = screen(*app);
  shot.save(root / "alert.png");

  const Color corner = pixel_at_content(shot, *app, 5, 700);
  EXPECT_TRUE(near_colour(corner, {0.12f, 0.36f, 0.12f, 1}, 0.03f));  // green under 40% black
  // The square went onto the stage later yet is dimmed too: full red times the 0.6 that the cover
  // lets through gives 0.6.
  EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 30, 30), {0.6f, 0, 0, 1}, 0.03f));
  const Point yes = button_centre(2);
  const Bounds panel = part("alert panel");
  EXPECT_GT(panel.width(), 200);
  // Panel face just inside its top edge, button face beside the label.
  EXPECT_TRUE(
      near_colour(pixel_at_content(shot, *app, 200, panel.miny + 4), {0.98f, 0.98f, 0.98f, 1}));
  EXPECT_TRUE(
      near_colour(pixel_at_content(shot, *app, yes.x - 45, yes.y), {0.87f, 0.91f, 0.98f, 1}));
}

}  // namespace
}  // namespace platform
