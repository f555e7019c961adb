/*
 * Sends errors by three routes, directly to the reporter, through the analytics and through the
 * platform log, and checks the request that reaches a local collector. The collector keeps the
 * headers as they were sent, still encoded, so the expected strings are encoded too. Reports
 * travel in the background, so tests pump until the expected number has arrived.
 */
#include "game/lib/error_reporter.h"

#include "game/lib/analytics_library.h"
#include "game/lib/net_reachability.h"
#include "platform/log.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

class ErrorReporterTest : public net_testing::NetClientTest {
 protected:
  // The collector is a member, so it already exists here and can supply the origin the app is
  // started with.
  void SetUp() override { start_app({{"server", {{"origin", collector.origin()}}}}); }

  // Switches the reporter on by way of the analytics library. The key is padded to show that it is
  // trimmed before it is sent.
  void init_reporter() {
    analytics_library::instance().init({{"google", {{"game_key", "  test-game-key \n"}}}});
  }

  std::vector<std::map<std::string, std::string>> reports() const { return collector.requests(); }
  // Waits for exactly this many reports, so one too many makes it fail as well.
  bool wait_for_reports(std::size_t count) {
    return pump_until([&] { return reports().size() == count; });
  }

  net_testing::RawCollector collector;
};

TEST_F(ErrorReporterTest, ReportHeadersCarryTheErrorURLEncoded) {
  init_reporter();
  auto& analytics = analytics_library::instance();
  auto& reporter = error_reporter::instance();
  struct Case {
    std::function<void()> report;
    std::string message, stack_trace, extra_data;
  };
  // Letters, digits and spaces stay as they are and other signs become percent codes, even the
  // underscore. A newline turns into %0D%0A. Extra data is a comma-separated list of pairs led by
  // the category, so the last case reads category=emailer,http_code=500 before encoding.
  const Case cases[] = {
      {[&] { reporter.send_error("salt & pepper", "", nullptr); }, "salt %26 pepper", "", ""},
      {[&] { reporter.send_error("bad thing", "main.cpp:3\nscene.cpp:9", nullptr); }, "bad thing",
       "main%2Ecpp%3A3%0D%0Ascene%2Ecpp%3A9", ""},
      {[&] { analytics.log_error("netlib_error", "timed_out"); }, "timed%5Fout", "",
       "category%3Dnetlib%5Ferror"},
      {[&] {
         analytics.log_error("emailer", "network_error", {{"http_code", 500}});
       },
       "network%5Ferror", "", "category%3Demailer%2Chttp%5Fcode%3D500"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].message);
    cases[i].report();
    // Each report must arrive before the next is sent, or back() could belong to another case.
    ASSERT_TRUE(wait_for_reports(i + 1));
    const auto report = reports().back();
    EXPECT_EQ(report.at(":request"), "POST /api/submit_error HTTP/1.1");
    EXPECT_EQ(report.at("req_game_key"), "test-game-key");
    EXPECT_EQ(report.at("req_game_version"), "1%2E2 beta");
    EXPECT_EQ(report.at("req_error_message"), cases[i].message);
    EXPECT_EQ(report.at("req_stack_trace"), cases[i].stack_trace);
    EXPECT_EQ(report.at("req_extra_data"), cases[i].extra_data);
  }
}

TEST_F(ErrorReporterTest, ReportsAreDroppedUntilInitialisedAndWhileUnreachable) {
  auto& reporter = error_reporter::instance();
  reporter.send_error("before init", "");
  // No entry for this store: the reporter stays off.
  reporter.init({{"apple", {{"game_key", "apple-key"}}}});
  reporter.send_error("no entry", "");
  EXPECT_FALSE(reporter.initialized);

  init_reporter();
  net_reachability::instance().network_listener(false);
  // Reports made while offline are dropped, not kept for later: after the connection returns, only
  // "online" arrives.
  reporter.send_error("offline", "");
  net_reachability::instance().network_listener(true);
  reporter.send_error("online", "");
  ASSERT_TRUE(wait_for_reports(1));
  pump_frames(30);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].at("req_error_message"), "online");
}

TEST_F(ErrorReporterTest, LoggedErrorsAreReportedWithTheConsoleOffAndNothingElseIs) {
  init_reporter();
  // Empties the captured log, so the check at the end sees only what this test wrote.
  fixture.take_log();
  platform::set_console_enabled(false);
  platform::console("a plain line");
  platform::log(platform::Severity::warning, "a warning");
  // Has to stay directly above the log call, since the report is expected to name that call's
  // line.
  const int line = __LINE__ + 1;
  platform::log(platform::Severity::error, "player lost her save");
  ASSERT_TRUE(wait_for_reports(1));
  pump_frames(30);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].at("req_error_message"), "player lost her save");
  // The stack trace names this source file in encoded form, so renaming the file means changing
  // this string.
  EXPECT_NE(reports()[0]
                .at("req_stack_trace")
                .find("error%5Freporter%5Ftest%2Ecpp%3A" + std::to_string(line)),
            std::string::npos)
      << reports()[0].at("req_stack_trace");
  EXPECT_EQ(fixture.take_log(), "");
}

TEST_F(ErrorReporterTest, FtuFlavourNeverInitialisesTheReporter) {
  // Must be set before the reporter is initialised, because that is when the flavour is looked at.
  helper_library::instance().build = "ftu";
  init_reporter();
  EXPECT_FALSE(error_reporter::instance().initialized);
}

}  // namespace
}  // namespace game
