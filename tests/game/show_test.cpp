/*
 * Drives the stage scene of the whole game through script commands and then inspects the scene's
 * objects, the shared game_config and the recorded sounds and ad calls. The fixture starts the
 * game, writes a picture of the dressed model where the stage looks for it, goes to the stage and
 * keeps a pointer to the live scene for the checks. The tests cover the model's size and rocking,
 * the round of backdrops, starting over and leaving. Both game_config and helper_library are
 * single shared instances, so a choice written by a test is the one the scene reads. The picture
 * has to be saved before the arrival in tests that look at the model.
 */
#include "game/scenes/show.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/lib/top_menu.h"
#include "platform/alert.h"
#include "platform/app.h"
#include "platform/emitter.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/scene.h"
#include "platform/transition.h"
#include "tests/game/salon_test_app.h"
#include "tests/platform/render_test_support.h"

namespace game {
namespace {

using testing::salon_app;

// The whole game on the built content, headless, arriving on the stage from the wardrobe with
// the picture the wardrobe saved.
class ShowTest : public ::testing::Test {
 protected:
  // Failures here are reported with EXPECT, as the fatal ASSERT macros return from the function
  // and cannot be used in a constructor.
  explicit ShowTest(const char* profile_name = "phone") : salon(profile_name) {
    salon.start();
    EXPECT_EQ(salon.run("wait 400\n"), 0) << salon.errors;
  }

  platform::App& app() { return *salon.app; }
  platform::SceneManager& scenes() { return salon.scenes(); }
  // Expects the script to succeed. A test that wants a command to fail calls salon.run itself and
  // compares the result.
  void run(const std::string& lines) { ASSERT_EQ(salon.run(lines), 0) << salon.errors; }
  const platform::AlertContent* open_alert() {
    return app().service<platform::Alerts>().open_alert();
  }

  // The wardrobe's picture of the dressed model, saved as the wardrobe saves it on this screen.
  void save_dressed_model(int pixel_width, int pixel_height) {
    // The path is built from the same save directory and file name that the configuration gives,
    // so the picture written here takes the place of the wardrobe's. Its colour is plain because
    // the tests look at sizes and the file name, not at what is drawn.
    const game_config& config = game_config::instance();
    const std::optional<std::filesystem::path> path =
        platform::resolve(helper_library::instance().SaveDirectory, config.dressup_full_save);
    ASSERT_TRUE(path);
    platform::testing::write_solid_png(*path, pixel_width, pixel_height, {0.9f, 0.3f, 0.6f, 1});
  }

  // Arrives as the wardrobe leads on, with its measure, and answers the rate prompt of the
  // first arrival.
  void arrive(const nlohmann::json& params = nlohmann::json::object()) {
    // The parameters carry the measured width and height of the model. The empty object used by
    // default means that no measure is given.
    ASSERT_TRUE(scenes().go_to(show_stage::scene_name, platform::SceneEffect::none, 0, params));
    run("wait 100\nexpect-scene scenes.show\n");
    scene = std::dynamic_pointer_cast<show_stage>(scenes().get_scene(show_stage::scene_name));
    ASSERT_TRUE(scene);
    // The prompt is answered when it is there and passed over when not, so that arrive can be
    // called again later in the same test. Left open, it would still be the open alert when a test
    // looks for another one.
    if (const platform::AlertContent* alert = open_alert(); alert && alert->title == "Rate")
      run("alert 1\nwait 100\n");
  }

  // The image paths the backdrop shows, back to front.
  std::vector<std::string> backdrop() const {
    // Images are listed by path and an emitter as "stars"; an object of another kind is left out.
    // The home backdrop thus reads sky, plane, stars, background.
    std::vector<std::string> paths;
    for (const auto& object : scene->background_group->children())
      if (const auto* image = dynamic_cast<const layout_image*>(object.get()))
        paths.push_back(image->image_path);
      else if (dynamic_cast<const platform::Emitter*>(object.get()))
        paths.emplace_back("stars");
    return paths;
  }

