/*
 * Drives an editable text field the way a player would, with injected touches, keys and text, and
 * checks the events it sends, who holds the keyboard and what is drawn. The fixture puts one field
 * on the stage, and its handler copies every event into a list that tests compare in order. Text
 * goes to the field that was tapped last, so a tap has to come before any typing. One test sends
 * the same input through a script file, and the last one counts pixels in screen captures.
 */
#include "platform/text_field.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/native.h"
#include "platform/script.h"
#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;
using Phase = TextInputEvent::Phase;

// Keeps copies of an event's strings, so a whole sequence can be compared with == after the events
// are gone.
struct Seen {
  Phase phase;
  std::string text, old_text, new_characters;
  bool operator==(const Seen&) const = default;
};
// Lets the test library print readable values when two sequences differ; it is found because it
// sits in the same namespace as Seen.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << int(s.phase) << " '" << s.text << "' '" << s.old_text << "' '" << s.new_characters
             << "'";
}

// Member order matters: input refers into app, and field is built by make_field, which already
// uses app's stage. The handler captures this and appends to seen, which is constructed after
// field, so no event may arrive before the fixture is complete.
struct TextFieldTest : ::testing::Test {
  std::filesystem::path root = fresh_folder();
  std::unique_ptr<App> app = make_app(400, 400, 200, 200);
  Input& input = app->service<Input>();
  std::shared_ptr<TextField> field = make_field(100, 60);
  std::vector<Seen> seen;

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(copy_system_font(root / native_ui_font())); }

  // The position is the centre of the box: at x 100 and width 160 it spans 20 to 180, which the
  // drawing test depends on.
  std::shared_ptr<TextField> make_field(double x, double y) {
    auto made = std::make_shared<TextField>(160, 30);
    made->x = x;
    made->y = y;
    made->on_user_input = [this](const TextInputEvent& e) {
      EXPECT_NE(e.target, nullptr);
      seen.push_back({e.phase, e.text, e.old_text, e.new_characters});
    };
    app->stage().insert(made);
    return made;
  }
  void tap(double x, double y) {
    input.inject_touch(TouchEvent::Phase::began, 0, x, y);
    input.inject_touch(TouchEvent::Phase::ended, 0, x, y);
  }
  void press(const char* key) {
    input.inject_key(key, KeyEvent::Phase::down);
    input.inject_key(key, KeyEvent::Phase::up);
  }
};

// Typing with no field focused is refused both before the tap and after return, and neither
// attempt may leave an event. Backspace removes a whole character, so "ö", two bytes in UTF-8,
// goes in one press.
TEST_F(TextFieldTest, TapThenTypeEditSubmitAndEnd) {
  EXPECT_FALSE(input.inject_text("lost")) << "text taken with no field focused";
  tap(100, 60);
  EXPECT_TRUE(field->has_keyboard());
  EXPECT_TRUE(input.inject_text("ana@"));
  EXPECT_TRUE(input.inject_text("ö"));
  press("backspace");  // both bytes of the last character
  press("return");
  EXPECT_FALSE(field->has_keyboard());
  EXPECT_FALSE(input.inject_text("x"));
  EXPECT_EQ(field->text(), "ana@");
  // Old text is filled only while editing, and a deletion has no new characters. Return gives
  // submitted first and ended after it.
  const std::vector<Seen> expected{
      {Phase::began, "", "", ""},
      {Phase::editing, "ana@", "", "ana@"},
      {Phase::editing, "ana@ö", "ana@", "ö"},
      {Phase::editing, "ana@", "ana@ö", ""},
      {Phase::submitted, "ana@", "", ""},
      {Phase::ended, "ana@", "", ""},
  };
  EXPECT_EQ(seen, expected);
}

// Tapping the second field ends the first before the second begins, which makes three events in
// that order. Taking the focused field off the stage must also clear the keyboard's focus, or text
// would go to a field no longer shown.
TEST_F(TextFieldTest, KeyboardMovesBetweenFieldsAndLeavesARemovedOne) {
  auto other = make_field(100, 140);
  tap(100, 60);
  tap(100, 140);
  EXPECT_FALSE(field->has_keyboard());
  EXPECT_TRUE(other->has_keyboard());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].phase, Phase::ended);
  EXPECT_EQ(seen[2].phase, Phase::began);

  press("backspace");  // empty: nothing to take, no event
  EXPECT_EQ(seen.size(), 3u);
  other->remove_self();
  EXPECT_FALSE(input.inject_text("x"));
  EXPECT_EQ(app->service<Keyboard>().focus(), nullptr);
}

TEST_F(TextFieldTest, ScriptTypesIntoTheFocusedField) {
  const auto path = root / "type.script";
  std::ofstream(path) << "tap 100 60\ntype friend@example.com\nkey backspace\n";
  EXPECT_EQ(run_script(*app, path), 0);
  EXPECT_EQ(field->text(), "friend@example.co");

  set_keyboard_focus(nullptr);
  std::ofstream(path) << "type more\n";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_script(*app, path), 1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("type.script:1:"), std::string::npos);
}

TEST_F(TextFieldTest, DrawsTextInsideItsBoxWithPlaceholderAndCaret) {
  auto backdrop = std::make_shared<Rect>(200, 200);
  backdrop->fill = black;
  backdrop->x = backdrop->y = 100;
  // Inserted at index 0 to lie behind the field, which the fixture has already put on the stage;
  // added last, it would cover it.
  app->stage().insert(0, backdrop);
  field->placeholder = "Email address";
  field->color = red;
  // Takes its column range in content units and doubles it, as 400 pixels show 200 units. All rows
  // of the capture are counted.
  const auto count = [&](const Capture& shot, auto match, double minx, double maxx) {
    int n = 0;
    for (int y = 0; y < shot.pixel_height(); ++y)
      for (int x = int(minx * 2); x < int(maxx * 2); ++x) n += match(shot.pixel(x, y));
    return n;
  };
  // The limits are loose enough to take in blended glyph edges. The grey test leaves out pure
  // black and white, and compares red with blue to leave out tinted pixels.
  const auto reddish = [](Color c) { return c.r > 0.5f && c.g < 0.4f && c.b < 0.4f; };
  const auto greyish = [](Color c) {
    return c.r < 0.9f && c.r > 0.5f && std::abs(c.r - c.b) < 0.02f;
  };

  const Capture empty = screen(*app);
  EXPECT_GT(count(empty, greyish, 20, 180), 30) << "no placeholder";
  // An unfocused field shows no caret, and the placeholder must not use the field's own text
  // colour.
  EXPECT_EQ(count(empty, reddish, 0, 200), 0);

  tap(100, 60);
  app->step();
  // Focused and empty: the caret stands at the start of the box, over the placeholder.
  EXPECT_GT(count(screen(*app), reddish, 26, 28), 20);

  field->set_text(std::string(60, 'W'));  // far wider than the box
  app->step();
  const Capture typed = screen(*app);
  typed.save(root / "text_field.png");
  // Plenty of red inside the box shows that the text is drawn; the strips to the left of 20 and
  // right of 180 must have none, so the overflow is cut at both edges.
  EXPECT_GT(count(typed, reddish, 20, 180), 200);
  EXPECT_EQ(count(typed, reddish, 0, 20), 0) << "text outside the box";
  EXPECT_EQ(count(typed, reddish, 180, 200), 0) << "text outside the box";
}

}  // namespace
}  // namespace platform
