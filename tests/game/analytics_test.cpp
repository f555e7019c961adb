/*
 * Checks how error texts become event names, when analytics is enabled, and what is sent for
 * events and errors. Events go to a recorded plugin, while errors travel over the network to a
 * local collector, so the two paths are checked separately. Tests start the app, set the build
 * flavour and then call init, in that order.
 */
#include "game/lib/analytics_library.h"
#include "game/lib/error_reporter.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

using nlohmann::json;

TEST(AnalyticsErrorName, NormalisesErrorTexts) {
  struct Case {
    std::optional<std::string> text;
    std::string name;
  };
  // A missing text gets a fixed name, brackets included. Otherwise the ends are trimmed,
  // punctuation and inner tabs go, letters become small and blanks turn into underscores. The
  // underscore in "snake_case" goes with the punctuation, while the two blanks around "&" both
  // survive as "__". A leading "?:0:" disappears, and 150 characters are cut to 100.
  const Case cases[] = {
      {std::nullopt, "global_error_handler_[MISSING]"},
      {"Not Found", "not_found"},
      // Trimming comes before punctuation goes, so the blank before the full stop stays.
      {"a .", "a_"},
      {"?:0:Bad\tthing\n", "badthing"},
      {"  home.cpp:12: attempt to use a missing value  ",
       "homecpp12_attempt_to_use_a_missing_value"},
      {"snake_case & (friends)", "snakecase__friends"},
      {"", ""},
      {std::string(150, 'x'), std::string(100, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.value_or("<none>"));
    EXPECT_EQ(analytics_library::get_error_name(c.text), c.name);
  }
}

class AnalyticsTest : public net_testing::NetClientTest {
 protected:
  void start(bool plugin_present = true) {
    // Points the server origin at the collector, so error reports end up in this test.
    start_app({{"server", {{"origin", collector.origin()}}},
               {"plugins", {{"analytics", plugin_present}}}});
  }
  // Call after start() and before init, so that the library starts up with the flavour under test.
  void set_flavour(const std::string& build, bool container) {
    auto& helper = helper_library::instance();
    helper.build = build;
    helper.is_container_build = container;
  }
  std::size_t reports() const { return collector.requests().size(); }

  net_testing::RawCollector collector;
};

TEST_F(AnalyticsTest, EnabledOnlyWithThePluginOutsideFtuInFreeOrContainerBuilds) {
  struct Case {
    bool plugin;
    std::string build;
    bool container;
    bool enabled;
  };
  // "ftu" wins over the container flag, a paid build needs that flag, and without the plugin even
  // a free build stays off.
  const Case cases[] = {
      {true, "free", false, true}, {true, "paid", false, false}, {true, "paid", true, true},
      {true, "ftu", true, false},  {true, "ftu", false, false},  {false, "free", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build + (c.container ? " container" : "") + (c.plugin ? "" : " no plugin"));
    start(c.plugin);
    set_flavour(c.build, c.container);
    auto& analytics = analytics_library::instance();
    analytics.init({{"google", {{"game_key", "key"}}}});
    analytics.log_event("home", "view");
    analytics.set_screen("home scene");
    EXPECT_EQ(analytics.is_analytics_enabled(), c.enabled);
    EXPECT_EQ(plugin_calls->size(), c.enabled ? 3u : 0u);  // init, log_event, set_screen_name
    // Error reporting does not depend on the plugin: the free build without it has analytics off,
    // yet its reporter is initialised.
    EXPECT_EQ(error_reporter::instance().initialized, c.build != "ftu");
    plugin_calls->clear();
    TearDown();
  }
}

TEST_F(AnalyticsTest, EventsCarryCategoryAndEitherTheCallersTableOrOneValue) {
  start();
  set_flavour("free", true);
  auto& helper = helper_library::instance();
  helper.current_container_game_key = "pony_club";
  auto& analytics = analytics_library::instance();

  // Empties the log first, so the output taken next holds just this one event.
  fixture.take_log();
  analytics.log_event("home", "view");
  const std::string output = fixture.take_log();
  analytics.log_event("more_games", "game_tapped",
                      {{"game_name", "cake_shop"}, {"store", "google"}});
  analytics.log_event("emailer", "email_sent", {{"response", "queued"}});
  analytics.log_event("rate", "rate_store_link", 3);

  EXPECT_NE(output.find("[EVENT] view: category=home,event_value=\n"), std::string::npos) << output;
  ASSERT_EQ(plugin_calls->size(), 4u);
  EXPECT_EQ((*plugin_calls)[0].params, (json{{"category", "home"}, {"event_value", ""}}));
  EXPECT_EQ((*plugin_calls)[1].name, "game_tapped");
  EXPECT_EQ((*plugin_calls)[1].params,
            (json{{"category", "more_games"}, {"game_name", "cake_shop"}, {"store", "google"}}));
  // The container's game key fills in game_name when the caller's table lacks it. In the call
  // before, the caller's own "cake_shop" was kept, and events without a table get no game_name.
  EXPECT_EQ((*plugin_calls)[2].params,
            (json{{"category", "emailer"}, {"game_name", "pony_club"}, {"response", "queued"}}));
  // The value stays a number and is not turned into text.
  EXPECT_EQ((*plugin_calls)[3].params, (json{{"category", "rate"}, {"event_value", 3}}));
}

TEST_F(AnalyticsTest, ErrorsAreReportedInPaidBuildsButNotWithoutPluginOrInFtu) {
  struct Case {
    bool plugin;
    std::string build;
    std::size_t reports;
  };
  const Case cases[] = {{true, "paid", 1}, {false, "paid", 0}, {true, "ftu", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build + (c.plugin ? "" : " no plugin"));
    start(c.plugin);
    set_flavour(c.build, false);
    auto& analytics = analytics_library::instance();
    analytics.init({{"google", {{"game_key", "key"}}}});
    // The collector serves all three cases, so reports are counted from here and not from zero.
    const std::size_t before = reports();
    fixture.take_log();
    analytics.log_variable_error("netlib_error", std::nullopt);
    const std::string output = fixture.take_log();
    if (c.reports) {
      ASSERT_TRUE(pump_until([&] { return reports() == before + 1; }));
      // The missing text gives the fixed handler name, joined to the category by an underscore. In
      // the request, underscores and brackets are percent-encoded, so "_" arrives as %5F and "["
      // as %5B.
      EXPECT_EQ(collector.requests().back().at("req_error_message"),
                "netlib%5Ferror%5Fglobal%5Ferror%5Fhandler%5F%5BMISSING%5D");
      EXPECT_NE(output.find("[ERROR] netlib_error_global_error_handler_[MISSING]: "
                            "category=netlib_error"),
                std::string::npos)
          << output;
    } else {
      // A report that should not come cannot be waited for, so some frames are run to give a stray
      // one time to arrive.
      pump_frames(30);
      EXPECT_EQ(reports(), before);
      EXPECT_EQ(output.find("[ERROR]"), std::string::npos) << output;
    }
    EXPECT_TRUE(plugin_calls->empty());  // errors are no analytics events
    TearDown();
  }
}

}  // namespace
}  // namespace game
