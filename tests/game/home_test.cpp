/*
 * Plays the home scene through a test app: touches, waits and scene changes go in as script text,
 * and the results are read back from the stage, the played sounds, the counted names and the
 * shared configuration. The fixture starts the app and waits until home is up, so its tests begin
 * on a running scene and turn stage objects into tap coordinates. The configuration is shared
 * state that outlives a visit to home, so tests seed it with known choices before they look for
 * defaults. The rocking test builds its own app because it has to measure time from the start.
 */
#include "game/scenes/home.h"

#include <gtest/gtest.h>

#include "game/game_config.h"
#include "game/lib/ads_scene.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/lib/top_menu.h"
#include "platform/transition.h"
#include "tests/game/salon_test_app.h"

namespace game {
namespace {

using testing::salon_app;

class HomeTest : public ::testing::Test {
 protected:
  HomeTest() {
    salon.start();
    // A constructor cannot use the fatal ASSERT macros, so a failed start is recorded here and the
    // test body still runs.
    EXPECT_EQ(salon.run("wait 400\n"), 0) << salon.errors;
  }

  // The centre of the visible object with that layout key or name.
  platform::Point centre_of(const std::string& name) {
    // The first match in stage order wins; hidden objects are passed over, so a hidden one with
    // the same name never supplies the point.
    for (const auto& object : render::get_all_stage_objects())
      if ((object->name == name || layout_key_of(*object) == name) && object->is_shown()) {
        const platform::Bounds b = object->content_bounds();
        // The midpoint of the content bounds: minx 100 and maxx 180 give x 140.
        return {(b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2};
      }
    // This failure is not fatal. The caller goes on with a default point, so later failures in the
    // same test may only follow from this one.
    ADD_FAILURE() << "nothing shows " << name;
    return {};
  }
  // Builds one script line. The newline ends the command, so callers can append further commands
  // directly.
  std::string at(const char* command, platform::Point p) {
    return std::string(command) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n";
  }
  // A failed ASSERT leaves only this helper, not the test that called it.
  void back_home() {
    ASSERT_TRUE(salon.scenes().go_to("scenes.home"));
    ASSERT_EQ(salon.run("wait 400\nexpect-scene scenes.home\n"), 0) << salon.errors;
  }
  // Choices a player made on an earlier visit, that a new model must not keep.
  void dress_up_differently() {
    // expect_defaults_of compares against the hair and top names set here, so change them in both
    // places.
    game_config& config = game_config::instance();
    config.selected_hair_file_name = "hair_makeup_2";
    config.selected_lipstick_file_name = "lipstick_makeup_3";
    config.selected_top_file_name = "top_makeup_9";
    config.selected_shoes_file_name = "shoes_makeup_4";
  }
  void expect_defaults_of(const std::string& model) {
    game_config& config = game_config::instance();
    EXPECT_EQ(config.selected_model_name, model);
    // An empty selection also differs from this name, so the next check is what shows that some
    // hair was chosen.
    EXPECT_NE(config.selected_hair_file_name, "hair_makeup_2");
    EXPECT_TRUE(config.selected_hair_file_name.has_value());
    EXPECT_EQ(config.selected_lipstick_file_name, std::nullopt);
    EXPECT_EQ(config.selected_shoes_file_name, std::nullopt);
    // Unlike hair, the top may also be empty; it only must not be the earlier choice.
    EXPECT_NE(config.selected_top_file_name, "top_makeup_9");
  }

  salon_app salon;
};

TEST_F(HomeTest, OpensWithTheModelsTheirButtonsTitleAndPrivacyButton) {
  EXPECT_EQ(salon.run("wait 400\nexpect-scene scenes.home\nexpect-visible sky\n"
                      "expect-visible background\nexpect-visible title\n"
                      "expect-visible model_jessie\nexpect-visible model_ashley\n"
                      "expect-visible model_nicki\nexpect-visible button_jessie\n"
                      "expect-visible button_ashley\nexpect-visible button_nicki\n"
                      "expect-visible privacy_policy\n"),
            0)
      << salon.errors;
  EXPECT_EQ(salon.count("home/view"), 1u);
  EXPECT_FALSE(salon.sounds->is_paused("sounds/music.ogg"));
  // Not being paused does not show that the track was ever started, so the list of played sounds
  // is searched too.
  EXPECT_NE(std::find(salon.sounds->played.begin(), salon.sounds->played.end(), "sounds/music.ogg"),
            salon.sounds->played.end());
  // The home scene carries no top menu.
  EXPECT_EQ(salon.run("expect-visible icon_expand\n"), 1);
}

TEST_F(HomeTest, EachModelButtonMakesHerTheModelWithHerDefaultsAndGreetingOnToTheSpa) {
  // The rounds share one app, so each seeds the old choices again and ends back on home.
  for (const char* model : {"jessie", "ashley", "nicki"}) {
    SCOPED_TRACE(model);
    dress_up_differently();
    // A touch released far from the button still chooses: the button holds the touch.
    const platform::Point button = centre_of(std::string("button_") + model);
    // Touch and release are separate scripts so that the pressed scale can be read between them.
    ASSERT_EQ(salon.run(at("touch", button)), 0) << salon.errors;
    auto pressed = render::find_object(*salon.scenes().get_scene("scenes.home")->view,
                                       std::string("button_") + model + ".png");
    ASSERT_TRUE(pressed);
    EXPECT_DOUBLE_EQ(pressed->x_scale, home::pressed_scale);
    ASSERT_EQ(salon.run("release 5 5\n"), 0) << salon.errors;
    EXPECT_DOUBLE_EQ(pressed->x_scale, 1);
    expect_defaults_of(model);
    EXPECT_NE(std::find(salon.sounds->played.begin(), salon.sounds->played.end(),
                        std::string("sounds/voice_") + model + ".ogg"),
              salon.sounds->played.end());
    // Through the home break, which shows no advert unless the remote configuration asks.
    const ads_scene& ad_break = ads_scene::instance();
    // Read before the wait, while the break still describes this change of scene; the wait then
    // shows that it leads on to the spa.
    EXPECT_EQ(ad_break.next_scene_name, "scenes.spa");
    EXPECT_EQ(ad_break.ad_scene_name, "home");
    EXPECT_FALSE(ad_break.ad_show_by_default);
    ASSERT_EQ(salon.run("wait 400\nexpect-scene scenes.spa\n"), 0) << salon.errors;
    back_home();
  }
}

TEST_F(HomeTest, ACancelledTouchChoosesAndTheSameModelAgainResetsHerChoices) {
  const platform::Point nicki = centre_of("button_nicki");
  // Going to the background cancels the touch.
  ASSERT_EQ(salon.run(at("touch", nicki) + "suspend\nresume\nwait 400\nexpect-scene scenes.spa\n"),
            0)
      << salon.errors;
  EXPECT_EQ(game_config::instance().selected_model_name, "nicki");
  // A copy, because the steps below overwrite the field. The last check then shows that both
  // visits give the same default hair.
  const game_config::selection hair = game_config::instance().selected_hair_file_name;

  back_home();
  dress_up_differently();
  ASSERT_EQ(salon.run("tap-on button_nicki\n"), 0) << salon.errors;
  expect_defaults_of("nicki");
  EXPECT_EQ(game_config::instance().selected_hair_file_name, hair);
}

// The fixture's 400 ms wait would run past the last step at 350 ms, so this test starts its own
// app.
TEST(HomeRockingTest, ModelsStartRockingAfterTheirDelays) {
  salon_app salon;
  salon.start();
  auto figure = [](const char* key) -> std::shared_ptr<platform::DisplayObject> {
    for (const auto& object : render::get_all_stage_objects())
      if (layout_key_of(*object) == std::string("model_") + key) return object;
    return nullptr;
  };
  const double made = salon.app->now_ms();
  struct Step {
    double after_ms;
    // The flags are not in starting order: ashley must be moving by 150 ms, nicki by 250 and
    // jessie by 350.
    bool jessie, nicki, ashley;
  } steps[] = {{150, false, false, true}, {250, false, true, true}, {350, true, true, true}};
  for (const Step& step : steps) {
    // Steps are offsets from the start, not from each other: once the app stands at 150, the 250
    // step advances it by 100.
    salon.app->advance(made + step.after_ms - salon.app->now_ms());
    SCOPED_TRACE(step.after_ms);
    ASSERT_TRUE(figure("jessie") && figure("nicki") && figure("ashley"));
    EXPECT_EQ(figure("jessie")->rotation != 0, step.jessie);
    EXPECT_EQ(figure("nicki")->rotation != 0, step.nicki);
    EXPECT_EQ(figure("ashley")->rotation != 0, step.ashley);
  }
}

TEST_F(HomeTest, LeavingBeforeTheRockingStartsLeavesNothingToRock) {
  // Weak pointers, so that the test itself does not keep the figures alive.
  std::vector<std::weak_ptr<platform::DisplayObject>> figures;
  for (const auto& object : render::get_all_stage_objects())
    if (layout_key_of(*object).starts_with("model_")) figures.push_back(object);
  // Without this an empty list would let the final loop pass with nothing checked.
  ASSERT_EQ(figures.size(), 3u);
  // A scene with no animations of its own, so every transition counted is home's.
  salon.scenes().register_scene("still", [] { return std::make_shared<platform::Scene>(); });
  ASSERT_TRUE(salon.scenes().go_to("still"));
  helper_library::remove_scene_entirely("scenes.home");
  EXPECT_EQ(salon.scenes().get_scene("scenes.home"), nullptr);
  auto& transitions = salon.app->service<platform::TransitionService>().set();
  salon.app->step();
  const std::size_t running = transitions.size();
  // A delayed start that outlived the scene would add a transition in this time, as all three
  // models rock by 350 ms.
  salon.app->advance(500);
  EXPECT_EQ(transitions.size(), running);
  for (const auto& figure : figures) EXPECT_TRUE(figure.expired() || figure.lock()->is_removed());
}

TEST_F(HomeTest, OnlyAHostedGameHasAReturnToStoreButtonAtTheTopRight) {
  salon.scenes().register_scene(top_menu::store_scene_name,
                                [] { return std::make_shared<platform::Scene>(); });
  const platform::ScreenMetrics& m = salon.app->metrics();
  // With a content width of 320 this taps at 290, 30.
  const std::string corner = at("tap", {m.content_width - 30, 30});
  // Without other games in the configuration the more-games button stays hidden too.
  EXPECT_EQ(salon.run("expect-visible more_games_button\n"), 1);
  EXPECT_EQ(salon.run("expect-visible return_to_store\n"), 1);
  ASSERT_EQ(salon.run(corner + "wait 400\nexpect-scene scenes.home\n"), 0) << salon.errors;

  helper_library& helper = helper_library::instance();
  helper.set_container_build(true);
  helper.preload_shared_json("store_misc");
  ASSERT_TRUE(salon.scenes().go_to("scenes.spa"));
  // Home was built for the standalone game, so it is dropped after leaving it; back_home then has
  // to build it anew as a hosted one.
  helper_library::remove_scene_entirely("scenes.home");
  back_home();
  ASSERT_EQ(salon.run("expect-visible return_to_store\n" + corner +
                      "wait 400\nexpect-scene scenes_store.menu\n"),
            0)
      << salon.errors;
  EXPECT_EQ(salon.count("lumora_store/return_store_top_menu"), 1u);
}

TEST_F(HomeTest, PrivacyButtonOpensThePolicyPage) {
  EXPECT_EQ(salon.run("tap-on privacy_policy\nexpect-opened-url https://maker.test/privacy.htm\n"),
            0)
      << salon.errors;
  EXPECT_EQ(salon.count("home/privacy_policy"), 1u);
}

}  // namespace
}  // namespace game
