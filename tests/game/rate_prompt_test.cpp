/*
 * Tests when the rating prompt shows, how its counters survive between launches and which store id
 * ends up in the address of the rating page. local_settings holds the session and shown counts and
 * writes them to a file; marketing decides on the prompt from them and from the rating values in
 * dynamic_config. A launch is imitated by unloading the settings module, loading the file and
 * counting one session, after which arrivals on the show scene ask for the prompt.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/local_settings.h"
#include "game/shared/marketing.h"
#include "platform/alert.h"
#include "platform/data.h"
#include "platform/modules.h"
#include "platform/native.h"
#include "platform/system_info.h"
#include "tests/game/effects_test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;

class RatePromptTest : public ::testing::Test {
 protected:
  RatePromptTest() {
    helper_library& helper = helper_library::instance();
    helper.store = "google";
    helper.build = "free";
    helper.is_apple = false;
  }

  fs::path settings_file() const { return fixture.support / local_settings::settings_file_name; }
  std::optional<nlohmann::json> stored() const { return platform::json_read_file(settings_file()); }

  // A new process as far as the counters know: the module made afresh, then the start's steps.
  local_settings& launch() {
    platform::modules().unload(local_settings::module_name);
    local_settings& counters = local_settings::instance();
    // Loading comes before counting, so the new session is added to the stored number: 7 in the
    // file becomes 8.
    counters.load();
    counters.increment_session_count();
    return counters;
  }

  // One arrival on the show scene; the player answers "Not now" when the prompt shows.
  bool arrive_on_show_scene() {
    const bool shown = marketing::instance().show_rate_popup_dialog();
    fixture.app->step();
    auto& alerts = fixture.app->service<platform::Alerts>();
    EXPECT_EQ(shown, alerts.open_alert() != nullptr);
    if (alerts.open_alert()) {
      EXPECT_EQ(alerts.open_alert()->title, "Rate");
      // Answering closes the alert; left open, it would make the check above fail on the next
      // arrival, which expects no alert when nothing is shown.
      alerts.choose(1);
      fixture.app->step();
    }
    return shown;
  }

  // The launches of 1..12 on which the prompt showed, saving on exit each time.
  std::vector<int> prompted_launches() {
    std::vector<int> prompted;
    for (int n = 1; n <= 12; ++n) {
      launch();
      if (arrive_on_show_scene()) prompted.push_back(n);
      EXPECT_FALSE(arrive_on_show_scene()) << "twice in launch " << n;
      local_settings::instance().save();
    }
    return prompted;
  }

  testing::effects_app fixture;
};

TEST_F(RatePromptTest, WithTheDefaultsThePromptComesOnLaunchesOneFiveAndTen) {
  EXPECT_EQ(prompted_launches(), (std::vector<int>{1, 5, 10}));
  const nlohmann::json rating = stored()->at("rating");
  EXPECT_EQ(rating["game_session_count"], 12);
  EXPECT_EQ(rating["rate_shown_count"], 3);
  // The schedule alone ended the prompts; the flag would outlast a maximum raised later.
  EXPECT_FALSE(rating.value("rate_dont_show", false));
}

TEST_F(RatePromptTest, RemoteRatingValuesChangeTheSchedule) {
  struct Case {
    nlohmann::json rating;
    std::vector<int> prompted;
  };
  // Three prompts is the default limit: at a frequency of 2 they come on launches 1, 2 and 4, and
  // 6 to 12 pass without one. A frequency given as a string is ignored, and an unknown
  // enable_popup value turns the prompt off.
  const Case cases[] = {
      {{{"show_max_times", 0}}, {}},
      {{{"show_rate_frequency", 2}}, {1, 2, 4}},
      // Nothing to divide by, or counting backwards: the default frequency holds.
      {{{"show_rate_frequency", 0}}, {1, 5, 10}},
      {{{"show_rate_frequency", -4}}, {1, 5, 10}},
      {{{"show_rate_frequency", "2"}}, {1, 5, 10}},
      {{{"enable_popup", "maybe"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating.dump());
    // Without the file the first launch counts from 1 again, so the cases do not inherit each
    // other's counts.
    fs::remove(settings_file());
    dynamic_config::instance().config = {{"rating", c.rating}};
    EXPECT_EQ(prompted_launches(), c.prompted);
  }
}

TEST_F(RatePromptTest, TurningThePopupOffClearsTheCountersSoOnStartsAfresh) {
  for (int n = 0; n < 6; ++n) launch();
  ASSERT_TRUE(arrive_on_show_scene());
  nlohmann::json appstore = helper_library::instance().appstore_config;
  dynamic_config::instance().config = {{"rating", {{"enable_popup", "off"}}}};
  marketing::instance().update_appstore_config_from_dynamic(appstore);
  local_settings& counters = local_settings::instance();
  EXPECT_EQ(counters.get_game_session_count(), 0);
  EXPECT_EQ(counters.get_rate_shown_count(), 0);
  EXPECT_FALSE(arrive_on_show_scene());

  dynamic_config::instance().config = {{"rating", {{"enable_popup", "on"}}}};
  // No launch has run since the counters were cleared, yet the prompt shows, because clearing also
  // undid the earlier showing in this launch.
  EXPECT_TRUE(arrive_on_show_scene());
  EXPECT_EQ(counters.get_rate_shown_count(), 1);
}

TEST_F(RatePromptTest, CountersReachTheFileOnlyFromARunThatLoadedIt) {
  platform::write_file_atomic(settings_file(),
                              R"({"rating": {"game_session_count": 7, "rate_shown_count": 2}})");
  // A game inside a host never loads them: its suspend and exit leave the file alone.
  local_settings& unloaded = local_settings::instance();
  unloaded.increment_session_count();
  EXPECT_FALSE(unloaded.can_show_rate_dialog());
  EXPECT_FALSE(unloaded.save());
  EXPECT_EQ(stored()->at("rating")["game_session_count"], 7);

  EXPECT_TRUE(launch().save());
  EXPECT_EQ(stored()->at("rating")["game_session_count"], 8);
  EXPECT_EQ(stored()->at("rating")["rate_shown_count"], 2);

  // A damaged file starts the counters afresh.
  for (const char* damaged : {"{\"rating\": [1]}", "not json", "[]"}) {
    platform::write_file_atomic(settings_file(), damaged);
    EXPECT_EQ(launch().get_game_session_count(), 1) << damaged;
  }
}

TEST_F(RatePromptTest, FtuFlavourNeverPromptsNorWritesTheFile) {
  helper_library::instance().build = "ftu";
  EXPECT_EQ(prompted_launches(), std::vector<int>{});
  EXPECT_EQ(local_settings::instance().get_game_session_count(), 0);
  EXPECT_FALSE(fs::exists(settings_file()));
}

TEST_F(RatePromptTest, AWriterKilledMidSaveLeavesTheOldFileWhole) {
  local_settings& counters = launch();
  ASSERT_TRUE(counters.save());
  const std::optional<std::string> old_file = platform::read_file(settings_file());
  // Enough to keep the writer busy while it is killed.
  counters.settings["padding"] = std::string(64 << 20, 'x');
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  // The child leaves through _exit, so it neither runs the rest of the test nor flushes output
  // buffers copied from the parent.
  if (writer == 0) _exit(counters.save() ? 0 : 1);
  const auto entries = [&] {
    return std::distance(fs::directory_iterator(fixture.support.path()), fs::directory_iterator());
  };
  // The settings file is the one entry at first; a second means the writer has begun its new file.
  // WNOHANG lets the loop notice a child that has already ended instead of waiting for an entry
  // that may never come.
  while (entries() < 2) {
    int status = 0;
    if (waitpid(writer, &status, WNOHANG) == writer) FAIL() << "the save ended before it was seen";
  }
  kill(writer, SIGKILL);
  int status = 0;
  waitpid(writer, &status, 0);
  // Confirms that the signal ended the writer; had it finished by itself, the comparison below
  // would say nothing about an interrupted save.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(platform::read_file(settings_file()), old_file);
}

TEST_F(RatePromptTest, OnlyAStoreIdFromTheDocumentReachesTheRatingPage) {
  platform::SystemInfo system;
  system.platform = "ios";
  platform::install_system_info(system);
  helper_library& helper = helper_library::instance();
  helper.store = "apple";
  helper.is_apple_or_sim = true;
  struct Case {
    nlohmann::json remote;
    std::string opened_id;
  };
  // The ids taken over are made of letters, digits, dots and underscores. A percent sign, slash,
  // space or question mark rejects the whole string, and the number 12345 is rejected for its
  // type, so 111 stays.
  const Case cases[] = {
      {"987654321", "987654321"},
      {"com.example_salon.2", "com.example_salon.2"},
      {nullptr, "111"},
      {"", "111"},
      {"1%2F..%2Fphish", "111"},
      {"111/../../evil", "111"},
      {"12 34", "111"},
      {"123?action=x", "111"},
      {12345, "111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remote.dump());
    // Set anew for each case, because the update writes an accepted id into this document and it
    // would otherwise become the next case's fallback.
    helper.appstore_config = {{"apple", {{"rate_appid", "111"}}}, {"google_free", {}}};
    dynamic_config::instance().config = {{"rating", nlohmann::json::object()}};
    if (!c.remote.is_null()) dynamic_config::instance().config["rating"]["rate_appid"] = c.remote;
    marketing::instance().update_appstore_config_from_dynamic(helper.appstore_config);
    marketing::instance().handle_rate_game();
    const auto& opened = platform::opened_urls();
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(),
              "https://apps.apple.com/app/id" + c.opened_id + "?action=write-review");
  }
}

TEST_F(RatePromptTest, WithoutAnyIdTheEntriesKeepTheirOwn) {
  nlohmann::json appstore = {{"google_free", {{"rate_appid", "free.id"}}},
                             {"google_paid", {{"rate_appid", "paid.id"}}}};
  marketing::instance().update_appstore_config_from_dynamic(appstore);
  EXPECT_EQ(appstore["google_free"]["rate_appid"], "free.id");
  EXPECT_EQ(appstore["google_paid"]["rate_appid"], "paid.id");

  // The remote id replaces the one in both entries, although the helper's build is free.
  dynamic_config::instance().config = {{"rating", {{"rate_appid", "remote.id"}}}};
  marketing::instance().update_appstore_config_from_dynamic(appstore);
  EXPECT_EQ(appstore["google_free"]["rate_appid"], "remote.id");
  EXPECT_EQ(appstore["google_paid"]["rate_appid"], "remote.id");
}

}  // namespace
}  // namespace game
