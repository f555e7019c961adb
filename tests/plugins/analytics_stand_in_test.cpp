#include <fstream>

#include "platform/data.h"
#include "plugin_test_support.h"

namespace plugins {
namespace {

using nlohmann::json;

struct AnalyticsStandInTest : testing::PluginTest {};

TEST_F(AnalyticsStandInTest, AppendsOneJsonLinePerCallTaggedWithTheDeviceIdOnlyWhenAllowed) {
  set("plugins.analytics", true);
  set("analytics_stand_in.file", "events.jsonl");
  const std::string device_id = "0123456789abcdef0123456789abcdef";
  app->system_info().device_id = device_id;
  for (const bool with_device_id : {true, false}) {
    SCOPED_TRACE(with_device_id);
    std::ofstream(root / "support/events.jsonl") << "{\"call\":\"from an earlier run\"}\n";
    auto analytics = platform::find_plugin<platform::AnalyticsPlugin>("analytics");
    ASSERT_NE(analytics, nullptr);
    analytics->init({.device_id = with_device_id});
    app->advance(100);
    analytics->log_event("view", {{"category", "home"}, {"event_value", ""}});
    analytics->set_screen_name("home scene");
    analytics->set_persistent_property("store", "google");

    std::ifstream file(root / "support/events.jsonl");
    std::vector<json> lines;
    for (std::string line; std::getline(file, line);) {
      auto decoded = platform::json_decode(line);
      ASSERT_TRUE(decoded) << line;
      decoded->erase("time_ms");
      lines.push_back(*decoded);
    }
    std::vector<json> expected{
        {{"call", "init"}},
        {{"call", "log_event"},
         {"name", "view"},
         {"params", {{"category", "home"}, {"event_value", ""}}}},
        {{"call", "set_screen_name"}, {"screen_name", "home scene"}},
        {{"call", "set_persistent_property"}, {"name", "store"}, {"value", "google"}},
    };
    if (with_device_id)
      for (json& line : expected) line["device_id"] = device_id;
    expected.insert(expected.begin(), json{{"call", "from an earlier run"}});
    EXPECT_EQ(lines, expected);
  }
}

TEST_F(AnalyticsStandInTest, AFullDiskIsReportedOnce) {
  set("plugins.analytics", true);
  set("analytics_stand_in.file", "events.jsonl");
  // Opening works and the bytes are buffered; only the flush on close finds no room.
  std::filesystem::create_symlink("/dev/full", root / "support/events.jsonl");
  auto analytics = platform::find_plugin<platform::AnalyticsPlugin>("analytics");
  ASSERT_NE(analytics, nullptr);
  const auto output = platform::testing::keep_log(*app);
  analytics->init({});
  analytics->set_screen_name("home scene");
  EXPECT_EQ(*output, "Test analytics cannot write events.jsonl\n");
}

}  // namespace
}  // namespace plugins
