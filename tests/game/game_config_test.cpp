/*
 * Checks the game's shared configuration: what each model wears after a reset, picture names,
 * scene cleanup, voice clips, tool collision boxes, store tables and system events. The fixture
 * starts a small app and takes the one game_config instance from it, and tests change that
 * instance directly. Selections are compared as whole maps from slot name to value, so a slot
 * changed by mistake fails as clearly as one forgotten. Work that belongs to other parts of the
 * game is reached through hooks, which the tests replace with counters or a list of steps.
 */
#include "game/game_config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "game/lib/audio_library.h"
#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/settings.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using selection = game_config::selection;

class GameConfigTest : public ::testing::Test {
 protected:
  // The members below are set up in this order and lean on the fixture: app refers into it, and
  // config is fetched only once the app exists.
  testing::test_app fixture{{.data = "core", .app = {.content_width = 450}}};
  platform::testing::ScratchFolder &support = fixture.support, &temporary = fixture.temporary;
  platform::App& app = *fixture.app;
  game_config& config = game_config::instance();
};

// Every selection that the resets touch, by name, so tables can say what each should hold.
std::map<std::string, selection*> slots(game_config& c) {
  // The values are pointers into the config passed in, so a change through them changes the game's
  // own state. The map must not outlive that instance.
  return {
      {"hair", &c.selected_hair_file_name},
      {"contacts", &c.selected_contacts_file_name},
      {"face_paint", &c.selected_face_paint_file_name},
      {"eyeliner_right", &c.selected_eyeliner_right_file_name},
      {"eyeliner_left", &c.selected_eyeliner_left_file_name},
      {"eyeshadow_right", &c.selected_eyeshadow_right_file_name},
      {"eyeshadow_left", &c.selected_eyeshadow_left_file_name},
      {"blush_right", &c.selected_blush_right_file_name},
      {"blush_left", &c.selected_blush_left_file_name},
      {"mascara_right", &c.selected_mascara_right_file_name},
      {"mascara_left", &c.selected_mascara_left_file_name},
      {"lipstick", &c.selected_lipstick_file_name},
      {"necklace", &c.selected_necklace_file_name},
      {"earrings", &c.selected_earrings_file_name},
      {"crown", &c.selected_crown_file_name},
      {"tights", &c.selected_tights_file_name},
      {"dress", &c.selected_dress_file_name},
      {"cape", &c.selected_cape_file_name},
      {"gloves", &c.selected_gloves_file_name},
      {"shoes", &c.selected_shoes_file_name},
      {"wand", &c.selected_wand_file_name},
      {"creature", &c.selected_creature_file_name},
      {"pants", &c.selected_pants_file_name},
      {"top", &c.selected_top_file_name},
  };
}

// Copies the values, so a snapshot taken before a reset stays as it was.
std::map<std::string, selection> selections(game_config& c) {
  std::map<std::string, selection> values;
  for (const auto& [name, slot] : slots(c)) values[name] = *slot;
  return values;
}

// Nothing in every slot but the ones given.
std::map<std::string, selection> wearing(game_config& c,
                                         const std::map<std::string, selection>& worn) {
  std::map<std::string, selection> all;
  for (const auto& [name, slot] : slots(c)) all[name] = std::nullopt;
  // A name that is not among the slots would add an extra entry, and the comparison would then
  // fail rather than overlook a misspelling.
  for (const auto& [name, value] : worn) all[name] = value;
  return all;
}

// Something chosen in every slot, as after a whole play-through.
void choose_everything(game_config& c) {
  // Each value carries its slot's name, such as "hair_chosen", so a value that ends up in the
  // wrong slot can be recognised.
  for (const auto& [name, slot] : slots(c)) *slot = name + "_chosen";
}

// Checks the state before any reset; it differs from what makeup_reinit() gives, so the two sets
// of defaults must not be merged.
TEST_F(GameConfigTest, SessionStartsWithJessiesFirstLook) {
  EXPECT_TRUE(config.is_music_enabled);
  EXPECT_EQ(config.selected_model_name, "jessie");
  EXPECT_EQ(selections(config), wearing(config, {{"hair", "hair_makeup_6"},
                                                 {"contacts", "contacts_makeup_5"},
                                                 {"dress", "dress_makeup_1"},
                                                 {"top", "top_makeup_1"}}));
}

