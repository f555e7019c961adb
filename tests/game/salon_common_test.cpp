/*
 * Drives a game's launch and clean-up from inside a host app and checks what each leaves behind.
 * The fixture builds the app as a host showing a store scene with its music playing. Each test
 * then calls the launcher, steps app time past the delays, and reads the result from shared
 * singletons: the helper library, audio library, module registry and scene manager. Those
 * singletons keep their state between the cases of one test, so a looped test returns to the store
 * and cleans up before its next case.
 */
#include "game/lib/salon_common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/game_config.h"
#include "game/lib/audio_library.h"
#include "game/lib/beluga_cdn.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/emailer.h"
#include "game/lib/error_reporter.h"
#include "game/lib/file_host.h"
#include "game/lib/game_state.h"
#include "game/lib/global_events.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/lib/top_menu.h"
#include "game/main.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/modules.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "tests/game/salon_test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// Also the name of the game's folder: it prefixes the keys of the game's documents and the paths
// of its sounds, as in "salon_makeover/json/home.json".
const std::string game_key = "salon_makeover";
// The server and the content host differ only by port, so an endpoint pointed at the wrong one of
// the two still fails its check.
const std::string development_server = "http://127.0.0.1:8090";
const std::string development_cdn = "http://127.0.0.1:8091";

// The host's menu, as far as the game sees it: the scene its return-to-store leads to. As a host
// would, it may clean the game up as soon as it is on screen.
class store_menu final : public platform::Scene {
 public:
  // The flag is held by reference, so a test can switch the clean-up on after the scene has been
  // registered.
  explicit store_menu(const bool& cleans_up) : cleans_up_(cleans_up) {}
  void show(platform::ScenePhase phase, const nlohmann::json&) override {
    // Waits for the did phase, when the menu has replaced the game's scene. The result is dropped
    // because cleanup_game merely returns false when no game runs.
    if (phase == platform::ScenePhase::did && cleans_up_) salon_common::instance().cleanup_game();
  }

 private:
  const bool& cleans_up_;
};

// A host app on an Amazon build whose version says paid, so that the launch's "free" flavour and
// its undoing both show; the game's pack is the built content, installed in the game's folder.
class SalonCommonTest : public ::testing::Test {
 protected:
  // The order matters. The game's folder is linked before a launch can look for it, and the build
  // kind and host role are set before the shared documents are loaded.
  void SetUp() override {
    fs::create_directory_symlink(SALON_RESOURCE_DIR, salon.fixture.support / game_key);
    helper.set_container_build(true);
    helper.set_host_app();
    for (const char* name : salon_common::host_shared_documents) helper.preload_shared_json(name);
    audio_library& audio = audio_library::instance();
    // The recording channels learn which file a sound belongs to when it is loaded, so they go in
    // before the preload. A sound loaded earlier would be noted under an empty name.
    audio.set_channels(std::make_unique<testing::recording_channels>(salon.sounds));
    audio.preload();
    // The host's music has to be running before a launch, or there would be nothing for the launch
    // to fade.
    audio.play_audio("music");
    salon.scenes().register_scene(top_menu::store_scene_name,
                                  [this] { return std::make_shared<store_menu>(menu_cleans_up); });
    salon.scenes().go_to(top_menu::store_scene_name);
    advance(100);
  }

