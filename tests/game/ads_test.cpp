/*
 * Runs a headless app against a fake ad network and checks which calls reach that network, which
 * analytics events are logged and which scene the player arrives in. A test first calls start(),
 * which builds the app and registers plugins and scenes, then usually initialises ads directly or
 * through at_makeup(). From there it feeds network events in with deliver(), moves time with
 * app->advance() and reads the logs. The call log, the events and the arrivals belong to the test
 * fixture and are written to from inside the app, so they can still be read after a scene has
 * gone. take_calls() empties the call log, so an expectation on it covers just what happened since
 * the last take.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/ads_scene.h"
#include "game/lib/audio_library.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/misc.h"
#include "game/lib/net_reachability.h"
#include "game/lib/render.h"
#include "game/lib/render_setup.h"
#include "game/shared/scenes/email_invite.h"
#include "game/shared/scenes/ingame_ad.h"
#include "game/shared/scenes/more_games.h"
#include "game/shared/scenes/picture_taking.h"
#include "platform/app.h"
#include "platform/modules.h"
#include "platform/native.h"
#include "platform/plugins.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "tests/game/dialog_test_support.h"
#include "tests/game/fake_ad_network.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::ad_network_state;
using testing::fake_ad_network;

// Analytics events by name, in order.
class recording_analytics final : public platform::AnalyticsPlugin {
 public:
  // Shares the list with the test fixture, so what was logged stays readable whatever happens to
  // the plugin.
  explicit recording_analytics(std::shared_ptr<std::vector<std::pair<std::string, json>>> events)
      : events_(std::move(events)) {}
  void init(const platform::AnalyticsInitOptions&) override {}
  void log_event(const std::string& name, const json& params) override {
    events_->emplace_back(name, params);
  }
  void set_screen_name(const std::string&) override {}
  void set_persistent_property(const std::string&, const std::string&) override {}

 private:
  std::shared_ptr<std::vector<std::pair<std::string, json>>> events_;
};

// A station that notes every arrival with the parameters it came with.
class station final : public platform::Scene {
 public:
  // Keeps a reference and no copy, so the vector must outlive the scene; the test fixture ensures
  // this by destroying the app before its own arrivals member.
  explicit station(std::vector<std::pair<std::string, json>>& arrivals) : arrivals_(arrivals) {}
  void show(platform::ScenePhase phase, const json& params) override {
    // Other phases are ignored so that one visit adds one entry; tests that expect exactly one
    // arrival depend on it.
    if (phase == platform::ScenePhase::did) arrivals_.emplace_back(name(), params);
  }

 private:
  std::vector<std::pair<std::string, json>>& arrivals_;
};

// The google entry also names providers and a rating, while the apple entry has just the two ids.
// The blanks around " unit-i " are deliberate: tests expect the call "load_i unit-i", which proves
// the id is trimmed before use.
const json store_ad_config = {
    {"google",
     {{"interstitial_providers", {"admob", "house"}},
      {"admob_inrestital_adunitid", " unit-i "},
      {"admob_banner_adunitid", "unit-b"},
      {"content_rating", "L2"}}},
    {"apple", {{"admob_inrestital_adunitid", "unit-i"}, {"admob_banner_adunitid", "unit-b"}}}};

// A headless app on the built content with the fake ad network, recording analytics and the
// salon stations; the game's modules live in its registry and go with it.
class AdsTest : public ::testing::Test {
 protected:
  // Can be called again within one test after TearDown(), as the table-driven tests do. The
  // network state is overwritten in place and its pointer kept, because the plugin factory below
  // hands that same object to the fake network.
  void start(const char* device = "phone", const char* system_platform = "android") {
    *network = ad_network_state{};
    events->clear();
    arrivals.clear();
    // emplace destroys an app that is still there before building the next one. Both plugins are
    // switched on here, so a test that wants one off has to replace the settings afterwards.
    fixture.emplace(testing::test_app_options{
        .data = SALON_RESOURCE_DIR,
        .profile = device,
        .app = {
            .settings =
                platform::Settings(json{{"plugins", {{"ad_network", true}, {"analytics", true}}}}),
            .system = {.platform = system_platform, .version = "1.0", .target_store = "google"}}});
    // Must be set before the registrations below, since scenes() reaches the scene manager through
    // this pointer.
    app = &*fixture->app;
    // The factory captures a copy of the shared pointer, so the plugin writes to the very state
    // that the tests read and adjust.
    platform::register_plugin(
        platform::ad_network_plugin_name,
        [network = network](platform::App&) { return std::make_shared<fake_ad_network>(network); });
    platform::register_plugin(platform::analytics_plugin_name, [events = events](platform::App&) {
      return std::make_shared<recording_analytics>(events);
    });
    // The local variable hides the method of the same name within its own initialiser, so this->
    // is needed to reach the method.
    auto& scenes = this->scenes();
    // Stations stand in for the salon scenes, so arriving in one runs no game scene and just notes
    // the parameters. The break scenes registered next are the real ones under test.
    for (const char* name : game_config::salon_scenes)
      scenes.register_scene(name, [this] { return std::make_shared<station>(arrivals); });
    ads_scene::register_scene();
    ingame_ad::register_scene();
    helper_library& helper = helper_library::instance();
    // These documents cover the breaks, the advert and the game list. The sharing dialogs are not
    // among them, so tests that open those preload their own.
    for (const char* name : {"home", "makeup", "dressup"}) helper.preload_json(name);
    for (const char* name : {"dialogs_common", "ingame_ad", "more_games"})
      helper.preload_shared_json(name);
  }
  // Loops call this by hand at the end of a pass and the framework calls it once more after the
  // test. The second run does nothing, since the pointer is already null and the optional already
  // empty.
  void TearDown() override {
    app = nullptr;
    fixture.reset();
  }

  platform::SceneManager& scenes() { return app->service<platform::SceneManager>(); }
  ads_library& ads() { return ads_library::instance(); }
  // Calls the registered listener directly, in place of the network, so a test can check the
  // outcome on the next line without advancing the app.
  void deliver(const json& event) { network->listener(event); }
  // Swaps an empty list in and returns the old one, so consecutive checks never see the same call
  // twice.
  std::vector<std::string> take_calls() { return std::exchange(network->calls, {}); }
  int count_events(const std::string& name) const {
    return static_cast<int>(std::count_if(events->begin(), events->end(),
                                          [&](const auto& e) { return e.first == name; }));
  }
  void tap(platform::Point at) {
    fixture->tap(at.x, at.y);
    app->step();
  }
  // Takes the middle of the content bounds, for example x 30 for an object spanning 10 to 50, so a
  // tap lands on the object whatever its anchor.
  static platform::Point centre(const platform::DisplayObject& object) {
    const platform::Bounds b = object.content_bounds();
    return {(b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2};
  }
  // The object of the scene (the current one by default) carrying that layout file name.
  std::shared_ptr<platform::DisplayObject> find(const std::string& file_name,
                                                std::string scene_name = {}) {
    // An overlay is not the current scene, so a caller looking inside one has to pass its name.
    if (scene_name.empty()) scene_name = scenes().current_scene_name();
    // The scene must be loaded, because its view is dereferenced next without a null check.
    const auto scene = scenes().get_scene(scene_name);
    // Objects without a file name give a null pointer and are skipped. The first match wins, and
    // null is returned when none matches.
    for (const auto& object : render::get_child_objects(*scene->view))
      if (const std::string* name = file_name_of(*object); name && *name == file_name)
        return object;
    return nullptr;
  }
  // On the makeup scene with the free build's ads initialised.
  void at_makeup() {
    // The first load request stays pending after this helper, since no event answers it. A test
    // that expects a further load has to deliver an error or a closed event first.
    ads().init_ads(store_ad_config);
    scenes().go_to("scenes.makeup");
    app->advance(50);
    // Drops the arrival at makeup and the "init" and "load_i" calls, so the test proper starts
    // with empty logs.
    arrivals.clear();
    take_calls();
  }
  // Replaces the whole document, so keys from an earlier call are gone; settings that must hold
  // together have to go into one call.
  void configure(json document) { dynamic_config::instance().config = std::move(document); }
  // The in-game advert for the makeup break, with its picture downloaded.
  void configure_ingame_ad(const std::string& picture_bytes, const std::string& store_url) {
    configure({{"ingame_ad",
                {{"scene_name", "makeup"},
                 {"ad_image_url", "https://cdn.example/ads/house_ad.png"},
                 {"store_url", store_url}}}});
    // The file name equals the last part of ad_image_url, which makes the picture count as already
    // downloaded. Binary mode keeps the bytes exact, and passing bytes that are no picture tests
    // the broken case.
    std::ofstream(fixture->support / "house_ad.png", std::ios::binary) << picture_bytes;
  }
  static std::string a_picture() {
    // Borrows an icon from the built content, so the advert gets a file that really decodes as a
    // picture.
    std::ifstream file(fs::path(SALON_RESOURCE_DIR) / "shared/images/default_icon.png",
                       std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
  }

  // Created once per test and never replaced, since plugin factories hold copies of the pointer;
  // start() resets the contents instead.
  std::shared_ptr<ad_network_state> network = std::make_shared<ad_network_state>();
  std::shared_ptr<std::vector<std::pair<std::string, json>>> events =
      std::make_shared<std::vector<std::pair<std::string, json>>>();
  // Declared before the app below, and members are destroyed in reverse order, so the stations'
  // references stay valid until the app has gone.
  std::vector<std::pair<std::string, json>> arrivals;
  std::optional<testing::test_app> fixture;
  // Points into fixture and is null before start() and after TearDown().
  platform::App* app = nullptr;
};

// Parameters the leaving scene hands to a break; the tests check that they reach the next scene
// unchanged.
const json capture = {{"capture_width", 310}, {"capture_height", 420}};
// One listed game is enough for a break to open the game list when no advert comes first.
const json one_other_game = {
    {"more_games", {{"game_1", {{"title", "One"}, {"url", "https://store.example/one"}}}}}};

// --- the ad library ------------------------------------------------------------------------------

TEST_F(AdsTest, InitialisationTakesTheStoreEntryAndKeepsOneInterstitialLoading) {
  start();
  ads().init_ads(store_ad_config);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"init", "load_i unit-i"}));
  EXPECT_TRUE(network->options.child_directed);
  EXPECT_EQ(network->options.content_rating, "L2");
  EXPECT_EQ(ads().interstitial_providers, (std::vector<std::string>{"admob", "house"}));
  // Asserted and not just expected, because the next line reads the first event and needs one to
  // exist.
  ASSERT_EQ(count_events("init"), 1);
  // The provider list is logged as one string, with positions counted from 1 and joined by commas.
  EXPECT_EQ(events->front().second.at("interstitial_providers"), "1=admob,2=house");

  // A pending load holds the next one back until an error of any kind releases it.
  ads().admob_load_interstital();
  // The load requested by init_ads has not been answered yet, so this second request must not
  // reach the network.
  EXPECT_TRUE(take_calls().empty());
  deliver({{"type", "banner"}, {"phase", "error"}});
  ads().admob_load_interstital();
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"load_i unit-i"}));
  // A closed interstitial asks for the next at once.
  deliver({{"type", "interstitial"}, {"phase", "closed"}});
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"load_i unit-i"}));
}

TEST_F(AdsTest, ADelayedInitialisationKeepsTheFirstConfigurationAndStartsOnce) {
  start();
  ads().init_ads_delayed(1000, store_ad_config);
  // Differs from the first call by an empty google entry. Had it replaced the first configuration,
  // the load call expected below could not name unit-i.
  ads().init_ads_delayed(1000, json{{"google", json::object()}});
  // 900 is short of the delay of 1000, and the further 200 brings the total to 1100, just past it.
  app->advance(900);
  EXPECT_FALSE(ads().admob_initialized);
  app->advance(200);
  EXPECT_TRUE(ads().admob_initialized);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"init", "load_i unit-i"}));
  // Waits well beyond the second call's delay too, which shows that it queued no start of its own.
  app->advance(2000);
  EXPECT_TRUE(take_calls().empty());
}

TEST_F(AdsTest, TheRotationCountsEveryAllowedBreakAndShowsOnlyTheNetworksInterstitials) {
  start();
  ads().init_ads(store_ad_config);
  std::vector<bool> shown;
  for (int i = 0; i < 3; ++i) {
    // Set again before each break, so a break without an interstitial can be blamed on the
    // rotation and not on a missing ad.
    network->loaded = true;
    shown.push_back(ads().show_interstitial("spa"));
  }
  // With the providers admob and house taken in turn, breaks one and three go to admob and show.
  // Break two falls to house, which has no network interstitial, so it returns false.
  EXPECT_EQ(shown, (std::vector<bool>{true, false, true}));
  // The counter stands at 1 before the first break, so three allowed breaks bring it to 4 and log
  // the totals 2, 3 and 4. The house break counts as well, although it showed nothing.
  EXPECT_EQ(ads().num_interstitials_shown, 4);
  std::vector<int> totals;
  for (const auto& [name, params] : *events)
    if (name == "show_interstitial") totals.push_back(params.at("total_number"));
  EXPECT_EQ(totals, (std::vector<int>{2, 3, 4}));
  // "show_interstitial" is logged for each allowed break, "showing_interstitial" just for the two
  // where the network's ad came up.
  EXPECT_EQ(count_events("showing_interstitial"), 2);

  // A blocked break counts nothing.
  configure({{"ads", {{"spa", "off"}}}});
  // An ad is ready, so the refusal can come only from the switch.
  network->loaded = true;
  EXPECT_FALSE(ads().show_interstitial("spa"));
  EXPECT_EQ(ads().num_interstitials_shown, 4);

  // A new list from the configuration starts over; an empty one names no provider.
  configure({{"ads", {{"interstitial_providers", json::array()}}}});
  ads().set_dynamic_config_providers();
  EXPECT_EQ(ads().get_next_interstitial_provider(), "none");
}

TEST_F(AdsTest, SwitchesBlockOnlyOnOffAndBannersShowOnlyOnExactlyOn) {
  start();
  ads().init_ads(store_ad_config);
  struct interstitial_case {
    json value;
    bool by_default;
    bool allowed;
  };
  // Case and surrounding white space are ignored, so " off " and "Off\t" block, but the whole word
  // has to match: "offline" lets the ad through. A null here stands for a missing key, and then
  // the caller's default decides.
  for (const interstitial_case& c : std::vector<interstitial_case>{{"OFF", true, false},
                                                                   {" off ", true, false},
                                                                   {"Off\t", true, false},
                                                                   {"on", false, true},
                                                                   {"offline", true, true},
                                                                   {nullptr, true, true},
                                                                   {nullptr, false, false}}) {
    configure(c.value.is_null() ? json::object() : json{{"ads", {{"home", c.value}}}});
    EXPECT_EQ(ads().can_show_interstitial("home", c.by_default), c.allowed) << c.value;
  }
  struct banner_case {
    json value;
    bool shown;
  };
  // Stricter than interstitials: a value that is present must be exactly "on", so "On" and " on"
  // hide the banner. A missing key shows it.
  for (const banner_case& c : std::vector<banner_case>{
           {"on", true}, {nullptr, true}, {"On", false}, {" on", false}, {"off", false}}) {
    configure(c.value.is_null() ? json::object() : json{{"ads", {{"banner_spa", c.value}}}});
    take_calls();
    ads().show_banner_key("banner_spa", "smart_banner", "right", "top");
    EXPECT_EQ(take_calls().size(), c.shown ? 1u : 0u) << c.value;
  }
}

TEST_F(AdsTest, BannersAreRememberedUntilForgotten) {
  start();
  ads().init_ads(store_ad_config);
  take_calls();
  ads().show_banner("smart_banner", "right", "top");
  // Arguments left out keep their remembered values: type and horizontal place stay "smart_banner"
  // and "right", and just the vertical place changes to "bottom".
  ads().show_banner(std::nullopt, std::nullopt, "bottom");
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"show_b unit-b smart_banner right top",
                                                    "show_b unit-b smart_banner right bottom"}));

  // A dialog hides the banner and brings the same one back.
  ads().hide_ads();
  // Called without arguments it repeats the last banner as merged above, at the bottom and not at
  // its first place.
  ads().show_banner();
  EXPECT_EQ(take_calls(),
            (std::vector<std::string>{"hide_b", "show_b unit-b smart_banner right bottom"}));

  // Leaving the scene forgets it, and a late "loaded" draws no panel over the next scene.
  deliver({{"type", "banner"}, {"phase", "loaded"}});
  // The panel is built when the banner reports it has loaded, not when it is asked for. The
  // library holds it weakly, so expired() tells whether it still exists.
  EXPECT_FALSE(ads().bg_group.expired());
  ads().hide_ads(true);
  EXPECT_TRUE(ads().bg_group.expired());
  deliver({{"type", "banner"}, {"phase", "loaded"}});
  EXPECT_TRUE(ads().bg_group.expired());
  ads().show_banner();
  // The single call comes from hide_ads(true). The show_banner() after it had nothing remembered
  // to repeat, so it sent nothing.
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"hide_b"}));
  EXPECT_FALSE(ads().last_banner_type);

  // Switched off, nothing reaches the network.
  ads().disable_ads();
  ads().show_banner("banner", "center", "bottom");
  ads().hide_ads(true);
  EXPECT_TRUE(take_calls().empty());
}

TEST_F(AdsTest, ThePanelOfARightTopBannerFramesItBelowTheSafeAreaTop) {
  // This profile has a notch area at the top, which the panel must stay below, and "ios" makes the
  // library read the apple entry and take banner sizes in points.
  start("tall_phone", "ios");
  ads().init_ads(store_ad_config);
  network->banner_width = 320;  // points
  network->banner_height = 50;
  int told = 0;
  ads().on_admob_event = [&](const json&) { ++told; };
  ads().show_banner("smart_banner", "right", "top");
  EXPECT_EQ(network->calls.back(), "show_b unit-b smart_banner right top");
  // The safe area padding has to be sent before the banner is shown, hence the check on the last
  // call but one.
  EXPECT_EQ(network->calls.at(network->calls.size() - 2), "padding 44 34");
  deliver({{"type", "banner"}, {"phase", "loaded"}});
  // The outside listener still hears the event, besides the library's own handling of it.
  EXPECT_EQ(told, 1);

  const auto panel = ads().bg_group.lock();
  ASSERT_TRUE(panel);
  const render& layout = render::instance();
  const double scale = render_setup::instance().get_scale_factor();
  // Points become pixels at 3 a point, then content units through the scale, and the panel adds a
  // margin of 10 on each side. At a scale of 2 the width would be 320 * 3 / 2 + 20 = 500 and the
  // height 50 * 3 / 2 + 20 = 95.
  const double width = 320 * 3 / scale + 20, height = 50 * 3 / scale + 20;
  // The margin runs 10 past the right edge of the content, so the banner itself ends flush with
  // it; the -10 in y does the same at the top of the safe area.
  EXPECT_NEAR(panel->x, layout.content_width - width + 10, 1e-9);
  EXPECT_NEAR(panel->y, -10 + app->metrics().safe_origin_y, 1e-9);
  // Guards the check above: with a safe origin of 0 it would pass even if the library ignored the
  // safe area.
  EXPECT_GT(app->metrics().safe_origin_y, 0);
  const auto* face = dynamic_cast<const platform::Rect*>(panel->children().front().get());
  ASSERT_TRUE(face);
  EXPECT_NEAR(face->width(), width, 1e-9);
  EXPECT_NEAR(face->height(), height, 1e-9);
  // 0xCE is 206, so the fill is about 0.81 opaque. The tolerance is wider than for the positions,
  // to leave room for rounding of the colour.
  EXPECT_NEAR(face->fill.a, 0xCE / 255.0, 1e-3);
  // The distance menus keep from the banner includes both margins, so it equals the panel's height
  // and not the banner's.
  EXPECT_NEAR(ads().get_menu_banner_distance(), height, 1e-9);

  // Above the scenes, under the banner the network draws.
  EXPECT_EQ(scenes().top_layer().children().front(), panel);
  // Hiding the background keeps the panel alive, unlike hide_ads, so it can be shown again without
  // another loaded event.
  ads().set_banner_background_invisible();
  EXPECT_FALSE(panel->visible);
  ads().set_banner_background_visible();
  EXPECT_TRUE(panel->visible);
}

TEST_F(AdsTest, OnAppleDevicesMusicPausesUnderAnInterstitialOnlyWhenItPlayed) {
  for (const char* system_platform : {"ios", "android"}) {
    for (const bool music_on : {true, false}) {
      SCOPED_TRACE(std::string(system_platform) + (music_on ? " music on" : " music off"));
      start("phone", system_platform);
      audio_library& audio = audio_library::instance();
      audio.preload();
      audio.play_audio("music");
      // The music is started in both cases and then stopped for one, so "off" means a known sound
      // that is not playing and not one that was never loaded.
      if (!music_on) audio.stop_audio("music");
      ads().init_ads(store_ad_config);

      deliver({{"type", "interstitial"}, {"phase", "shown"}});
      // Of the four combinations just ios with music on expects a pause; on android the flag stays
      // false even while music plays.
      const bool pause_expected = music_on && std::string(system_platform) == "ios";
      EXPECT_EQ(audio.is_paused_by_admob, pause_expected);
      deliver({{"type", "interstitial"}, {"phase", "closed"}});
      EXPECT_FALSE(audio.is_paused_by_admob);
      // Closing must restore what was there before: music that played goes on, and music that was
      // off is not started by the advert.
      EXPECT_EQ(audio.is_audio_playing("music"), music_on);
      TearDown();
    }
  }
}

TEST_F(AdsTest, ADownloadedContentRatingMayLowerTheBuiltInOneButNeverRaiseIt) {
  struct rating_case {
    json downloaded;  // null: the document names none
    std::string taken;
  };
  // After an earlier download lowered it to "G": the next is judged against the built-in "L2",
  // and one refused leaves it as it was.
  for (const rating_case& c : std::vector<rating_case>{{"PG", "PG"},
                                                       {"L2", "L2"},
                                                       {"L1", "L1"},
                                                       {"MA", "G"},
                                                       {"T", "G"},
                                                       {"anything", "G"},
                                                       {7, "G"},
                                                       {nullptr, "L2"}}) {
    SCOPED_TRACE(c.downloaded.dump());
    start();
    // Starts from the game's own configuration and not from store_ad_config, because the built-in
    // rating is the limit under test.
    ads().init_ads(game_config::instance().ad_config);
    // This first download is always accepted and gives a value different from "L2", so the result
    // tells a refusal from a reset.
    configure({{"ads", {{"admob", {{"content_rating", "G"}}}}}});
    ads().update_admob_settings();
    configure(c.downloaded.is_null()
                  ? json::object()
                  : json{{"ads", {{"admob", {{"content_rating", c.downloaded}}}}}});
    ads().update_admob_settings();
    EXPECT_EQ(ads().ad_config.at("google").at("content_rating"), c.taken);
    TearDown();
  }
}

TEST_F(AdsTest, WithoutThePluginEveryCallDoesNothing) {
  start();
  // Replaces the settings after start(), which always switches the plugin on. The factory stays
  // registered, so the setting alone has to keep the library away from the network.
  platform::install_settings(platform::Settings(json{{"plugins", {{"ad_network", false}}}}));
  ads().init_ads(store_ad_config);
  ads().show_banner("smart_banner", "right", "top");
  EXPECT_FALSE(ads().show_interstitial("spa"));
  ads().display_banner_background();
  EXPECT_FALSE(ads().admob_initialized);
  EXPECT_TRUE(network->calls.empty());
  // Without a network the getters answer with zero or an empty string, so layout code can call
  // them without asking first.
  EXPECT_EQ(ads().get_banner_width(), 0);
  EXPECT_EQ(ads().get_banner_height(), 0);
  EXPECT_EQ(ads().get_display_density(), 0);
  EXPECT_EQ(ads().get_device_type(), "");
}

TEST_F(AdsTest, TheFirstConfigurationProcessedTakesTheProviders) {
  start();
  ads().init_ads(store_ad_config);
  // Moves the rotation on by one, to admob. If the position were kept, the second entry of the new
  // list, admob again, would come next; getting "house" below proves that the list starts over.
  ads().get_next_interstitial_provider();
  configure({{"ads", {{"interstitial_providers", {"house", "admob"}}, {"banner_provider", "x"}}}});
  // The handler is called by hand with an empty argument, so the providers must come from the
  // document set by configure().
  game_config::instance().on_config_processed({});
  EXPECT_EQ(ads().interstitial_providers, (std::vector<std::string>{"house", "admob"}));
  EXPECT_EQ(ads().banner_provider, "x");
  EXPECT_EQ(ads().get_next_interstitial_provider(), "house");
}

TEST_F(AdsTest, AnUnloadedAdLibraryHearsNoMoreEventsAndStartsNothingLater) {
  start();
  ads().init_ads(store_ad_config);
  int told = 0;
  ads().on_admob_event = [&](const json&) { ++told; };
  // Unloading has to detach the library from the network as well; otherwise the event delivered
  // next would still reach the callback.
  platform::modules().unload(ads_library::module_name);
  deliver({{"type", "banner"}, {"phase", "loaded"}});
  EXPECT_EQ(told, 0);
  game_config::instance().on_config_processed({});
  // Processing a configuration must not bring the library back just to update its providers.
  EXPECT_FALSE(platform::modules().is_loaded(ads_library::module_name));

  ads().init_ads_delayed(1000, store_ad_config);
  // Unloads while the delayed start is still waiting. Time then runs to 1500, past the delay of
  // 1000, so a timer left behind would show up as calls to the network.
  platform::modules().unload(ads_library::module_name);
  take_calls();
  app->advance(1500);
  EXPECT_TRUE(take_calls().empty());
}

// --- ad breaks -----------------------------------------------------------------------------------

TEST_F(AdsTest, EveryBranchOfABreakArrivesWithTheLeavingScenesParameters) {
  enum class branch { paid, switched_off, interstitial, nothing_loaded, ingame_ad, more_games };
  // Each pass builds a fresh app, since a break leaves its mark on the scenes, the counters and
  // the configuration. The trace prints the position in the enum, for example 2 for interstitial.
  for (const branch b : {branch::paid, branch::switched_off, branch::interstitial,
                         branch::nothing_loaded, branch::ingame_ad, branch::more_games}) {
    SCOPED_TRACE(static_cast<int>(b));
    start();
    at_makeup();
    // nothing_loaded has no line here: it is the state at_makeup() leaves, with ads on, no ad
    // ready and nothing configured to take its place.
    if (b == branch::paid) ads().disable_ads();
    if (b == branch::switched_off) configure({{"ads", {{"makeup", "OFF"}}}});
    if (b == branch::interstitial) network->loaded = true;
    if (b == branch::ingame_ad) configure_ingame_ad(a_picture(), "https://store.example/app");
    if (b == branch::more_games) configure(one_other_game);

    ads_scene::instance().show_ad_and_continue("scenes.dressup", "makeup", true, capture);
    app->advance(500);
    if (b == branch::interstitial) {
      EXPECT_EQ(std::count(network->calls.begin(), network->calls.end(), "show_i"), 1);
      // The break's own scene must be gone once the player has moved on, so that the next break
      // starts with a new one.
      EXPECT_FALSE(scenes().get_scene(ads_scene::scene_name));
    }
    if (b == branch::ingame_ad) {
      // The advert and the game list both hold the break until closed, which is why these branches
      // need a tap before the common checks below.
      EXPECT_EQ(scenes().current_scene_name(), ingame_ad::scene_name);
      EXPECT_EQ(count_events("showing_ad"), 1);
      const auto close = find("btn_close.png");
      ASSERT_TRUE(close);
      tap(centre(*close));
      tap(centre(*close));  // still bouncing: closes once
      app->advance(500);
      EXPECT_FALSE(scenes().get_scene(ingame_ad::scene_name));
    }
    if (b == branch::more_games) {
      EXPECT_EQ(scenes().current_scene_name(), more_games::scene_name);
      EXPECT_TRUE(arrivals.empty()) << "the break waits for the player";
      const auto close = find("btn_close.png");
      ASSERT_TRUE(close);
      tap(centre(*close));
      app->advance(500);
      EXPECT_FALSE(scenes().get_scene(more_games::scene_name));
    }
    // Exactly one arrival, since a break that continued twice would enter the scene again.
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].first, "scenes.dressup");
    const json& params = arrivals[0].second;
    EXPECT_EQ(params.at("capture_width"), 310);
    EXPECT_EQ(params.at("capture_height"), 420);
    // A paid game skips the break scene, so the next scene gets just the caller's parameters. The
    // other branches pass through it and also carry next_scene_name and ad_scene_name.
    EXPECT_EQ(params.contains("next_scene_name"), b != branch::paid);
    if (b != branch::paid) {
      EXPECT_EQ(params.at("ad_scene_name"), "makeup");
    }
    TearDown();
  }
}

TEST_F(AdsTest, ABreakAsksForAFreshInterstitialAndTheHomeBreakIsOffByDefault) {
  start();
  at_makeup();
  scenes().go_to("scenes.home");
  app->advance(50);
  arrivals.clear();
  // Ends the load still pending from at_makeup(), so the break is free to ask for a new one.
  deliver({{"type", "interstitial"}, {"phase", "error"}});
  // An ad is ready, so the missing "show_i" below must come from the default of false passed for
  // home and not from an empty network.
  network->loaded = true;
  ads_scene::instance().show_ad_and_continue("scenes.spa", "home", false);
  app->advance(500);
  EXPECT_EQ(take_calls(), (std::vector<std::string>{"load_i unit-i"}));
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_EQ(arrivals[0].first, "scenes.spa");
}

TEST_F(AdsTest, ASecondNextDuringABreakStartsNoSecondBreak) {
  start();
  at_makeup();
  network->loaded = true;
  ads_scene::instance().show_ad_and_continue("scenes.dressup", "makeup", true, capture);
  // Makes an ad ready again, so a second break would be able to show one if it were started.
  network->loaded = true;
  ads_scene::instance().show_ad_and_continue("scenes.dressup", "makeup", true, capture);
  app->advance(500);
  EXPECT_EQ(std::count(network->calls.begin(), network->calls.end(), "show_i"), 1);
  EXPECT_EQ(arrivals.size(), 1u);

  // Once arrived, the next break runs.
  ads_scene::instance().show_ad_and_continue("scenes.show", "dressup", true);
  app->advance(500);
  ASSERT_EQ(arrivals.size(), 2u);
  EXPECT_EQ(arrivals[1].first, "scenes.show");
}

TEST_F(AdsTest, AnInGameAdvertThatCannotOpenLeadsStraightOnWithNoInterstitial) {
  enum class fault { unreachable, not_a_picture, not_downloaded, unsafe_name };
  for (const fault f :
       {fault::unreachable, fault::not_a_picture, fault::not_downloaded, fault::unsafe_name}) {
    SCOPED_TRACE(static_cast<int>(f));
    start();
    at_makeup();
    // An interstitial is ready in each case, so the count of zero below shows that a failed advert
    // does not fall back to it.
    network->loaded = true;
    configure_ingame_ad(f == fault::not_a_picture ? "not a picture" : a_picture(),
                        "https://store.example/app");
    if (f == fault::unreachable) net_reachability::instance().network_listener(false);
    // Removed after configure_ingame_ad() has written it, leaving a configured advert whose
    // picture is absent.
    if (f == fault::not_downloaded) fs::remove(fixture->support / "house_ad.png");
    // Changes just the address, whose last part is now config.json and not a picture name; the
    // rest of the advert stays valid.
    if (f == fault::unsafe_name)
      dynamic_config::instance().config["ingame_ad"]["ad_image_url"] =
          "https://cdn.example/ads/config.json";
    ads_scene::instance().show_ad_and_continue("scenes.dressup", "makeup", true, capture);
    app->advance(500);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].first, "scenes.dressup");
    EXPECT_EQ(arrivals[0].second.at("capture_width"), 310);
    EXPECT_EQ(std::count(network->calls.begin(), network->calls.end(), "show_i"), 0);
    // The event must not be logged for an advert the player never saw.
    EXPECT_EQ(count_events("showing_ad"), 0);
    TearDown();
  }
}

// Opened from home the list leaves the banner hidden when it closes; from the top menu it brings
// the last banner back.
TEST_F(AdsTest, TheMoreGamesListHidesTheBannerAndBringsItBackUnlessKeptHidden) {
  for (const bool keep_hidden : {true, false}) {
    SCOPED_TRACE(keep_hidden);
    start();
    at_makeup();
    configure(one_other_game);
    ads().show_banner("smart_banner", "right", "top");
    // Kept as recorded, so the later check compares the returning banner with the very calls that
    // first showed it.
    const std::vector<std::string> shown = take_calls();
    auto button =
        misc::instance().draw_more_games_button("home", "more_games_lumora", 1.5, keep_hidden);
    // The button has to be part of the scene's view before a tap can reach it.
    scenes().get_scene("scenes.makeup")->view->insert(button);
    tap(centre(*button));
    app->advance(500);
    ASSERT_EQ(scenes().overlay_name(), more_games::scene_name);
    EXPECT_EQ(take_calls(), std::vector<std::string>{"hide_b"});
    // The list opens as an overlay here and makeup remains the current scene, so the name is
    // passed explicitly.
    const auto close = find("btn_close.png", more_games::scene_name);
    ASSERT_TRUE(close);
    tap(centre(*close));
    app->advance(1000);
    EXPECT_EQ(scenes().overlay_name(), "");
    // With keep_hidden the list closes without a call to the network; otherwise the same banner is
    // asked for again.
    EXPECT_EQ(take_calls(), keep_hidden ? std::vector<std::string>{} : shown);
    TearDown();
  }
}

TEST_F(AdsTest, TappingTheAdvertOpensOnlySecureAndStoreLinksAndKeepsItOpen) {
  struct link_case {
    std::string url;
    bool opens;
  };
  // The scheme decides: https and the two store schemes open, while plain http, file, javascript
  // and an empty address do not.
  for (const link_case& c : std::vector<link_case>{{"https://store.example/app", true},
                                                   {"market://details?id=x", true},
                                                   {"itms-apps://apps.example/id1", true},
                                                   {"http://store.example/app", false},
                                                   {"file:///etc/passwd", false},
                                                   {"javascript:alert(1)", false},
                                                   {"", false}}) {
    SCOPED_TRACE(c.url);
    start();
    at_makeup();
    configure_ingame_ad(a_picture(), c.url);
    ads_scene::instance().show_ad_and_continue("scenes.dressup", "makeup", true, capture);
    app->advance(500);
    const auto frame = find("ad_picture.png");
    ASSERT_TRUE(frame);
    tap(centre(*frame));
    app->advance(300);
    EXPECT_EQ(platform::opened_urls(),
              c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{});
    // The tap is logged just when the link was opened, so refused addresses do not count as taps.
    EXPECT_EQ(count_events("game_tapped"), c.opens ? 1 : 0);
    // Opening a link does not end the break: the advert stays up and the next scene waits until it
    // is closed.
    EXPECT_EQ(scenes().current_scene_name(), ingame_ad::scene_name);
    EXPECT_TRUE(arrivals.empty());
    TearDown();
  }
}

// --- around the sharing dialogs ----------------------------------------------------------------

TEST_F(AdsTest, TheSharingDialogsHideTheBannerWhileOpenAndBringTheLastOneBack) {
  start();
  for (const char* name : {"picture_taking", "email_invite"})
    helper_library::instance().preload_shared_json(name);
  at_makeup();
  const auto open_picture = [] { picture_taking::instance().show_dialog(nullptr); };
  const auto open_invite = [] { email_invite::instance().show_dialog(); };
  struct dialog_case {
    std::function<void()> open;
    const char* button;
  };
  // Covers each way out of both dialogs, because each button has to bring the banner back on its
  // own path.
  const dialog_case cases[] = {
      {open_picture, "btn_picture.png"}, {open_picture, "btn_rate.png"},
      {open_picture, "btn_cancel.png"},  {open_picture, "btn_close.png"},
      {open_invite, "btn_cancel.png"},   {open_invite, "btn_close.png"},
  };
  for (const dialog_case& c : cases) {
    SCOPED_TRACE(c.button);
    ads().show_banner("banner", "center", "bottom");
    // Builds the panel too, so the test can see that opening a dialog removes it along with the
    // banner.
    deliver({{"type", "banner"}, {"phase", "loaded"}});
    ASSERT_FALSE(ads().bg_group.expired());
    take_calls();
    c.open();
    EXPECT_EQ(take_calls(), std::vector<std::string>{"hide_b"});
    EXPECT_TRUE(ads().bg_group.expired());
    app->advance(400);
    const auto button = render::find_shown_member(c.button);
    ASSERT_TRUE(button);
    tap(centre(*button));
    // Allows 200 for the button and 400 for the dialog to close, before the overlay is checked.
    app->advance(200 + 400);
    EXPECT_EQ(scenes().overlay_name(), "");
    // The library remembers the type and place, as the dialog closes without naming them.
    EXPECT_EQ(take_calls(), std::vector<std::string>{"show_b unit-b banner center bottom"});
    // The banner came back while the dialog closed; its panel with it.
    deliver({{"type", "banner"}, {"phase", "loaded"}});
    // Lets whatever the dialog started run out, so it cannot add calls to the next case.
    app->advance(1000);
  }
}

TEST_F(AdsTest, ThePhotoLeavesTheBannersPanelOut) {
  start();
  helper_library::instance().preload_shared_json("picture_taking");
  at_makeup();
  // Sends photos to a folder of the test app, where the saved file can be found and counted.
  platform::set_folder_root(platform::Folder::pictures, app->folders().photo_library);
  // This app runs as android, where the sizes count as pixels and are not multiplied as the points
  // on ios are.
  network->banner_width = 960;  // pixels
  network->banner_height = 150;
  ads().show_banner("banner", "center", "bottom");
  picture_taking::instance().show_dialog(nullptr);
  app->advance(400);
  tap(centre(*render::find_shown_member("btn_picture.png")));
  app->advance(200 + 400);
  // Puts the panel on the screen before the photo is saved, which is the moment the test is about.
  deliver({{"type", "banner"}, {"phase", "loaded"}});
  const auto panel = ads().bg_group.lock();
  ASSERT_TRUE(panel);
  // Beside its title, where only the panel's own colour shows.
  const platform::Bounds b = panel->content_bounds();
  const double x = b.minx + 12, y = (b.miny + b.maxy) / 2;
  // A control: the panel's blue really is on the screen at this point. Without it the dark pixel
  // in the photo could just mean a badly chosen spot.
  EXPECT_GT(fixture->pixel(*platform::capture_screen(*app), x, y).b, 0.5);
  app->advance(1000);
  // The panel is left out of the photo but must be visible to the player again afterwards.
  EXPECT_TRUE(panel->visible);
  std::vector<fs::path> photos;
  for (const auto& entry : fs::directory_iterator(app->folders().photo_library))
    photos.push_back(entry.path().filename());
  ASSERT_EQ(photos.size(), 1u);
  const auto photo =
      testing::picture_as_screen(*app, platform::Folder::pictures, photos[0].string());
  ASSERT_TRUE(photo);
  // Reads the same point as on the screen, where blue was above 0.5; below 0.2 means the panel was
  // not drawn into the photo.
  EXPECT_LT(fixture->pixel(*photo, x, y).b, 0.2);
}

}  // namespace
}  // namespace game