// The hair and contacts depend on the model, while the clothes come out the same for all four
// cases.
TEST_F(GameConfigTest, ResetsGiveEachModelHerLook) {
  struct Case {
    const char* model;
    // An empty selection means nothing is chosen, which is what a model unknown to the config gets
    // for both.
    selection hair, contacts;
  };
  const Case cases[] = {
      {"jessie", "hair_makeup_31", "contacts_makeup_12"},
      {"ashley", "hair_makeup_40", "contacts_makeup_10"},
      {"nicki", "hair_makeup_10", "contacts_makeup_1"},
      {"stranger", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    config.selected_model_name = c.model;
    // Filled anew for each model, so a slot that the reset misses still holds its "_chosen" value
    // and fails the comparison.
    choose_everything(config);

    config.makeup_reinit();
    std::map<std::string, selection> expected = wearing(config, {{"hair", c.hair},
                                                                 {"contacts", c.contacts},
                                                                 {"dress", "dress_makeup_1"},
                                                                 {"wand", "wand_makeup_10"},
                                                                 {"pants", "pants_makeup_9"},
                                                                 {"top", "top_makeup_5"}});
    EXPECT_EQ(selections(config), expected);

    config.dressup_reload();
    // Coming straight after makeup_reinit(), the second reset changes only the dress: wand, pants
    // and top already hold the values it gives them.
    expected["dress"] = std::nullopt;
    EXPECT_EQ(selections(config), expected);
    EXPECT_EQ(config.selected_model_name, c.model);
  }
}

// Of the 24 slots, seven are emptied and three go back to a default; the other 14 must come
// through untouched.
TEST_F(GameConfigTest, DressupReloadKeepsMakeupHairAndJewelleryAndResetsTheClothes) {
  choose_everything(config);
  // Starts from the full snapshot and changes only what the reset should change, so anything else
  // that moves is reported.
  std::map<std::string, selection> expected = selections(config);
  config.dressup_reload();
  for (const char* cleared : {"crown", "tights", "dress", "cape", "gloves", "shoes", "creature"})
    expected[cleared] = std::nullopt;
  expected["wand"] = "wand_makeup_10";
  expected["pants"] = "pants_makeup_9";
  expected["top"] = "top_makeup_5";
  EXPECT_EQ(selections(config), expected);
}

TEST_F(GameConfigTest, PictureNamesCarryTheScreensSuffix) {
  // The names below are written for this suffix; on another screen scale they would not match, so
  // the test stops here.
  ASSERT_EQ(app.image_suffix(), "@2x");
  EXPECT_EQ(config.makeup_head_file_name, "makeup_head@2x.png");
  EXPECT_EQ(config.dressup_full_save, "dressup_full@2x.png");
  // The name for loading carries no suffix, unlike the one for saving; code that looks for the
  // file on disk needs the latter.
  EXPECT_EQ(config.dressup_full_load, "dressup_full.png");
}

TEST_F(GameConfigTest, MakeupReinitDeletesTheHeadPictureAndResetsTheMakeupScene) {
  const platform::Folder pictures = helper_library::instance().SaveDirectory;
  ASSERT_TRUE(helper_library::save_file(pictures, config.makeup_head_file_name, "png", false));
  // The wardrobe's picture is put beside the head's to show that the makeup reset deletes only its
  // own.
  ASSERT_TRUE(helper_library::save_file(pictures, config.dressup_full_save, "png", false));
  config.makeup_reinit();  // without a makeup scene loaded
  EXPECT_FALSE(platform::file_exists(pictures, config.makeup_head_file_name));
  EXPECT_TRUE(platform::file_exists(pictures, config.dressup_full_save));

  int resets = 0;
  // The hook was unset in the call above, and the reset had to cope with that; now that it is set,
  // it must run exactly once.
  config.on_reset_makeup = [&] { ++resets; };
  config.makeup_reinit();
  EXPECT_EQ(resets, 1);
}

// Empty scene and module types: the cleanup goes by name, so nothing in them matters.
class NamedScene final : public platform::Scene {};
struct NamedSceneState {};

TEST_F(GameConfigTest, CleanUpScenesKeepsOnlyTheSceneOnScreen) {
  auto& scenes = app.service<platform::SceneManager>();
  auto& registry = platform::modules();
  for (const char* name : game_config::salon_scenes) {
    scenes.register_scene(name, [] { return std::make_shared<NamedScene>(); });
    registry.register_module<NamedSceneState>(name);
    // Asking for the module loads it, which gives the cleanup something to unload.
    registry.module<NamedSceneState>(name);
  }
  scenes.register_scene("shared.scenes.more_games", [] { return std::make_shared<NamedScene>(); });
  for (const char* name : {"scenes.home", "scenes.makeup", "scenes.dressup", "scenes.show",
                           "shared.scenes.more_games", "scenes.spa"}) {
    // Visiting the scenes creates them, and the order matters: scenes.spa comes last and so is the
    // one on screen when the cleanup runs.
    ASSERT_TRUE(scenes.go_to(name));
    app.step();
  }
  config.clean_up_scenes();
  for (const char* name : game_config::salon_scenes) {
    // Both the scene and the module of the same name have to go, except for the scene on screen,
    // which would otherwise lose its state while in use.
    const bool kept = std::string(name) == "scenes.spa";
    EXPECT_EQ(scenes.get_scene(name) != nullptr, kept) << name;
    EXPECT_EQ(registry.is_loaded(name), kept) << name;
  }
  // A shared scene outside the salon's own list is left alone, even though it is not on screen.
  EXPECT_NE(scenes.get_scene("shared.scenes.more_games"), nullptr);
  EXPECT_EQ(scenes.current_scene_name(), "scenes.spa");
}

// The choice is random, so the test checks a range. At one in six, 600 calls give 100 plays on
// average with a standard deviation of about 9, so limits of 60 and 140 lie more than four
// deviations away and chance failures are very rare.
TEST_F(GameConfigTest, VoiceClipsPlayOnAboutOneCallInSix) {
  struct counting_channels final : sound_channels {
    int* plays;
    explicit counting_channels(int* p) : plays(p) {}
    platform::SoundHandle load(platform::Folder, std::string_view, bool) override { return {1}; }
    void unload(platform::SoundHandle) override {}
    // Counts the play and hands out channel numbers 0 to 7 in turn.
    int play(platform::SoundHandle, bool, double) override { return (*plays)++ % 8; }
    void stop(int) override {}
    void stop_all() override {}
    void pause(int) override {}
    void resume(int) override {}
    void fade_out(int, double) override {}
    double volume(int) const override { return 1; }
    void set_volume(int, double) override {}
    bool is_playing(int) const override { return true; }  // every clip still sounds
  };
  int plays = 0;
  // The counting channels go in before preload(), so that the clips are loaded through them and
  // not through real sound.
  audio_library::instance().set_channels(std::make_unique<counting_channels>(&plays));
  audio_library::instance().preload();
  for (int i = 0; i < 600; ++i) config.play_random_specific("voice_great");
  EXPECT_GT(plays, 60);
  EXPECT_LT(plays, 140);
  plays = 0;
  // A choice between two clips must still play on about one call in six; the list decides which
  // clip, not how often.
  for (int i = 0; i < 600; ++i) config.play_random({"voice_great", "click"});
  EXPECT_GT(plays, 60);
  EXPECT_LT(plays, 140);
}

TEST_F(GameConfigTest, CollisionRectangleSitsAtItsOffsetHiddenAndFollowsTheTool) {
  platform::Group desk;
  auto tool = std::make_shared<platform::Group>();
  desk.insert(tool);
  // The tweezers' box is 6 by 12 and centred 60 to the left of the tool and 10 above it. With the
  // tool at (100, 200) its centre is (40, 190), and it spans 37 to 43 across and 184 to 196 down.
  tool->x = 100, tool->y = 200;
  auto rect = config.draw_collision_rect("tweezers", *tool);
  ASSERT_NE(rect, nullptr);
  // Being a child of the tool is what makes the box move and turn with it.
  EXPECT_EQ(rect->parent(), tool.get());
  EXPECT_FALSE(rect->visible);
  EXPECT_EQ(rect->fill.r, 0);
  EXPECT_EQ(rect->fill.g, 1);
  EXPECT_EQ(rect->fill.b, 1);
  platform::Bounds b = rect->content_bounds();
  EXPECT_DOUBLE_EQ(b.minx, 100 - 60 - 3);
  EXPECT_DOUBLE_EQ(b.maxx, 100 - 60 + 3);
  EXPECT_DOUBLE_EQ(b.miny, 200 - 10 - 6);
  EXPECT_DOUBLE_EQ(b.maxy, 200 - 10 + 6);

  // Hidden, it still finds its target; and it moves with the tool.
  auto target = std::make_shared<platform::Rect>(10, 10);
  // Placed exactly on the centre of the box, so the two overlap while the tool stands at 100.
  target->x = 40, target->y = 190;
  desk.insert(target);
  EXPECT_TRUE(helper_library::has_collided(rect.get(), target.get()));
  // The box's centre moves along to 140, a hundred away from the target.
  tool->x = 200;
  EXPECT_FALSE(helper_library::has_collided(rect.get(), target.get()));
  tool->rotation = 180;  // the offset turns with the tool: now 60 to the right
  b = rect->content_bounds();
  // Compared with a small tolerance, since turning by 180 degrees goes through sines and cosines
  // that are not exact.
  EXPECT_NEAR((b.minx + b.maxx) / 2, 260, 1e-9);

  // A tool without an entry gives null, so callers with a name that may be unknown have to check.
  EXPECT_EQ(config.draw_collision_rect("no_such_tool", *tool), nullptr);
  for (const char* entry :
       {"cleanser", "exfoliator", "gel", "hose", "tweezers", "mist", "powder", "eyeliner",
        "eyeshadow", "blush", "mascara", "lipstick", "face_paint_brush", "makeup_remover"})
    EXPECT_TRUE(config.makeup_config.contains(entry)) << entry;
}

TEST_F(GameConfigTest, StoreTablesComeFromTheSettingsInTheirForms) {
  // Only a few values are given, so the checks can tell what is taken from the settings from what
  // the config fills in itself.
  platform::install_settings(platform::Settings(
      json{{"product", {{"name", "Test Salon"}}},
           {"ad_config",
            {{"google",
              {{"game_key", "00000000-0000-4000-8000-000000000003"},
               {"admob_app_id", "ca-app-pub-0000000000000000~0000000006"},
               {"admob_inrestital_adunitid", "ca-app-pub-0000000000000000/0000000007"},
               {"admob_banner_adunitid", "ca-app-pub-0000000000000000/0000000008"}}}}},
           {"appstore_config",
            {{"google_free", {{"app_url", "https://play.example/google.free.salon.example"}}},
             {"nook_paid", {{"nook_EAN", "0000000000000"}}}}}}));
  // The tables are built when the module loads, so it is unloaded for the new settings to count.
  // From here on the test uses fresh, not the fixture's config.
  platform::modules().unload(game_config::module_name);
  game_config& fresh = game_config::instance();

  const json& google = fresh.ad_config.at("google");
  EXPECT_EQ(google.at("game_key").get<std::string>().size(), 36u);
  // The settings name no providers, rating or test mode for google; these come from the config's
  // own defaults.
  EXPECT_EQ(google.at("interstitial_providers"), json::array({"admob"}));
  EXPECT_EQ(google.at("banner_provider"), "admob");
  EXPECT_EQ(google.at("content_rating"), "L2");
  EXPECT_EQ(google.at("google_designed_for_families"), false);
  EXPECT_EQ(google.at("admob_test_mode"), false);
  EXPECT_EQ(google.at("admob_inrestital_adunitid"), "ca-app-pub-0000000000000000/0000000007");
  EXPECT_EQ(fresh.ad_config.at("amazon").at("content_rating"), "OFF");
  // Apple's table leaves out keys that do not apply to it, so readers must not expect the same
  // keys for each store.
  EXPECT_FALSE(fresh.ad_config.at("apple").contains("content_rating"));
  EXPECT_FALSE(fresh.ad_config.at("apple").contains("admob_app_id"));
  // The store "none" still has the ad unit keys, filled with a placeholder, so code that looks
  // them up finds a string.
  const json& none = fresh.ad_config.at("none");
  EXPECT_EQ(none.at("game_key"), "");
  EXPECT_EQ(none.at("admob_banner_adunitid"), "this-is-a-simulator");
  EXPECT_EQ(none.at("admob_inrestital_adunitid"), "this-is-a-simulator");

  EXPECT_EQ(fresh.appstore_config.size(), 8u);
  const json& free_google = fresh.appstore_config.at("google_free");
  EXPECT_EQ(free_google.at("app_url"), "https://play.example/google.free.salon.example");
  // The settings gave only app_url for this store; the other fields are added around it.
  EXPECT_TRUE(free_google.contains("rate_appid"));
  EXPECT_EQ(free_google.at("external_controls"), json::object());
  // The subject and body of the message are made from the product's name in the settings.
  EXPECT_EQ(free_google.at("subject"), "Test Salon");
  EXPECT_NE(free_google.at("body").get<std::string>().find("Test Salon"), std::string::npos);
  EXPECT_EQ(free_google.at("enable_email"), true);
  EXPECT_EQ(fresh.appstore_config.at("none_paid").at("enable_email"), false);
  EXPECT_FALSE(fresh.appstore_config.at("amazon_paid").contains("rate_appid"));
  EXPECT_EQ(fresh.appstore_config.at("nook_paid").at("nook_EAN"), "0000000000000");
}

TEST_F(GameConfigTest, ConfigProcessedRunsItsStepsInOrderSkippingEmptyOnes) {
  // The names are collected in a list rather than counted, because the order of the steps is what
  // is being checked.
  std::vector<std::string> steps;
  config.on_download_ingame_ad = [&] { steps.push_back("ad"); };
  config.on_update_appstore_config = [&] { steps.push_back("appstore"); };
  config.on_update_ad_providers = [&] { steps.push_back("providers"); };
  config.on_config_processed({{"name", "on_config_downloaded"}, {"has_been_updated", true}});
  EXPECT_EQ(steps, (std::vector<std::string>{"ad", "appstore", "providers"}));
}

// Saving happens on suspend on both platforms, while putting paint layers away and bringing them
// back is done on android only.
TEST_F(GameConfigTest, SystemEventsHibernateLayersOnAndroidAndSaveSettings) {
  using event = game_config::system_event;
  struct Case {
    const char* platform;
    event what;
    // The number of calls expected of each hook for one event: android's suspend, with 1, 0, 1,
    // puts the layers away and saves.
    int hibernations, restorations, saves;
  };
  const Case cases[] = {
      {"android", event::suspend, 1, 0, 1}, {"android", event::resume, 0, 1, 0},
      {"android", event::exit, 0, 0, 1},    {"ios", event::suspend, 0, 0, 1},
      {"ios", event::resume, 0, 0, 0},      {"ios", event::other, 0, 0, 0},
  };
  for (const Case& c : cases) {
    platform::SystemInfo info;
    info.platform = c.platform;
    // Changes the platform that the helper reports without starting another app, so one fixture
    // serves all the cases.
    helper_library::instance().init_variables(info);
    int hibernations = 0, restorations = 0, saves = 0;
    // The hooks are set again in each round because they refer to counters that live only for that
    // round.
    config.on_suspend_paint_layers = [&] { ++hibernations; };
    config.on_resume_paint_layers = [&] { ++restorations; };
    config.on_save_local_settings = [&] { ++saves; };
    config.handle_system_event(c.what);
    EXPECT_EQ(hibernations, c.hibernations) << c.platform << static_cast<int>(c.what);
    EXPECT_EQ(restorations, c.restorations) << c.platform << static_cast<int>(c.what);
    EXPECT_EQ(saves, c.saves) << c.platform << static_cast<int>(c.what);
  }
}

// Covers the link the test before leaves out: there the handler is called directly, here the
// events come from the platform through a script.
TEST_F(GameConfigTest, AttachedHandlersHearThePlatformsSystemEvents) {
  int saves = 0;
  config.on_save_local_settings = [&] { ++saves; };
  config.attach_system_event_handlers();
  config.attach_system_event_handlers();  // once is enough
  const fs::path script = temporary / "events.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // script is read.
  std::ofstream(script) << "suspend\nresume\nsuspend\n";
  ASSERT_EQ(platform::run_script(app, script), 0);
  // Two suspends save once each and the resume saves nothing. Handlers attached twice would give
  // 4.
  EXPECT_EQ(saves, 2);
}

}  // namespace
}  // namespace game
