/*
 * Runs the download library against an HTTP server on the loopback address and checks direct
 * downloads, conditional requests, failure reports and the queue with its limit on parallel
 * downloads. SetUp adds the routes, starts the server and only then the app, because the app's
 * settings need the port the server got. A test then pumps app frames until a handler has recorded
 * an "ended" result, and compares what the handler, the server, the log and the disk show. Slow
 * answers wait on a gate shared by the server's threads and the test, so the test decides when a
 * download may finish.
 */
#include "game/lib/net_library.h"

#include <condition_variable>

#include "game/lib/error_reporter.h"
#include "platform/data.h"
#include "platform/log.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

using net_testing::LoopbackServer;

// Holds "/slow/..." answers until the test lets them go, one by one.
class Gate {
 public:
  // A test that stops early can leave answers waiting; this lets them through so that stopping the
  // server does not wait on them forever.
  ~Gate() { open(1000); }
  // Runs on the server's thread for the request and uses up one permit per answer. The predicate
  // covers both a spurious wake-up and a permit given before anyone waited.
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return allowed_ > 0; });
    --allowed_;
  }
  void open(int count) {
    {
      std::lock_guard lock(mutex_);
      allowed_ += count;
    }
    // Wakes every waiter, but the count decides how many pass: after open(1) one takes the permit
    // and the others go back to waiting.
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  // Permits given and not yet used; opening before a request arrives is therefore not lost.
  int allowed_ = 0;
};

class NetLibraryTest : public net_testing::NetClientTest {
 protected:
  // Routes come before start(), and start() before origin() is read, since the port is chosen
  // there.
  void SetUp() override {
    server.http.Get("/file", [](const httplib::Request& req, httplib::Response& res) {
      // A matching tag gets a 304 with neither body nor Etag, which is why the conditional test
      // expects no tag in its result.
      if (req.get_header_value("If-None-Match") == "W/\"v1\"") {
        res.status = 304;
        return;
      }
      res.set_header("Etag", "W/\"v1\"");
      res.set_content("fresh contents", "application/octet-stream");
    });
    server.http.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
      res.status = 404;
      res.set_content("not here", "text/plain");
    });
    // The server records a request before routing it, so seen() already lists a slow request while
    // its answer is held here.
    server.http.Get(R"(/slow/(\d+))", [this](const httplib::Request&, httplib::Response& res) {
      gate.wait();
      res.set_content("slow", "text/plain");
    });
    // Receives the reports of logged failures; tests count them through seen().
    server.http.Post("/api/submit_error",
                     [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.start();
    start_app({{"server", {{"origin", server.origin()}}}});
    error_reporter::instance().init({{"google", {{"game_key", "test-game-key"}}}});
  }

  std::string url(const std::string& path) const { return server.origin() + path; }
  // A port nobody listens on.
  static std::string refused_url() { return "http://127.0.0.1:1/refused.png"; }

  // The handler keeps a reference to the vector, so the vector has to outlive the download.
  download_handler recorder(std::vector<download_result>& into) {
    return [&into](const download_result& result) { into.push_back(result); };
  }
  // Only the latest result counts, and an empty list means the download has not ended.
  static bool ended(const std::vector<download_result>& results) {
    return !results.empty() && results.back().phase == "ended";
  }

  LoopbackServer server;
  Gate gate;
  static net_library& library() { return net_library::instance(); }
};