  void advance(double ms) { salon.app->advance(ms); }
  // Waits half a second beyond the launch delay, so the game has reached its home scene on return.
  // A failed assertion leaves only this helper; the calling test carries on with its next line.
  void launch_and_settle() {
    ASSERT_TRUE(common.launch_game(game_key));
    advance(salon_common::launch_delay_ms + 500);
    ASSERT_EQ(salon.scenes().current_scene_name(), "scenes.home");
  }
  // Spends 400 ms of app time on each change of scene, which counts towards any delay the scene
  // left or entered has started.
  void go(const std::string& scene) {
    salon.scenes().go_to(scene, platform::SceneEffect::fade, game_config::scene_fade_time);
    advance(400);
  }
  // The slash in the prefix limits the match to the game's own folder; host documents such as
  // "shared/json/dialogs_common.json" do not count.
  bool holds_game_document() const {
    return std::any_of(helper.json_files.begin(), helper.json_files.end(),
                       [](const auto& entry) { return entry.first.starts_with(game_key + "/"); });
  }
  // Matches any part of the file's path, so a sound can be named without its folder or extension.
  std::size_t plays_of(const std::string& sound) const {
    return static_cast<std::size_t>(
        std::count_if(salon.sounds->played.begin(), salon.sounds->played.end(),
                      [&](const std::string& file) { return file.find(sound) != file.npos; }));
  }
  // The creation log has one entry for each time a module was made and keeps it after removal.
  // Tests therefore compare counts taken before and after rather than expect a fixed number.
  std::size_t creations_of(const std::string& module) const {
    const auto& log = platform::modules().creation_log();
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), module));
  }
  // Picture folder files, as the game writes them.
  bool picture_exists(const std::string& name) const {
    return platform::file_exists(helper.SaveDirectory, name);
  }
  void write_picture(const std::string& name) const {
    std::ofstream(*platform::resolve(helper.SaveDirectory, name)) << "picture";
  }

  // Declared first because members are initialised in order: the app must exist before helper and
  // common below ask for their instances.
  testing::salon_app salon{
      "phone",
      [](platform::SystemInfo& system) {
        system.target_store = "amazon";
        system.version = "PAID 1.0";
      },
      {{"development", {{"server_origin", development_server}, {"cdn_origin", development_cdn}}}}};
  helper_library& helper = helper_library::instance();
  salon_common& common = salon_common::instance();
  // Off by default, so the tests call cleanup_game themselves and can check its result; the census
  // test turns it on.
  bool menu_cleans_up = false;
};

TEST_F(SalonCommonTest, LaunchFadesTheMusicAndStartsTheGameFromItsFolderOnlyAfterTheDelay) {
  const std::string host_music = audio_library::instance().get_audio_record("music")->file_path;
  ASSERT_EQ(helper.store_build, "amazon_paid");
  // Throws away what set-up logged, so the next take_log holds only what the launch wrote.
  salon.fixture.take_log();
  ASSERT_TRUE(common.launch_game(game_key));
  EXPECT_NE(salon.fixture.take_log().find("Launching game: " + game_key), std::string::npos);
  // The flavour changes as soon as the launch is accepted, while the host role, the game key and
  // the entry module wait for the delay to end.
  EXPECT_EQ(helper.build, "free");
  EXPECT_EQ(helper.store_build, "amazon_free");
  ASSERT_EQ(salon.sounds->fades.size(), 1u);
  EXPECT_EQ(salon.sounds->fades[0], std::make_pair(host_music, salon_common::music_fade_ms));

  // Looks 20 ms before the delay ends and then, 40 ms later, 20 ms after it, so the start is
  // pinned to that window.
  advance(salon_common::launch_delay_ms - 20);
  EXPECT_FALSE(helper.current_container_game_key);
  EXPECT_TRUE(helper.is_host_app);
  EXPECT_FALSE(platform::modules().is_loaded(main::module_name));
  EXPECT_EQ(salon.scenes().current_scene_name(), top_menu::store_scene_name);

  advance(40);
  EXPECT_EQ(helper.current_container_game_key, game_key);
  EXPECT_EQ(helper.current_game_main, "game_main");
  EXPECT_FALSE(helper.is_host_app);
  EXPECT_TRUE(platform::modules().is_loaded("game_main"));
  EXPECT_EQ(salon.scenes().current_scene_name(), "scenes.home");
  EXPECT_TRUE(helper.json_files.contains(game_key + "/json/home.json"));
  // The game's music has the same relative path as the host's, but under the game's folder; the
  // prefix tells the two apart.
  EXPECT_EQ(plays_of(game_key + "/" + host_music), 1u) << "the game's own music";
  advance(500);
  EXPECT_GT(salon.scenes().get_scene("scenes.home")->view->num_children(), 0u);
}

