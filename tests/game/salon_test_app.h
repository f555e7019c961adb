#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/lib/audio_library.h"
#include "game/main.h"
#include "platform/app.h"
#include "platform/plugins.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/settings.h"
#include "platform/system_info.h"
#include "tests/game/fake_ad_network.h"
#include "tests/game/net_test_support.h"
#include "tests/game/test_app.h"

namespace game::testing {

// The platform's sound channels, with a note of what was played and paused.
class recording_channels final : public sound_channels {
 public:
  // Kept apart from the channels and shared with the test, because the channels themselves are
  // handed over to the audio library.
  struct log {
    std::map<std::uint32_t, std::string> files;  // sound id -> file
    std::map<int, std::string> on_channel;       // what each channel last started
    std::set<int> paused;
    std::vector<std::string> played;                    // files, in order
    std::vector<std::pair<std::string, double>> fades;  // file, fade time
    // Looks up what each paused channel last started. A channel paused before it started anything
    // has no entry, and the lookup throws.
    bool is_paused(const std::string& file) const {
      for (int channel : paused)
        if (on_channel.at(channel) == file) return true;
      return false;
    }
  };
  explicit recording_channels(std::shared_ptr<log> notes) : notes_(std::move(notes)) {}

  // The real channels issue the sound's id, so the file can be noted only after the real load.
  platform::SoundHandle load(platform::Folder folder, std::string_view path, bool stream) override {
    const platform::SoundHandle sound = real_->load(folder, path, stream);
    notes_->files[sound.id] = std::string(path);
    return sound;
  }
  void unload(platform::SoundHandle sound) override { real_->unload(sound); }
  int play(platform::SoundHandle sound, bool looping, double fade_in_ms) override {
    const int channel = real_->play(sound, looping, fade_in_ms);
    notes_->played.push_back(notes_->files[sound.id]);
    notes_->on_channel[channel] = notes_->files[sound.id];
    // Channels are reused: a new sound on a channel that was paused must not count as paused.
    notes_->paused.erase(channel);
    return channel;
  }
  void stop(int channel) override { real_->stop(channel); }
  void stop_all() override { real_->stop_all(); }
  void pause(int channel) override {
    notes_->paused.insert(channel);
    real_->pause(channel);
  }
  void resume(int channel) override {
    notes_->paused.erase(channel);
    real_->resume(channel);
  }
  void fade_out(int channel, double ms) override {
    // A fade names only a channel, so the file comes from what that channel last started.
    notes_->fades.emplace_back(notes_->on_channel[channel], ms);
    real_->fade_out(channel, ms);
  }
  double volume(int channel) const override { return real_->volume(channel); }
  void set_volume(int channel, double volume) override { real_->set_volume(channel, volume); }
  bool is_playing(int channel) const override { return real_->is_playing(channel); }

 private:
  std::unique_ptr<sound_channels> real_ = make_platform_sound_channels();
  std::shared_ptr<log> notes_;
};

// The whole game, started as a standalone app on the built content of this build, headless on
// a device profile, with an ad network the test answers for; scripts drive it as they drive the
// salon program.
class salon_app {
 public:
  // `settings` go over the test's own.
  explicit salon_app(const char* profile_name = "phone",
                     const std::function<void(platform::SystemInfo&)>& adjust = {},
                     const nlohmann::json& settings = nlohmann::json::object())
      : fixture(options(profile_name, adjust, settings)) {
    // Registered in the body, when all members exist: analytics and ad_network are declared after
    // fixture and are not yet set while it is being built. The factories hold their own shared
    // pointers to the notes.
    platform::register_plugin(platform::analytics_plugin_name, [calls = analytics](platform::App&) {
      return std::make_shared<net_testing::RecordingAnalytics>(calls);
    });
    platform::register_plugin(
        platform::ad_network_plugin_name,
        [state = ad_network](platform::App&) { return std::make_shared<fake_ad_network>(state); });
  }

  // Loads the game, which goes home.
  void start() {
    // The recording channels must be in place before the game's entry is made, so that its first
    // sounds are noted too.
    audio_library::instance().set_channels(std::make_unique<recording_channels>(sounds));
    main::instance();
  }

  // Runs the lines as a script; what went wrong is in `errors`.
  int run(const std::string& lines) {
    const std::filesystem::path script = fixture.temporary.path() / "test.script";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it is run.
    std::ofstream(script) << lines;
    ::testing::internal::CaptureStderr();
    const int code = platform::run_script(*app, script);
    // Replaces the text of any earlier run.
    errors = ::testing::internal::GetCapturedStderr();
    return code;
  }

  platform::SceneManager& scenes() { return app->service<platform::SceneManager>(); }
  // How often the event "category/name" was logged.
  std::size_t count(const std::string& event) const {
    // An event without a category is counted under "/name", since the missing part reads as empty.
    return static_cast<std::size_t>(
        std::count_if(analytics->begin(), analytics->end(), [&](const auto& call) {
          return call.call == "log_event" &&
                 call.params.value("category", "") + "/" + call.name == event;
        }));
  }

  test_app fixture;
  // Refers into fixture, which therefore has to be declared above it.
  std::optional<platform::App>& app = fixture.app;
  std::shared_ptr<std::vector<net_testing::AnalyticsCall>> analytics =
      std::make_shared<std::vector<net_testing::AnalyticsCall>>();
  std::shared_ptr<recording_channels::log> sounds = std::make_shared<recording_channels::log>();
  std::shared_ptr<ad_network_state> ad_network = std::make_shared<ad_network_state>();
  std::string errors;

 private:
  // Static because it runs while fixture is being initialised, before the other members exist.
  static test_app_options options(const char* profile_name,
                                  const std::function<void(platform::SystemInfo&)>& adjust,
                                  const nlohmann::json& settings) {
    platform::SystemInfo system{
        .platform = "android", .target_store = "google", .android_package_name = "com.maker.salon"};
    // Runs on top of the defaults, so a test changes only the fields it cares about; an empty
    // function leaves them as they are.
    if (adjust) adjust(system);
    nlohmann::json all{
        {"plugins", {{"analytics", true}, {"ad_network", true}}},
        {"ad_config",
         {{"google",
           {{"admob_banner_adunitid", "unit-b"}, {"admob_inrestital_adunitid", "unit-i"}}}}},
        {"privacy_policy", {{"site", "https://maker.test"}}}};
    // Merges object by object: a test's "development" entry is added beside the defaults, a value
    // under an existing key replaces it, and a null removes the key.
    all.merge_patch(settings);
    return {.data = SALON_RESOURCE_DIR,
            .profile = profile_name,
            .app = {.settings = platform::Settings(std::move(all)), .system = system}};
  }
};

}  // namespace game::testing
