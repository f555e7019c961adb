/*
 * Starts the whole game through its entry module and checks what the start did and in which order.
 * The order is seen from outside: file-open events from the kernel, the module creation log, and
 * plugins that look at the game at the moment it initialises them. In the standalone game
 * main::instance() is itself the start, so plugins, settings, system information and stored files
 * must be in place before that call. Inside a host the same call only loads the entry, and
 * container_initialize() does the starting.
 */
#include "game/main.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/global_events.h"
#include "game/lib/helper_library.h"
#include "game/lib/local_settings.h"
#include "platform/app.h"
#include "platform/data.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/native.h"
#include "platform/plugins.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/settings.h"
#include "platform/system_info.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using platform::Folder;

// The files a start opens below the resource folder, in the order it opens them, as the kernel
// saw them: nothing in the game is asked to report its own steps.
class OpenedFiles {
 public:
  // Only files opened after construction are seen, so this must exist before the start. The
  // descriptor is non-blocking so that take() can stop when no events are left.
  OpenedFiles(const fs::path& root, std::initializer_list<const char*> folders)
      : fd_(inotify_init1(IN_NONBLOCK)) {
    // An event carries only a watch number and a name inside the folder, so the map leads from the
    // number back to the folder. A watch does not reach into subfolders, which is why each folder
    // is listed.
    for (const char* folder : folders)
      watched_[inotify_add_watch(fd_, (root / folder).c_str(), IN_OPEN)] = folder;
  }
  // Closing the descriptor also drops its watches.
  ~OpenedFiles() { close(fd_); }

