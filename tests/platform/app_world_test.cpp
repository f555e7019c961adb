/*
 * Exercises the free functions that reach app-wide state without naming an App: folder roots,
 * settings, system info, plugins, the console switch and the log. The first test fills that state
 * through one App, lets it go out of scope and reads the same functions under a second App, where
 * the defaults must be back. The second test sends entries through one App's log and compares what
 * its sink and its listeners received.
 */
#include <gtest/gtest.h>

#include "platform/app.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/plugins.h"
#include "platform/settings.h"
#include "platform/system_info.h"

namespace platform {
namespace {

TEST(AppWorld, AnAppMadeAfterAnotherSeesNothingOfIt) {
  {
    App first({.headless = true,
               .folders = {.support = "/first/support"},
               .settings = Settings(nlohmann::json{{"plugins", {{"probe", true}}}}),
               .system = {.platform = "ios"}});
    register_plugin("probe", [](App&) { return std::make_shared<Plugin>(); });
    set_folder_root(Folder::temporary, "/first/tmp");
    install_settings(Settings(nlohmann::json{{"plugins", {{"probe", true}}}, {"mine", 1}}));
    set_console_enabled(false);
    auto canvas = std::make_shared<Canvas>(10, 10);
    first.stage().insert(canvas);
    // Shows that the state really took hold; without it the checks on the second app could pass
    // with nothing to forget.
    ASSERT_TRUE(is_plugin_present("probe"));
    ASSERT_EQ(first.canvases().size(), 1u);
  }
  // The probe plugin is switched on here too, so only a surviving registration could make it
  // present.
  App second(
      {.headless = true, .settings = Settings(nlohmann::json{{"plugins", {{"probe", true}}}})});
  const FolderRoots defaults;
  EXPECT_EQ(folder_root(Folder::support), defaults.support);
  EXPECT_EQ(folder_root(Folder::temporary), defaults.temporary);
  EXPECT_FALSE(settings().has("mine"));
  EXPECT_EQ(system_info().platform, "");
  EXPECT_FALSE(is_plugin_present("probe"));  // switched on, but this build carries none
  EXPECT_TRUE(console_enabled());
  EXPECT_TRUE(second.canvases().empty());
}

TEST(AppWorld, TheLogReachesTheSinkWhileTheConsoleIsOnAndErrorsAlwaysReachTheirListeners) {
  App app({.headless = true});
  std::vector<std::string> sunk, heard;
  app.log().set_sink([&](const LogEntry& entry) {
    sunk.push_back(std::string(severity_name(entry.severity)) + " " + std::string(entry.message));
  });
  const Log::ListenerId id = app.log().add_listener(Severity::error, [&](const LogEntry& entry) {
    heard.push_back(std::string(entry.message));
    // A listener that logs an error is not told of it again.
    log(Severity::error, "while reporting");
  });
  // A warning listener also gets errors, so it shows which entries reach listeners at all.
  std::vector<std::string> noted;
  const Log::ListenerId noting = app.log().add_listener(
      Severity::warning, [&](const LogEntry& e) { noted.push_back(std::string(e.message)); });
  // The sink gets this entry before the listener runs, so the nested error follows it in `sunk`.
  log(Severity::error, "first");
  console("plain");
  set_console_enabled(false);
  log(Severity::warning, "unseen");
  log(Severity::error, "second");
  app.log().remove_listener(id);
  log(Severity::error, "third");
  EXPECT_EQ(sunk, (std::vector<std::string>{"error first", "error while reporting", "info plain"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
  // "while reporting" is missing although it is an error: an entry logged from inside a listener
  // reached the sink but neither listener. "plain" is below the threshold.
  EXPECT_EQ(noted, (std::vector<std::string>{"first", "unseen", "second", "third"}));
  app.log().remove_listener(noting);

  const LogEntry entry{Severity::error, "broken", std::source_location::current()};
  // The expected line number comes from the entry itself, so moving the code does not break the
  // check.
  EXPECT_EQ(console_line(entry),
            "ERROR: broken (app_world_test.cpp:" + std::to_string(entry.where.line()) + ")");
  EXPECT_EQ(console_line({Severity::info, "plain", entry.where}), "plain");
}

}  // namespace
}  // namespace platform