// Each case acts in the middle of a waiting launch. The two refused calls must leave the first
// launch to finish, while the clean-up must stop it from ever starting.
TEST_F(SalonCommonTest, WhileALaunchWaitsAnotherIsRefusedAndACleanUpCancelsIt) {
  struct Case {
    const char* during_the_delay;
    std::function<bool(salon_common&)> act;
    bool accepted;
    bool game_runs_after;
  };
  const Case cases[] = {
      {"another launch", [](salon_common& c) { return c.launch_game("another_game"); }, false,
       true},
      {"an update run", [](salon_common& c) { return c.install_updates_and_launch_game(game_key); },
       false, true},
      {"a clean-up", [](salon_common& c) { return c.cleanup_game(); }, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.during_the_delay);
    const std::size_t entries = creations_of(main::module_name);
    ASSERT_TRUE(common.launch_game(game_key));
    // This has to stay below launch_delay_ms, or the act would meet a running game instead of a
    // waiting launch.
    advance(700);
    EXPECT_EQ(c.act(common), c.accepted);
    // Long enough for the first launch, and for a second one wrongly accepted, to have started.
    advance(3000);
    EXPECT_EQ(helper.current_container_game_key.has_value(), c.game_runs_after);
    // Counting creations shows that the game was entered exactly once; the game key alone would
    // look the same after two entries.
    EXPECT_EQ(creations_of(main::module_name), entries + (c.game_runs_after ? 1 : 0));
    if (c.game_runs_after) {
      EXPECT_EQ(helper.current_container_game_key, game_key);
      go(top_menu::store_scene_name);
      ASSERT_TRUE(common.cleanup_game());
    }
    // Checked after every case, since the next one relies on starting from the host with its paid
    // build restored.
    EXPECT_EQ(salon.scenes().current_scene_name(), top_menu::store_scene_name);
    EXPECT_TRUE(helper.is_host_app);
    EXPECT_EQ(helper.store_build, "amazon_paid");
    // The fade the launch began does not outlast the host's music coming back.
    advance(salon_common::music_fade_ms + 500);
    EXPECT_TRUE(audio_library::instance().is_audio_playing("music"));
  }
  EXPECT_FALSE(common.cleanup_game()) << "no game runs";
}

TEST_F(SalonCommonTest, AnUpdateRunLaunchesOnlyAnInstalledGameAndKeepsNoListener) {
  // The uninstalled case must come first: the download state set for the second case is not
  // cleared again.
  for (const bool installed : {false, true}) {
    SCOPED_TRACE(installed ? "installed" : "not installed");
    if (installed) game_state::instance().set_value(game_key, "download_state", "downloaded");
    // Counted before the call, so a listener the update run adds and does not take away shows as a
    // difference.
    const std::size_t listeners = global_events::instance().listener_count();
    EXPECT_EQ(common.install_updates_and_launch_game(game_key), installed);
    EXPECT_EQ(global_events::instance().listener_count(), listeners);
    EXPECT_FALSE(common.current_game_key);
    advance(salon_common::launch_delay_ms + 500);
    EXPECT_EQ(helper.current_container_game_key.has_value(), installed);
    EXPECT_EQ(platform::modules().is_loaded(main::module_name), installed);
    go(top_menu::store_scene_name);
    // The clean-up returns true only when a game was launched, so it confirms from the other side
    // that the uninstalled case started nothing.
    EXPECT_EQ(common.cleanup_game(), installed);
  }
}