TEST_F(NetLibraryTest, FirstDownloadStoresTheFileAndReportsItsETag) {
  std::vector<download_result> results;
  library().load_remote_file(url("/file"), "icon.png", std::nullopt, 30, recorder(results),
                             platform::Folder::support);
  // Fatal on a timeout, because front() and back() below need at least one result.
  ASSERT_TRUE(pump_until([&] { return ended(results); }));

  EXPECT_EQ(results.front().result, "began");
  const download_result& last = results.back();
  EXPECT_EQ(last.result, "success");
  EXPECT_EQ(last.response_code, 200);
  EXPECT_EQ(last.e_tag, "W/\"v1\"");  // found under the server's "Etag" spelling, kept whole
  EXPECT_EQ(last.file_name, "icon.png");
  EXPECT_EQ(last.url, url("/file"));
  EXPECT_EQ(last.percent_complete, 100);
  EXPECT_EQ(platform::read_file(support / "icon.png"), "fresh contents");
  // Without a known tag no condition may be sent; "<absent>" is what header() returns for a
  // missing header.
  const auto seen = server.seen("/file");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("If-None-Match"), "<absent>");
}

TEST_F(NetLibraryTest, ConditionalDownloadAnswered304LeavesTheFileAsItWas) {
  // The file exists beforehand with other text than the route serves, so both an overwrite with
  // "fresh contents" and one with the empty 304 body would show.
  ASSERT_TRUE(platform::write_file_atomic(support / "icon.png", "kept contents"));
  std::vector<download_result> results;
  library().load_remote_file(url("/file"), "icon.png", "W/\"v1\"", 30, recorder(results),
                             platform::Folder::support);
  ASSERT_TRUE(pump_until([&] { return ended(results); }));

  EXPECT_EQ(results.back().result, "success");
  EXPECT_EQ(results.back().response_code, 304);
  EXPECT_EQ(results.back().e_tag, std::nullopt);
  EXPECT_EQ(platform::read_file(support / "icon.png"), "kept contents");
  const auto seen = server.seen("/file");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header("If-None-Match"), "W/\"v1\"");
  EXPECT_EQ(seen[0].header("Cache-Control"), "no-cache");
}