  // Declared before scene, so it is destroyed after it: the fixture lets go of the stage while the
  // app still exists.
  salon_app salon;
  std::shared_ptr<show_stage> scene;
};

TEST_F(ShowTest, ArrivesOnTheStageWithTheRockingModelTheButtonsAndTheRatePrompt) {
  save_dressed_model(60, 120);
  // Goes to the stage without arrive, which would answer the prompt that this test wants to see.
  ASSERT_TRUE(scenes().go_to(show_stage::scene_name, platform::SceneEffect::none, 0,
                             {{"width", 151}, {"height", 302}}));
  run("wait 100\n");
  // The first arrival after installation offers the rate prompt.
  ASSERT_TRUE(open_alert());
  EXPECT_EQ(open_alert()->title, "Rate");
  run("alert 1\nwait 100\n");
  scene = std::dynamic_pointer_cast<show_stage>(scenes().get_scene(show_stage::scene_name));
  ASSERT_TRUE(scene);
  EXPECT_EQ(backdrop(), std::vector<std::string>{"images/show/background.png"});
  ASSERT_TRUE(scene->captured_model);
  EXPECT_TRUE(scene->captured_model->loaded());
  EXPECT_EQ(scene->captured_model->resolved_path().filename(),
            game_config::instance().dressup_full_save);
  // In front of the backdrop, the pet's layer in front of her.
  const auto& children = scene->view->children();
  // Gives the position of an object among the view's children. Children are drawn in order, so a
  // lower position lies further back.
  const auto at = [&](const platform::DisplayObject* object) {
    return std::find_if(children.begin(), children.end(),
                        [&](const auto& child) { return child.get() == object; }) -
           children.begin();
  };
  EXPECT_LT(at(scene->background_group.get()), at(scene->captured_model.get()));
  EXPECT_LT(at(scene->captured_model.get()), at(scene->creature_group.get()));
  EXPECT_EQ(scene->creature_group->num_children(), 0u);

  // Rocking 0.3 degrees each way, a second each swing.
  double least = 0, most = 0;
  // The extremes are gathered over many frames because the moment at which the rocking began is
  // not known here. The run has to be long enough to take in a full swing to both sides.
  for (int frame = 0; frame < 150; ++frame) {
    app().step();
    least = std::min(least, scene->captured_model->rotation);
    most = std::max(most, scene->captured_model->rotation);
  }
  EXPECT_NEAR(most, show_stage::rocking_amplitude, 1e-3);
  EXPECT_NEAR(least, -show_stage::rocking_amplitude, 1e-3);

  // No reload on the stage; the change-background button and both arrows.
  run("tap-on icon_expand\nwait 400\nexpect-visible icon_change_background\n"
      "expect-visible icon_next_scene\nexpect-visible icon_previous_scene\n"
      "expect-visible icon_take_photo\n");
  // The command is meant to fail here: the result 1 shows that no reload button is visible.
  EXPECT_EQ(salon.run("expect-visible icon_reload\n"), 1);
  EXPECT_EQ(salon.count("show/view"), 1u);
  const std::vector<std::string>& calls = salon.ad_network->calls;
  // Just the beginning and the end of the recorded call are compared, so the part between them may
  // change freely.
  EXPECT_NE(std::find_if(calls.begin(), calls.end(),
                         [](const std::string& call) {
                           return call.starts_with("show_b ") &&
                                  call.ends_with(" banner center bottom");
                         }),
            calls.end());
  EXPECT_NE(
      std::find(salon.sounds->played.begin(), salon.sounds->played.end(), "sounds/voice_show.ogg"),
      salon.sounds->played.end());
}

// Runs the same checks on several screen profiles. The parameter is already set when the fixture
// is constructed, so it can be handed to the ShowTest constructor.
class ShowProfileTest : public ShowTest, public ::testing::WithParamInterface<const char*> {
 protected:
  ShowProfileTest() : ShowTest(GetParam()) {}
};

TEST_P(ShowProfileTest, TheModelIsShownAtExactlyTheMeasuredSizeOnHerPlace) {
  // A picture of other pixels than the measure: the measure decides.
  save_dressed_model(97, 203);
  // Fractions are used on purpose: a size rounded to whole units, such as 184 by 421, would fail
  // the comparisons below.
  arrive({{"width", 183.5}, {"height", 421.25}});
  const layout_image& model = *scene->captured_model;
  EXPECT_TRUE(model.loaded());
  EXPECT_DOUBLE_EQ(model.width(), 183.5);
  EXPECT_DOUBLE_EQ(model.height(), 421.25);
  const std::optional<nlohmann::json> girl = render::instance().get_image_info("show", "girl");
  ASSERT_TRUE(girl);
  EXPECT_DOUBLE_EQ(model.x, (*girl)["center_x"].get<double>());
  EXPECT_DOUBLE_EQ(model.y, (*girl)["center_y"].get<double>());
  // The bounds of a turned picture are larger than the picture itself, so the rocking angle is
  // taken out before measuring. This checks the size as drawn, besides the width and height that
  // the object reports.
  scene->captured_model->rotation = 0;
  const platform::Bounds on_screen = model.content_bounds();
  EXPECT_NEAR(on_screen.width(), 183.5, 1e-6);
  EXPECT_NEAR(on_screen.height(), 421.25, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Screens, ShowProfileTest,
                         ::testing::Values("phone", "tall_phone", "tablet", "phone_2_1"));

TEST_F(ShowTest, WithoutAMeasureTheModelTakesTheLayoutsSize) {
  save_dressed_model(40, 80);
  arrive();
  const std::optional<nlohmann::json> girl = render::instance().get_image_info("show", "girl");
  ASSERT_TRUE(girl);
  // The expected size comes from the layout entry, while the saved picture is 40 by 80 pixels, so
  // its pixels do not decide the size here either.
  EXPECT_DOUBLE_EQ(scene->captured_model->width(), (*girl)["img_width_px"].get<double>());
  EXPECT_DOUBLE_EQ(scene->captured_model->height(), (*girl)["img_height_px"].get<double>());
}

TEST_F(ShowTest, TheButtonStepsThroughHomeMakeupDressUpAndTheStageAndRoundAgain) {
  arrive();
  const platform::TransitionSet& transitions = app().service<platform::TransitionService>().set();
  // Taken after the arrival, so it includes the model's rocking and whatever else runs on the
  // stage.
  const std::size_t on_the_stage = transitions.size();
  const std::vector<std::string> home = {"images/home/sky.png", "images/home/plane.png", "stars",
                                         "images/home/background.png"};
  // Four backdrops form the round and the stage's own is shown on arrival. The fourth tap
  // therefore brings it back, and taps five and six begin the second round. Ending on the makeup
  // backdrop matters for the count below: the plane started by the fifth tap has to be gone by
  // then.
  const std::vector<std::vector<std::string>> after_tap = {
      home,
      {"images/makeup/background.png"},
      {"images/dressup/background.png"},
      {"images/show/background.png"},
      home,
      {"images/makeup/background.png"},
  };
  for (std::size_t tap = 0; tap < after_tap.size(); ++tap) {
    SCOPED_TRACE(tap + 1);
    run("tap-on icon_change_background\nwait 100\n");
    EXPECT_EQ(backdrop(), after_tap[tap]);
  }
  // The plane of a home backdrop flies no more once the backdrop has changed.
  EXPECT_EQ(transitions.size(), on_the_stage);
}

TEST_F(ShowTest, CancellingTheStartOverKeepsTheSceneAndEveryChoice) {
  arrive();
  run("tap-on icon_change_background\nwait 100\n");
  game_config& config = game_config::instance();
  config.selected_lipstick_file_name = "lipstick_makeup_3";
  config.selected_shoes_file_name = "shoes_makeup_4";
  // Read after one tap, so a scene that was rebuilt or reset would show the stage backdrop instead
  // and differ from it.
  const std::vector<std::string> shown = backdrop();
  run("tap-on icon_next_scene\nwait 100\n");
  ASSERT_TRUE(open_alert());
  EXPECT_EQ(open_alert()->title, "Start over");
  EXPECT_EQ(open_alert()->message, "Would you like to start over? You will lose your changes.");
  EXPECT_EQ(open_alert()->buttons, (std::vector<std::string>{"OK", "Cancel"}));
  // The number picks the button by its place in the list, counted from 1: 2 is Cancel and 1 is OK.
  run("alert 2\nwait 400\nexpect-scene scenes.show\n");
  EXPECT_EQ(scenes().get_scene(show_stage::scene_name), scene);
  EXPECT_EQ(config.selected_lipstick_file_name, "lipstick_makeup_3");
  EXPECT_EQ(config.selected_shoes_file_name, "shoes_makeup_4");
  EXPECT_EQ(backdrop(), shown);
  EXPECT_EQ(scene->cur_background_index, 2u);
}

TEST_F(ShowTest, StartingOverResetsMakeupAndDressUpOfEveryModelAndGoesHome) {
  // The hair and contacts that a model returns to after starting over. These two differ from model
  // to model, while the remaining expectations are the same for all three.
  struct expected {
    const char* model;
    const char* hair;
    const char* contacts;
  };
  for (const expected& e : {expected{"jessie", "hair_makeup_31", "contacts_makeup_12"},
                            expected{"ashley", "hair_makeup_40", "contacts_makeup_10"},
                            expected{"nicki", "hair_makeup_10", "contacts_makeup_1"}}) {
    SCOPED_TRACE(e.model);
    game_config& config = game_config::instance();
    // The choices are set away from the values expected afterwards, for example hair 2 where
    // jessie returns to hair 31, so an untouched field cannot pass for a reset one.
    config.selected_model_name = e.model;
    config.selected_hair_file_name = "hair_makeup_2";
    config.selected_lipstick_file_name = "lipstick_makeup_3";
    config.selected_necklace_file_name = "necklace_makeup_2";
    config.selected_dress_file_name = "dress_makeup_4";
    config.selected_creature_file_name = "creature_makeup_2";
    config.selected_top_file_name = "top_makeup_9";
    const helper_library& helper = helper_library::instance();
    const std::optional<std::filesystem::path> head =
        platform::resolve(helper.SaveDirectory, config.makeup_head_file_name);
    ASSERT_TRUE(head);
    // The content does not matter, as the checks ask whether the file exists. The temporary stream
    // is closed at the end of this statement, so the file is written before the next check.
    std::ofstream(*head) << "head";
    ASSERT_TRUE(platform::file_exists(helper.SaveDirectory, config.makeup_head_file_name));
    arrive();
    run("tap-on icon_next_scene\nwait 100\nalert 1\nwait 600\nexpect-scene scenes.home\n");
    EXPECT_EQ(config.selected_model_name, e.model);
    EXPECT_EQ(config.selected_hair_file_name, e.hair);
    EXPECT_EQ(config.selected_contacts_file_name, e.contacts);
    EXPECT_EQ(config.selected_lipstick_file_name, std::nullopt);
    EXPECT_EQ(config.selected_necklace_file_name, std::nullopt);
    EXPECT_EQ(config.selected_dress_file_name, std::nullopt);
    EXPECT_EQ(config.selected_creature_file_name, std::nullopt);
    // Top and pants return to a fixed garment, whereas dress, necklace, lipstick and creature
    // become empty.
    EXPECT_EQ(config.selected_top_file_name, "top_makeup_5");
    EXPECT_EQ(config.selected_pants_file_name, "pants_makeup_9");
    EXPECT_FALSE(platform::file_exists(helper.SaveDirectory, config.makeup_head_file_name));
    // The stage went once it was left.
    EXPECT_FALSE(scenes().get_scene(show_stage::scene_name));
  }
}

TEST_F(ShowTest, BackLeadsToTheWardrobeAndTheNextVisitStartsAfresh) {
  arrive();
  run("tap-on icon_change_background\nwait 100\ntap-on icon_change_background\nwait 100\n");
  const std::weak_ptr<show_stage> first = scene;
  // The fixture's own pointer has to go first, or the stage would be kept alive and the weak
  // pointer could not expire.
  scene.reset();
  run("tap-on icon_previous_scene\nwait 1000\nexpect-scene scenes.dressup\n");
  EXPECT_TRUE(first.expired());
  EXPECT_FALSE(scenes().get_scene(show_stage::scene_name));
  arrive();
  EXPECT_EQ(backdrop(), std::vector<std::string>{"images/show/background.png"});
  // Checks the position in the round and not just the picture. The earlier visit ended on the
  // makeup backdrop, so a position carried over would lead to the dress-up backdrop here instead
  // of home.
  run("tap-on icon_change_background\nwait 100\n");
  EXPECT_EQ(backdrop().front(), "images/home/sky.png");
}

}  // namespace
}  // namespace game