TEST_F(SalonCommonTest, CleanUpLeavesTheHostAsItWasAndTheGameToLoadAfresh) {
  launch_and_settle();
  game_config& config = game_config::instance();
  // These picks differ from a new session's jessie, dress_makeup_1 and no lipstick, so the checks
  // at the end can tell a fresh session from the old one.
  config.selected_model_name = "nicki";
  config.selected_dress_file_name = "dress_makeup_7";
  config.selected_lipstick_file_name = "lipstick_makeup_3";
  // Names kept: the session goes with the clean-up.
  const std::string head_picture = config.makeup_head_file_name;
  const std::string dressup_capture = config.dressup_full_save;
  write_picture(head_picture);
  write_picture(dressup_capture);
  // Planted by hand, so that the clean-up has an entry to clear from the renderer's set.
  render::instance().missing_tables.insert("spa_mask");
  // Weak pointers watch the entry and the session without keeping them alive. They expire only if
  // nothing else still owns the objects, which is more than the registry no longer listing them.
  const std::weak_ptr<main> entry = platform::modules().module<main>(main::module_name);
  const std::weak_ptr<game_config> session =
      platform::modules().module<game_config>(game_config::module_name);
  // The makeup station leaves its side menu's module loaded and forgets it as it goes.
  go("scenes.makeup");
  go(top_menu::store_scene_name);
  const std::vector<std::string> game_modules = {"game_main", "game_config", "scenes.shared",
                                                 "objects.accessory_menu"};
  for (const std::string& module : game_modules)
    ASSERT_TRUE(platform::modules().is_loaded(module)) << module;
  salon.fixture.take_log();

  ASSERT_TRUE(common.cleanup_game());
  const std::string log = salon.fixture.take_log();
  for (const std::string& module : game_modules) {
    EXPECT_NE(log.find("Removing module " + module), std::string::npos) << module;
    EXPECT_FALSE(platform::modules().is_loaded(module)) << module;
  }
  EXPECT_TRUE(entry.expired());
  EXPECT_TRUE(session.expired());
  EXPECT_FALSE(helper.current_container_game_key);
  EXPECT_FALSE(helper.current_game_main);
  EXPECT_FALSE(holds_game_document());
  EXPECT_TRUE(render::instance().missing_tables.empty());
  // The counterpart of the check on game documents: the host's shared ones must survive.
  EXPECT_TRUE(helper.json_files.contains("shared/json/dialogs_common.json"));
  EXPECT_FALSE(picture_exists(head_picture));
  EXPECT_FALSE(picture_exists(dressup_capture));
  EXPECT_TRUE(helper.is_container());
  EXPECT_TRUE(helper.is_host_app);
  EXPECT_EQ(helper.build, "paid");
  EXPECT_EQ(helper.store_build, "amazon_paid");
  EXPECT_TRUE(salon.scenes().hidden_scene_names().empty());
  const std::string host_music = audio_library::instance().get_audio_record("music")->file_path;
  EXPECT_EQ(salon.sounds->played.back(), host_music);

  // The old session has expired by now, so this call makes a new one, which must start from the
  // defaults.
  game_config& fresh = game_config::instance();
  EXPECT_EQ(fresh.selected_model_name, "jessie");
  EXPECT_EQ(fresh.selected_dress_file_name, "dress_makeup_1");
  EXPECT_FALSE(fresh.selected_lipstick_file_name);

  const std::size_t entries = creations_of(main::module_name);
  launch_and_settle();
  EXPECT_EQ(creations_of(main::module_name), entries + 1);
  EXPECT_TRUE(helper.json_files.contains(game_key + "/json/home.json"));
}

// Each case enters the spa and then stays, goes home or returns to the store. The greeting comes
// after a delay, so leaving in time must keep it from playing.
TEST_F(SalonCommonTest, AStationsGreetingIsSilentOnceThePlayerHasLeftIt) {
  struct Case {
    const char* leaving;
    std::optional<std::string> to;
    bool clean_up;
    std::size_t greetings;
  };
  const Case cases[] = {
      {"staying", std::nullopt, false, 1},
      {"home within the delay", "scenes.home", false, 0},
      {"back to the store and cleaned up", top_menu::store_scene_name, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.leaving);
    launch_and_settle();
    // Plays add up over the cases, so only the growth is checked: before + 1 when the player
    // stays, and before + 0 in the other two.
    const std::size_t before = plays_of("voice_jessie_spa");
    go("scenes.spa");
    if (c.to) go(*c.to);
    if (c.clean_up) {
      ASSERT_TRUE(common.cleanup_game());
    }
    advance(3000);
    EXPECT_EQ(plays_of("voice_jessie_spa"), before + c.greetings);
    // The store case has already cleaned up; the others do so here, so the next launch is not
    // refused.
    if (!c.clean_up) {
      go(top_menu::store_scene_name);
      ASSERT_TRUE(common.cleanup_game());
    }
  }
}