TEST_F(NetLibraryTest, FailuresReachTheHandlerFirstAndAreThenLoggedByCategory) {
  struct Case {
    std::string url;
    // Empty when no HTTP answer came at all, as with the refused connection.
    std::optional<int> response_code;
    std::string logged;
  };
  const Case cases[] = {
      {url("/missing"), 404, "[ERROR] netlib_unknown_response_http_status_404: "},
      {refused_url(), std::nullopt, "[ERROR] netlib_error_couldnt_connect_to_server: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::vector<download_result> results;
    // The returned text is dropped; the call is here so that the output taken below belongs to
    // this case.
    fixture.take_log();
    library().load_remote_file(
        c.url, "icon.png", std::nullopt, 30,
        [&](const download_result& result) {
          // Leaves a mark in the same output as the error line, so the two positions tell which
          // came first.
          if (result.result == "error") platform::console("HANDLER SAW ERROR");
          results.push_back(result);
        },
        platform::Folder::support);
    pump_until([&] { return ended(results); });
    const std::string output = fixture.take_log();
    ASSERT_TRUE(ended(results));
    EXPECT_EQ(results.back().result, "error");
    EXPECT_EQ(results.back().response_code, c.response_code);
    const auto handled = output.find("HANDLER SAW ERROR");
    const auto logged = output.find(c.logged);
    ASSERT_NE(logged, std::string::npos) << output;
    // A missing mark gives npos, the largest value, so this also fails when the handler never saw
    // the error.
    EXPECT_LT(handled, logged);
    // The search starts at the error line, so a match in earlier output does not count.
    EXPECT_NE(output.find("category=netlib_", logged), std::string::npos) << output;
    EXPECT_NE(output.find("is_internet_on=true", logged), std::string::npos) << output;
  }
  // Each logged failure also went to the collector.
  EXPECT_TRUE(pump_until([&] { return server.seen("/api/submit_error").size() == 2; }));
}

TEST_F(NetLibraryTest, DownloadWithoutHandlerLogsNothing) {
  fixture.take_log();
  library().load_remote_file(url("/missing"), "a.png", std::nullopt, 30, nullptr,
                             platform::Folder::support);
  library().load_remote_file(refused_url(), "b.png", std::nullopt, 30, nullptr,
                             platform::Folder::support);
  pump_until([&] { return !server.seen("/missing").empty(); });
  // The refused address leaves no trace at the server, so a fixed second of frames gives late log
  // lines and reports time to appear.
  pump_frames(60);
  const std::string output = fixture.take_log();
  EXPECT_EQ(output.find("[ERROR]"), std::string::npos) << output;
  EXPECT_TRUE(server.seen("/api/submit_error").empty());
}

TEST_F(NetLibraryTest, QueueKeepsTwoInFlightAndStartsTheThirdOnlyWhenOneEnds) {
  std::vector<download_result> results[3];
  for (int i = 0; i < 3; ++i)
    library().queue_resource_download({.url = url("/slow/" + std::to_string(i)),
                                       .local_file_name = "slow" + std::to_string(i),
                                       .handler = recorder(results[i])});
  // Queued before init: nothing moves until the processor runs.
  pump_frames(30);
  EXPECT_TRUE(server.seen("/slow/0").empty());

  library().init(2);
  library().init(5);  // a second init changes nothing
  ASSERT_TRUE(pump_until([&] { return library().current_downloads() == 2; }));
  pump_frames(60);  // four more ticks of the processor
  EXPECT_EQ(library().current_downloads(), 2);
  // Three were queued and two are running, which leaves one.
  EXPECT_EQ(library().queued(), 1u);
  EXPECT_FALSE(server.seen("/slow/0").empty());
  EXPECT_FALSE(server.seen("/slow/1").empty());
  EXPECT_TRUE(server.seen("/slow/2").empty());

  gate.open(1);
  ASSERT_TRUE(pump_until([&] { return !server.seen("/slow/2").empty(); }));
  // Either of the two held answers may take the single permit, so the test accepts both.
  EXPECT_TRUE(ended(results[0]) || ended(results[1]));
  // One permit for the remaining answer of the first pair and one for the third download.
  gate.open(2);
  ASSERT_TRUE(
      pump_until([&] { return ended(results[0]) && ended(results[1]) && ended(results[2]); }));
  EXPECT_EQ(library().current_downloads(), 0);
  EXPECT_EQ(results[2].back().result, "success");
}

TEST_F(NetLibraryTest, CleanupForgetsTheQueueAndEarlierDownloadsFreeNoLaterSlot) {
  std::vector<download_result> first;
  library().init(1);
  library().queue_resource_download(
      {.url = url("/slow/0"), .local_file_name = "slow0", .handler = recorder(first)});
  // With a limit of one this stays queued behind "/slow/0" until cleanup drops it, so the server
  // must never see it.
  library().queue_resource_download({.url = url("/slow/1"), .local_file_name = "slow1"});
  ASSERT_TRUE(pump_until([&] { return !server.seen("/slow/0").empty(); }));

  // "/slow/0" is still held by the gate here, yet the count goes to zero at once.
  library().cleanup();
  EXPECT_EQ(library().queued(), 0u);
  EXPECT_EQ(library().current_downloads(), 0);
  library().init(1);
  std::vector<download_result> second;
  library().queue_resource_download(
      {.url = url("/slow/2"), .local_file_name = "slow2", .handler = recorder(second)});
  ASSERT_TRUE(pump_until([&] { return library().current_downloads() == 1; }));

  // Now "/slow/0" of the old queue and "/slow/2" of the new one both wait. If the old one gets the
  // permit the count stays 1; if the new one does, it falls to 0.
  gate.open(1);
  ASSERT_TRUE(pump_until([&] { return ended(first) || ended(second); }));
  // Whichever answered, the count of the new queue only drops for its own download.
  EXPECT_EQ(library().current_downloads(), ended(second) ? 0 : 1);
  gate.open(1);
  ASSERT_TRUE(pump_until([&] { return ended(first) && ended(second); }));
  EXPECT_EQ(library().current_downloads(), 0);
  EXPECT_TRUE(server.seen("/slow/1").empty());
}

}  // namespace
}  // namespace game