  // "json/home.json", ...; a file opened twice in a row counts once.
  std::vector<std::string> take() {
    std::vector<std::string> names;
    // The events are read in place through a cast, so the buffer needs the alignment of the event
    // type.
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t length;
    // One read can return many events. With none left it returns -1, which ends the loop. Events
    // read here are gone from the queue, so a later take() reports only newer ones.
    while ((length = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* at = buffer; at < buffer + length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        // A zero length means the event is about the watched folder itself; opened directories are
        // skipped as well.
        if (event->len > 0 && !(event->mask & IN_ISDIR)) {
          std::string name = watched_[event->wd] + "/" + event->name;
          // Only neighbours are merged: opens of a, a, b, a come out as a, b, a.
          if (names.empty() || names.back() != name) names.push_back(std::move(name));
        }
        // Events vary in size: the name follows the fixed header, and len counts it with its
        // padding.
        at += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
  std::map<int, std::string> watched_;
};

// Registered under the name of the first scene, so that a test can look at the start without the
// real home.
class EmptyScene final : public platform::Scene {};

// What the start had done by the time it initialised analytics.
struct SeenAtAnalyticsInit {
  std::vector<std::string> documents;  // the registered layout documents
  // True if some handler took the injected back key.
  bool back_key = false;
};

// The analytics plugin, looking at the game when it is initialised.
class WatchingAnalytics final : public platform::AnalyticsPlugin {
 public:
  // The record is shared with the fixture, so the test can read it however long the app keeps the
  // plugin. It stays empty until init runs.
  explicit WatchingAnalytics(std::shared_ptr<std::optional<SeenAtAnalyticsInit>> seen)
      : seen_(std::move(seen)) {}
  void init(const platform::AnalyticsInitOptions&) override {
    SeenAtAnalyticsInit now;
    for (const auto& [key, record] : helper_library::instance().json_files)
      now.documents.push_back(key);
    // The up half of a press shows whether the handler is there without opening its dialog.
    now.back_key = platform::App::current().service<platform::Input>().inject_key(
        "back", platform::KeyEvent::Phase::up);
    *seen_ = std::move(now);
  }
  void log_event(const std::string&, const nlohmann::json&) override {}
  void set_screen_name(const std::string&) override {}
  void set_persistent_property(const std::string&, const std::string&) override {}

 private:
  std::shared_ptr<std::optional<SeenAtAnalyticsInit>> seen_;
};

// The ad network, noting whether the music had started when the game initialised it.
class WatchingAdNetwork final : public platform::AdNetworkPlugin {
 public:
  // The optional keeps two cases apart: empty means the network was never initialised, false means
  // it was and no music was playing.
  explicit WatchingAdNetwork(std::shared_ptr<std::optional<bool>> music_at_init)
      : music_at_init_(std::move(music_at_init)) {}
  void init(platform::Owner, platform::AdListener, const platform::AdInitOptions&) override {
    *music_at_init_ = audio_library::instance().is_audio_playing("music");
  }
  void load_i(const std::string&) override {}
  // No advert is ever reported as ready.
  bool is_loaded_i() const override { return false; }
  void show_i() override {}
  void show_b(const std::string&, const std::string&, const std::string&,
              const std::string&) override {}
  void hide_b() override {}
  void set_banner_padding(double, double) override {}
  std::optional<double> get_banner_width() const override { return std::nullopt; }
  std::optional<double> get_banner_height() const override { return std::nullopt; }
  double get_display_density() const override { return 1; }
  std::string get_device_type() const override { return "phone"; }

 private:
  std::shared_ptr<std::optional<bool>> music_at_init_;
};

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda holds its own copy of the pointer, so it does not depend on the fixture object.
    platform::register_plugin(platform::analytics_plugin_name,
                              [seen = seen_at_analytics_init](platform::App&) {
                                return std::make_shared<WatchingAnalytics>(seen);
                              });
    app.service<platform::SceneManager>().register_scene(
        main::first_scene, [] { return std::make_shared<EmptyScene>(); });
  }

  // The position in the creation log. A name that is not there gives the size of the log, so a
  // module that was not created never passes as an early one.
  std::size_t created_at(const std::string& name) const {
    const auto& log = platform::modules().creation_log();
    return std::find(log.begin(), log.end(), name) - log.begin();
  }

  // The down half of the press makes the handler act, unlike the up half that the analytics plugin
  // sends, so it is used only after the start has been examined.
  bool back_key_handled() {
    return app.service<platform::Input>().inject_key("back", platform::KeyEvent::Phase::down);
  }

  std::shared_ptr<std::optional<SeenAtAnalyticsInit>> seen_at_analytics_init =
      std::make_shared<std::optional<SeenAtAnalyticsInit>>();
  // The data is writable because the host test moves folders out of it. Analytics is switched on
  // in the settings so that the watching plugin gets initialised.
  testing::test_app fixture{
      {.data = "layout/startup",
       .writable_data = true,
       .app = {.settings = platform::Settings(nlohmann::json{{"plugins", {{"analytics", true}}}}),
               .system = {.platform = "android", .target_store = "google"}}}};
  // These refer into the fixture, so they have to be declared after it.
  platform::testing::ScratchFolder &resources = fixture.resources, &support = fixture.support,
                                   &temporary = fixture.temporary;
  platform::App& app = *fixture.app;
};

// Fourteen files but thirteen layout documents: the music is opened right after the sound document
// that names it, before the game documents follow.
const std::vector<std::string> documents_in_start_order = {"shared/json/dialogs_common.json",
                                                           "shared/json/email_invite.json",
                                                           "shared/json/more_games.json",
                                                           "shared/json/picture_taking.json",
                                                           "shared/json/ingame_ad.json",
                                                           "json/audio.json",
                                                           "sounds/music.wav",
                                                           "json/home.json",
                                                           "json/spa.json",
                                                           "json/makeup.json",
                                                           "json/dressup.json",
                                                           "json/misc.json",
                                                           "json/show.json",
                                                           "json/brushes.json"};

TEST_F(MainTest, LoadingTheEntryStartsTheStandaloneGame) {
  // The watches must be set before the entry is loaded, since loading it opens the files.
  OpenedFiles opened(resources.path(), {"json", "shared/json", "sounds"});
  main::instance();

  // Five shared documents, then the sound document and its music, then seven game documents.
  // The short sounds decode off the event thread, whenever it gets to them.
  std::vector<std::string> files = opened.take();
  const std::string short_sound = "sounds/tap.wav";
  // The short sound may turn up anywhere in the list, or not yet. It is taken out so the rest can
  // be compared in order, and its count is kept for the check at the end.
  const std::ptrdiff_t decoded_early = std::erase(files, short_sound);
  EXPECT_EQ(files, documents_in_start_order);
  EXPECT_EQ(helper_library::instance().json_files.size(), 13u);

  // Analytics comes after every layout document and the back-key handler.
  ASSERT_TRUE(*seen_at_analytics_init);
  // The first star follows the shared pointer, the second the optional, which the assertion above
  // has shown to be filled.
  const SeenAtAnalyticsInit& seen = **seen_at_analytics_init;
  // The keys are gathered the same way as in the plugin, so equal lists mean that no document was
  // registered after analytics was initialised.
  std::vector<std::string> registered;
  for (const auto& [key, record] : helper_library::instance().json_files) registered.push_back(key);
  EXPECT_EQ(seen.documents, registered);
  EXPECT_TRUE(seen.back_key);

  // The metrics, the renderer and the tall-screen fixes are there before the sounds; the session
  // and the events come after them, and the entry itself counts as loaded last.
  const std::size_t sounds = created_at(audio_library::module_name);
  for (const char* early :
       {helper_library::module_name, "lib.render_setup", "lib.render", "lib.tall_phone"})
    EXPECT_LT(created_at(early), sounds) << early;
  EXPECT_LT(sounds, created_at(game_config::module_name));
  EXPECT_LT(created_at(game_config::module_name), created_at(global_events::module_name));
  EXPECT_EQ(platform::modules().creation_log().back(), main::module_name);

  EXPECT_FALSE(platform::console_enabled());
  EXPECT_FALSE(helper_library::instance().is_container());
  EXPECT_EQ(helper_library::instance().appstore_config, game_config::instance().appstore_config);
  EXPECT_TRUE(back_key_handled());
  // The size is tested first, so begin() is only followed when there is an entry.
  EXPECT_TRUE(audio_library::instance().channel_mapping.size() == 1 &&
              audio_library::instance().channel_mapping.begin()->second == "music");

  auto& scenes = app.service<platform::SceneManager>();
  EXPECT_EQ(scenes.current_scene_name(), "scenes.home");
  // The change to the first scene is still running when the start returns, and is over within 200
  // ms.
  EXPECT_TRUE(scenes.in_effect());
  app.advance(200);
  EXPECT_FALSE(scenes.in_effect());

  EXPECT_TRUE(audio_library::instance().play_audio("tap"));  // decoded by now, or at once
  // Whether the sound was opened before the first take() or after it, the two counts add up to
  // one: 1 + 0 or 0 + 1.
  EXPECT_EQ(decoded_early + std::ranges::count(opened.take(), short_sound), 1);
}

TEST_F(MainTest, StandaloneStartListensForConfigurationAndSystemEvents) {
  main::instance();
  game_config& config = game_config::instance();
  int configurations = 0, saves = 0;
  // The handlers are replaced after the start, so the counters show only what the event listeners
  // call from here on.
  config.on_update_appstore_config = [&] { ++configurations; };
  config.on_save_local_settings = [&] { ++saves; };

  global_events::instance().dispatch_event("on_config_downloaded", {{"has_been_updated", true}});
  EXPECT_EQ(configurations, 1);

  std::ofstream(temporary / "suspend.script") << "suspend\nresume\n";
  EXPECT_EQ(platform::run_script(app, temporary / "suspend.script"), 0);
  // The suspend and the resume together save once.
  EXPECT_EQ(saves, 1);
}

TEST_F(MainTest, StandaloneStartCountsTheLaunchAndSuspendAndExitSaveIt) {
  // Written before the start, which reads the stored count of 4 and adds this launch to make 5.
  platform::write_file_atomic(support / "user_info.json",
                              R"({"rating": {"game_session_count": 4, "rate_shown_count": 1}})");
  main::instance();
  EXPECT_EQ(local_settings::instance().get_game_session_count(), 5);
  // Reads the file anew on each call, so it shows what has been saved and not what local_settings
  // holds in memory.
  const auto stored_sessions = [&] {
    return platform::json_read_file(support / "user_info.json")->at("rating")["game_session_count"];
  };
  // The new count is only in memory so far; the suspend below writes the 5.
  EXPECT_EQ(stored_sessions(), 4);

  std::ofstream(temporary / "suspend.script") << "suspend\n";
  EXPECT_EQ(platform::run_script(app, temporary / "suspend.script"), 0);
  EXPECT_EQ(stored_sessions(), 5);
  // Raises the count to 6, so that the save on exit can be told apart from the one on suspend.
  local_settings::instance().increment_session_count();
  ASSERT_TRUE(platform::post_system_event(platform::SystemEvent::exit));
  // The posted exit event is handled in this step.
  app.step();
  EXPECT_EQ(stored_sessions(), 6);
}

TEST_F(MainTest, TheFreeBuildStartsTheAdLibraryBeforeTheMusic) {
  auto music_at_init = std::make_shared<std::optional<bool>>();
  platform::install_settings(
      platform::Settings(nlohmann::json{{"plugins", {{"ad_network", true}}}}));
  platform::register_plugin(platform::ad_network_plugin_name, [music_at_init](platform::App&) {
    return std::make_shared<WatchingAdNetwork>(music_at_init);
  });
  main::instance();
  // An empty optional would not equal false, so this also shows that the network was initialised
  // at all.
  EXPECT_EQ(*music_at_init, std::optional<bool>(false));
  EXPECT_TRUE(ads_library::instance().admob_initialized);
  EXPECT_TRUE(ads_library::instance().ads_enabled);
}

TEST_F(MainTest, ThePaidBuildSwitchesAdvertsOffWithoutStartingTheAdLibrary) {
  platform::SystemInfo system;
  system.platform = "android";
  system.target_store = "amazon";
  // The build is not set directly; the start has to work it out from this system information, as
  // the assertion below confirms.
  system.version = "PAID 1.0";
  platform::install_system_info(system);
  main::instance();
  ASSERT_EQ(helper_library::instance().build, "paid");
  EXPECT_FALSE(ads_library::instance().ads_enabled);
  // Two separate facts: adverts are off, and the library was not initialised first and then
  // switched off.
  EXPECT_FALSE(ads_library::instance().admob_initialized);
  EXPECT_TRUE(ads_library::instance().ad_config.is_null());
}

TEST_F(MainTest, InsideAHostLoadingWaitsForTheContainerStart) {
  // The game's own documents and sounds come from its downloaded folder.
  fs::create_directories(support / "g1");
  // The folders are moved, not just copied, so a lookup in the resource folder would find nothing.
  // The shared documents stay behind in the resources.
  for (const char* folder : {"json", "sounds"}) {
    fs::copy(resources / folder, support / "g1" / folder, fs::copy_options::recursive);
    fs::remove_all(resources / folder);
  }
  helper_library& helper = helper_library::instance();
  // The host settings come before the entry is loaded, because loading decides whether to start at
  // once. The key is also the name of the folder made above.
  helper.set_container_build(true);
  helper.set_game_app();
  helper.current_container_game_key = "g1";

  main& entry = main::instance();
  auto& scenes = app.service<platform::SceneManager>();
  // Loading the entry registers the game's own home; this test looks at the start alone.
  scenes.register_scene(main::first_scene, [] { return std::make_shared<EmptyScene>(); });
  EXPECT_TRUE(helper.json_files.empty());
  EXPECT_EQ(scenes.current_scene_name(), "");
  // Asked of the module list, since calling instance() would load the library and spoil the check.
  EXPECT_FALSE(platform::modules().is_loaded(audio_library::module_name));

  entry.container_initialize();
  EXPECT_EQ(scenes.current_scene_name(), "scenes.home");
  EXPECT_EQ(helper.json_files.size(), 13u);
  std::size_t shared = 0;
  for (const auto& [key, record] : helper.json_files) {
    // Shared documents keep their resource path, while the game's own get its key in front, as in
    // g1/json/home.json, and are read from the support folder.
    EXPECT_TRUE(key.starts_with(record.is_shared ? "shared/json/" : "g1/json/")) << key;
    EXPECT_EQ(record.directory, record.is_shared ? Folder::resource : Folder::support) << key;
    shared += record.is_shared;
  }
  // Five of the thirteen are shared, which leaves the sound document and seven others to the game.
  EXPECT_EQ(shared, 5u);
  EXPECT_TRUE(audio_library::instance().is_audio_playing("music"));

  // What the host has done already stays the host's.
  EXPECT_TRUE(platform::console_enabled());
  EXPECT_FALSE(back_key_handled());
  EXPECT_FALSE(platform::modules().is_loaded(game_config::module_name));
  EXPECT_FALSE(platform::modules().is_loaded(global_events::module_name));
}

}  // namespace
}  // namespace game
