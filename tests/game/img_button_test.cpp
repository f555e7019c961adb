/*
 * Drives a two-picture toggle button by taps and by direct calls, and checks its state, its
 * pictures and how often its callback runs. The callback runs once during creation and once more
 * after each tap has flipped the state, while setting the state directly leaves it silent.
 */
#include "game/lib/img_button.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/game/effects_test_app.h"

namespace game {
namespace {

using testing::effects_app;

TEST(ImgButtonTest, CallbackRunsAtCreationAndOnEveryTapButNotOnASetState) {
  for (bool initially_on : {true, false}) {
    SCOPED_TRACE(initially_on ? "initially on" : "initially off");
    effects_app fixture;
    std::vector<bool> states;
    // The callback uses self because its first call comes before create has returned, when the
    // outer variable is not yet assigned.
    auto button = img_button::create(
        "images/buttons/on.png", "images/buttons/off.png", 46, 46,
        [&](img_button& self) { states.push_back(self.is_enabled); }, initially_on);
    button->x = 100;
    button->y = 100;
    fixture.app->stage().insert(button);
    EXPECT_EQ(states, std::vector<bool>{initially_on});
    ASSERT_EQ(button->num_children(), 2u);
    EXPECT_EQ(button->children()[0], button->img_enabled);
    EXPECT_EQ(button->children()[1], button->img_disabled);
    EXPECT_EQ(button->img_enabled->visible, initially_on);
    EXPECT_EQ(button->img_disabled->visible, !initially_on);

    fixture.tap(100, 100);
    EXPECT_EQ(states, (std::vector<bool>{initially_on, !initially_on}));
    EXPECT_EQ(button->img_enabled->visible, !initially_on);
    EXPECT_EQ(button->img_disabled->visible, initially_on);
    fixture.tap(100, 100);
    EXPECT_EQ(states, (std::vector<bool>{initially_on, !initially_on, initially_on}));

    // Calling both means at least one of them really changes the state, whichever way the round
    // began; the count still stays at three.
    button->set_enabled();
    button->set_disabled();
    EXPECT_EQ(states.size(), 3u);
    EXPECT_FALSE(button->is_enabled);
    EXPECT_TRUE(button->img_disabled->visible);
    EXPECT_EQ(button->img_disabled->alpha, 1);
    EXPECT_FALSE(button->img_enabled->visible);
    EXPECT_EQ(button->img_enabled->alpha, 0);
  }
}

TEST(ImgButtonTest, MissingPicturesStillToggle) {
  effects_app fixture;
  int calls = 0;
  auto button = img_button::create(
      "images/buttons/none.png", "images/buttons/gone.png", 46, 46, [&](img_button&) { ++calls; },
      false);
  fixture.app->stage().insert(button);
  button->x = 60;
  button->y = 60;
  fixture.tap(60, 60);
  // One call from creation and one from the tap, which turns the button on.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(button->is_enabled);
}

}  // namespace
}  // namespace game