TEST_F(SalonCommonTest, AdTestModeMarksTheStoresOfTheKindOfBuild) {
  struct Case {
    bool container;
    std::set<std::string> marked;
  };
  const Case cases[] = {{false, {"amazon", "google"}}, {true, {"apple", "google"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.container ? "container" : "standalone");
    helper.set_container_build(c.container);
    // A fresh copy for each case keeps the marks of one kind of build out of the other's result.
    nlohmann::json ad_config = game_config::instance().ad_config;
    common.enable_ad_testmode(ad_config);
    // An unmarked store needs an explicit false: reading an absent key gives null, which does not
    // equal false. "none" is marked in neither case.
    for (const char* store : {"apple", "amazon", "google", "none"}) {
      SCOPED_TRACE(store);
      EXPECT_EQ(ad_config[store]["admob_test_mode"], c.marked.contains(store));
      EXPECT_EQ(ad_config[store]["admob_debug_log"], c.marked.contains(store));
    }
  }
}

TEST_F(SalonCommonTest, DevelopmentPointsEveryEndpointAtTheDevelopmentServerWithoutLoggingIt) {
  nlohmann::json ad_config = game_config::instance().ad_config;
  salon.fixture.take_log();
  common.enable_development(ad_config);
  EXPECT_EQ(dynamic_config::instance().config_url, development_server + "/api/config");
  EXPECT_EQ(emailer::instance().email_url, development_server + "/api/emailer");
  EXPECT_EQ(error_reporter::instance().submit_error_url, development_server + "/api/submit_error");
  EXPECT_EQ(beluga_cdn::instance().host_url, development_cdn);
  EXPECT_EQ(file_host::instance().host_url, development_cdn);
  // The fixture is a container build, so google and apple are the stores marked here, as in the
  // container case above.
  EXPECT_EQ(ad_config["google"]["admob_test_mode"], true);
  EXPECT_EQ(ad_config["apple"]["admob_test_mode"], true);
  const std::string log = salon.fixture.take_log();
  // Both development origins share this host, so one search covers them both.
  EXPECT_EQ(log.find("127.0.0.1"), std::string::npos) << log;
}

// What lives while the host shows its menu.
struct census {
  std::size_t timers = 0, transitions = 0, stage_objects = 0, listeners = 0, modules = 0;
  // Compares every field, so one leftover of any kind fails the check.
  bool operator==(const census&) const = default;
};
// Lets the test framework print both counts in words when they differ.
std::ostream& operator<<(std::ostream& out, const census& c) {
  return out << c.timers << " timers, " << c.transitions << " transitions, " << c.stage_objects
             << " display objects, " << c.listeners << " event listeners, " << c.modules
             << " modules";
}

TEST_F(SalonCommonTest, TwentyLaunchesAndCleanUpsLeaveNothingBehind) {
  const auto take_census = [&] {
    census now{salon.app->service<platform::TimerService>().queue().size(),
               salon.app->service<platform::TransitionService>().set().size(),
               render::get_all_stage_objects().size(), global_events::instance().listener_count()};
    // Counted last: the look at the listeners loads their module.
    const auto& created = platform::modules().creation_log();
    // A module made in several cycles is in the log several times; the set counts it once.
    for (const std::string& name : std::set<std::string>(created.begin(), created.end()))
      if (platform::modules().is_loaded(name)) ++now.modules;
    return now;
  };
  // From here on, returning to the store cleans the game up from within the scene change, with no
  // call from the test.
  menu_cleans_up = true;
  std::optional<census> after_first;
  for (int cycle = 1; cycle <= 20; ++cycle) {
    SCOPED_TRACE(cycle);
    launch_and_settle();
    go("scenes.spa");
    go(top_menu::store_scene_name);
    ASSERT_FALSE(helper.current_container_game_key);
    // Gives timers and transitions still running after the change of scene time to end before they
    // are counted.
    advance(1000);
    // The first cycle sets the measure, since modules loaded once may rightly stay. Cycles 2 to 20
    // must then match it exactly, so even one extra object per cycle fails at the second.
    if (!after_first)
      after_first = take_census();
    else
      EXPECT_EQ(take_census(), *after_first);
  }
}

}  // namespace
}  // namespace game
