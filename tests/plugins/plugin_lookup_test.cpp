#include "plugin_test_support.h"

namespace plugins {
namespace {

using platform::find_plugin;
using platform::is_plugin_present;

struct PluginLookupTest : testing::PluginTest {};

TEST_F(PluginLookupTest, PresentOnlyWhenCarriedAndSwitchedOn) {
  struct Case {
    const char* name;
    std::optional<nlohmann::json> setting;
    bool present;
  };
  const Case cases[] = {
      {"analytics", true, true},
      {"analytics", "true", true},  // as a command-line override stores it
      {"analytics", false, false},
      {"analytics", std::nullopt, false},
      {"payments", true, false},  // switched on but not in this build
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.setting ? c.setting->dump() : "unset"));
    test_settings = {};
    if (c.setting) set(std::string("plugins.") + c.name, *c.setting);
    platform::install_settings(test_settings);
    platform::PluginHost host(*app);
    host.register_plugin("analytics", make_analytics_stand_in);
    EXPECT_EQ(is_plugin_present(c.name), c.present);
    EXPECT_EQ(host.find(c.name) != nullptr, c.present);
  }
}

TEST_F(PluginLookupTest, OneInstancePerAppOfTheAskedType) {
  set("plugins.analytics", true);
  auto first = find_plugin<platform::AnalyticsPlugin>("analytics");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(find_plugin<platform::AnalyticsPlugin>("analytics"), first);
  EXPECT_EQ(find_plugin<platform::ReviewPlugin>("analytics"), nullptr);
  EXPECT_EQ(find_plugin<platform::ReviewPlugin>("review"), nullptr);  // not switched on
}

}  // namespace
}  // namespace plugins
