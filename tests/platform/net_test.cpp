/*
 * Runs the HTTP client against a real server on the loopback address and checks requests, file
 * downloads and port probes. Each call returns an id at once; results arrive through callbacks
 * while the client is polled, so the helpers start a transfer, poll until the client is idle and
 * hand back what the callback stored. The server counts its hits, which lets tests prove that a
 * refused call never went out. Downloads are also judged by the exact contents of a scratch
 * folder, where neither partial nor temporary files may remain.
 */
#include "platform/net.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/app.h"
#include "platform/data.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;
using platform::DownloadEvent;
using platform::DownloadPhase;
using platform::HttpClient;
using platform::HttpResponse;

namespace {

// A server on 127.0.0.1 in a thread of the test process, with the answers the tests need.
class TestServer {
 public:
  TestServer() {
    // Runs before a route is chosen, so hits counts unknown paths and every step of a redirect
    // chain as well. Unhandled lets the normal routing go on.
    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
      ++hits;
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on the server's threads while headers() is called from the test's thread, so
      // both take the lock.
      std::lock_guard lock(mutex_);
      last_headers = req.headers;
      res.set_content("echo", "text/plain");
    });
    server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      last_headers = req.headers;
      res.set_content("posted:" + req.body, "text/plain");
    });
    server_.Get("/file", [](const httplib::Request& req, httplib::Response& res) {
      // The quotes belong to the ETag value. A request that already names this version gets 304
      // without a body.
      if (req.get_header_value("If-None-Match") == "\"v2\"") {
        res.status = 304;
        return;
      }
      res.set_header("ETag", "\"v2\"");
      res.set_content("new file contents", "application/octet-stream");
    });
    server_.Get("/fail", [](const httplib::Request&, httplib::Response& res) {
      res.status = 500;
      res.set_content("{\"error\":\"down\"}", "application/json");
    });
    server_.Get("/loop",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server_.Get("/moved",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/file"); });
    server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      // Four times the 1024-byte limit that the tests set, with the length announced up front.
      res.set_content(std::string(4096, 'b'), "text/plain");
    });
    server_.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        // Eight chunks of 512 bytes make 4096. No total length is sent, so a client can notice the
        // excess only while the body is arriving.
        if (offset >= 4096) {
          sink.done();
          return true;
        }
        const std::string chunk(512, 'c');
        return sink.write(chunk.data(), chunk.size());
      });
    });
    // Promises 1000 bytes, sends 100 and hangs up.
    server_.Get("/truncated", [](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(1000, "application/octet-stream",
                               [](size_t, size_t, httplib::DataSink& sink) {
                                 const std::string part(100, 't');
                                 sink.write(part.data(), part.size());
                                 // Returning false breaks the answer off, so the client sees the
                                 // connection end 900 bytes early.
                                 return false;
                               });
    });
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      std::unique_lock lock(mutex_);
      // Waits until the destructor releases it, or 5 s at most. The wait gives up the mutex, so
      // other handlers and headers() are not held up meanwhile.
      release_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
      res.set_content("late", "text/plain");
    });
    // Binding happens here and not in the thread, so port is known before a test builds an address
    // from it.
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Gives the thread up to about 5 s to start serving before the constructor returns.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  // Waiting /slow handlers are released first; otherwise shutting down could last until their 5 s
  // are over. Then stop() ends the listening loop, which lets join() return.
  ~TestServer() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    release_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  httplib::Headers headers() {
    std::lock_guard lock(mutex_);
    return last_headers;
  }

  int port = 0;
  // Atomic because server threads raise it while the test's thread reads it.
  std::atomic<int> hits{0};

 private:
  httplib::Server server_;
  std::thread thread_;
  // Guards released_ and last_headers.
  std::mutex mutex_;
  std::condition_variable release_;
  bool released_ = false;
  httplib::Headers last_headers;
};

// A port with nothing listening on it.
int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // sin_port is still 0, which asks the system to pick a free port; getsockname then tells which
  // one it was.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  // Closing the socket leaves the port number without a listener, so a connection to it is
  // refused.
  close(fd);
  return ntohs(address.sin_port);
}

// Polls until the client has nothing left to do; bounded so a hang fails instead of blocking.
void run(HttpClient& client) {
  // At least 20 s in total, as each of the 20000 rounds sleeps 1 ms.
  for (int i = 0; i < 20000 && !client.idle(); ++i) {
    client.poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A failed ASSERT leaves only this function, not the calling test, so callers still check that
  // they got an answer.
  ASSERT_TRUE(client.idle()) << "transfers still running";
}

// Stays empty if the callback never came. The callback writes to a local variable, so the client
// is drained before returning.
std::optional<HttpResponse> fetch(HttpClient& client, platform::HttpRequest request) {
  std::optional<HttpResponse> answer;
  client.request(std::move(request), [&](const HttpResponse& r) { answer = r; });
  run(client);
  return answer;
}

class Net : public ::testing::Test {
 protected:
  // Lists bare names, so a leftover temporary file would show up. Directory order is unspecified,
  // which does not matter here because the tests expect one file at most.
  std::vector<fs::path> files() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
      found.push_back(entry.path().filename());
    return found;
  }

  std::vector<DownloadEvent> download(const std::string& url, const std::string& name,
                                      platform::Headers headers = {}) {
    return download_with(client, url, name, std::move(headers));
  }
  // Takes the client as a parameter so that tests can use one with other limits; the events come
  // back in the order they were delivered.
  static std::vector<DownloadEvent> download_with(HttpClient& client, const std::string& url,
                                                  const std::string& name,
                                                  platform::Headers headers = {}) {
    std::vector<DownloadEvent> events;
    client.download({.url = url, .name = name, .headers = std::move(headers)},
                    [&](const DownloadEvent& e) { events.push_back(e); });
    run(client);
    return events;
  }

  // The order of these members matters: folder refers into scratch, roots is built from folder and
  // client from roots. On the way out the client goes before the server it may be talking to.
  TestServer server;
  platform::testing::ScratchFolder scratch;
  const fs::path& folder = scratch.path();
  platform::FolderRoots roots{.support = folder};
  HttpClient client{{}, roots};
};

TEST_F(Net, HeadersAndBodyArriveAsSent) {
  const platform::Headers sent = {
      {"req_game_key", "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"req_email_address", "friend@example.test"},
      {"Expires", "Sat, 12 Oct 2005 05:00:00 GMT"},
      {"Cache-Control", "no-cache, no-store, must-revalidate"},
  };
  auto answer =
      fetch(client, {.method = "POST", .url = server.url("/echo"), .headers = sent, .body = "x=1"});
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->is_error) << answer->error;
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->response, "posted:x=1");
  // The lower-case name must find the header sent as Content-Type, so the lookup ignores case.
  const auto* type = platform::find_header(answer->response_headers, "content-type");
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(*type, "text/plain");
  const auto received = server.headers();
  for (const auto& [name, value] : sent) {
    // Exactly one, so a header set by the caller must not be sent a second time by the client.
    ASSERT_EQ(received.count(name), 1u) << name;
    EXPECT_EQ(received.find(name)->second, value) << name;
  }
}

// The test server drops empty header values, so this one reads the raw request.
TEST_F(Net, EmptyHeaderValueIsSentAsAnEmptyHeader) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t size = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
  listen(listener, 1);
  std::string raw;
  std::thread reader([&] {
    pollfd waiting{listener, POLLIN, 0};
    // Gives up after 10 s without a connection, so that join() below returns even if the client
    // never connects.
    if (::poll(&waiting, 1, 10000) != 1) return;
    const int connection = accept(listener, nullptr, nullptr);
    char buffer[4096];
    // A request may arrive in several pieces, so reading goes on until the blank line that ends
    // the headers.
    while (raw.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      raw.append(buffer, static_cast<size_t>(got));
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    send(connection, reply.data(), reply.size(), 0);
    close(connection);
  });
  auto answer = fetch(client, {.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)),
                               .headers = {{"req_stack_trace", ""}, {"req_build", "free"}}});
  // The reader thread writes raw, so it must have finished before the test looks at it.
  reader.join();
  close(listener);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  // Matched with the line breaks on both sides, so the header has to be present with nothing after
  // the colon. To curl, a bare "Name:" means leaving the header out, so an empty one needs special
  // treatment.
  EXPECT_NE(raw.find("\r\nreq_stack_trace:\r\n"), std::string::npos) << raw;
  EXPECT_NE(raw.find("\r\nreq_build: free\r\n"), std::string::npos) << raw;
}

TEST_F(Net, HeaderWithLineBreakOrNulIsRefusedWithoutContactingTheServer) {
  // A line break in a name or value would turn one header into two, and a colon in a name would
  // move the border between name and value. The length 7 keeps the NUL and the x after it, which a
  // plain literal would lose.
  const platform::Headers cases[] = {
      {{"req_email_address", "a@b.c\r\nX-Injected: 1"}},
      {{"req_email_address", "a@b.c\nX-Injected: 1"}},
      {{"req_email_address", std::string("a@b.c\0x", 7)}},
      {{"X-Bad\r\nName", "v"}},
      {{"X-Colon:Name", "v"}},
      {{"", "v"}},
  };
  for (const auto& headers : cases) {
    auto answer = fetch(client, {.url = server.url("/echo"), .headers = headers});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_error);
    EXPECT_FALSE(answer->error.empty());
    auto events = download(server.url("/file"), "refused.bin", headers);
    // The error is the single event: a refused download does not report that it began.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].is_error);
  }
  EXPECT_EQ(server.hits, 0);
  EXPECT_TRUE(files().empty());
}

TEST_F(Net, FailedAnswersReportWhatWentWrong) {
  struct Case {
    std::string url;
    double timeout_s;
    // Tells whether the exchange itself failed. A complete answer with status 500 is not an error,
    // while a broken limit is one even though its status is 200.
    bool is_error;
    // The last status received, or 0 if none came: /loop ends on its 302, and /slow times out
    // after 0.2 s with nothing.
    int status;
  };
  const Case cases[] = {
      {server.url("/fail"), 5, false, 500},
      {server.url("/slow"), 0.2, true, 0},
      {server.url("/loop"), 5, true, 302},
      {server.url("/big"), 5, true, 200},
      {server.url("/big-chunked"), 5, true, 200},
      {"http://127.0.0.1:" + std::to_string(closed_port()) + "/", 5, true, 0},
      {"file:///etc/passwd", 5, true, 0},
      {server.url("/fail") + std::string("\0/echo", 6), 5, true, 0},
  };
  HttpClient limited({.max_response_bytes = 1024}, roots);
  for (const auto& c : cases) {
    auto answer = fetch(limited, {.url = c.url, .timeout_s = c.timeout_s});
    ASSERT_TRUE(answer) << c.url;
    EXPECT_EQ(answer->is_error, c.is_error) << c.url;
    // The error text is filled exactly when is_error is set.
    EXPECT_EQ(answer->is_error, !answer->error.empty()) << c.url;
    EXPECT_EQ(answer->status, c.status) << c.url;
  }
  auto failed = fetch(limited, {.url = server.url("/fail")});
  // The body of an error status still reaches the caller.
  EXPECT_EQ(failed->response, "{\"error\":\"down\"}");
  EXPECT_EQ(fetch(limited, {.url = server.url("/big")})->error, "response larger than 1024 bytes");
}

TEST_F(Net, LimitsThatMakeNoSenseTakeTheBuiltInValues) {
  // To curl a negative redirect count means no bound and a zero time-out means its own default.
  HttpClient careless({.max_redirects = -1, .connect_timeout_s = 0}, roots);
  EXPECT_EQ(careless.settings().connect_timeout_s, platform::NetSettings{}.connect_timeout_s);
  // With unbounded redirects the loop would run until this time-out, and the hit count below would
  // not match.
  const auto answer = fetch(careless, {.url = server.url("/loop"), .timeout_s = 2});
  ASSERT_TRUE(answer);
  EXPECT_TRUE(answer->is_error);
  // The first request plus one for each redirect that was followed.
  EXPECT_EQ(server.hits, 1 + platform::NetSettings{}.max_redirects);
}

TEST_F(Net, CompletionComesFromPollAndNeverAfterCancel) {
  int calls = 0;
  const auto id =
      client.request({.url = server.url("/echo")}, [&](const HttpResponse&) { ++calls; });
  // Even a refused request gets an id and reports its failure later from poll(), which is why it
  // can still be cancelled below.
  const auto refused = client.request({.url = server.url("/echo"), .headers = {{"a\n", "b"}}},
                                      [&](const HttpResponse&) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(client.cancel(id));
  EXPECT_TRUE(client.cancel(refused));
  // The first cancel used the id up, so a second one finds nothing.
  EXPECT_FALSE(client.cancel(id));
  run(client);
  EXPECT_EQ(calls, 0);

  std::vector<DownloadEvent> events;
  const auto slow = client.download({.url = server.url("/slow"), .name = "slow.bin"},
                                    [&](const DownloadEvent& e) { events.push_back(e); });
  // One poll may or may not already deliver the began event, so up to one event is accepted below;
  // an end after the cancel would make it two.
  client.poll();
  EXPECT_TRUE(client.cancel(slow));
  run(client);
  EXPECT_LE(events.size(), 1u);
  EXPECT_TRUE(files().empty());
}

TEST_F(Net, DownloadReplacesTheFileAfterACompleteAnswer) {
  ASSERT_TRUE(platform::write_file_atomic(folder / "icon.png", "old"));
  auto events = download(server.url("/moved"), "icon.png");
  // Began and ended are certain; how many progress events lie between them depends on how the data
  // arrives.
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().phase, DownloadPhase::began);
  const DownloadEvent& ended = events.back();
  EXPECT_EQ(ended.phase, DownloadPhase::ended);
  EXPECT_FALSE(ended.is_error) << ended.error;
  // The redirect's own 302 is not reported: status, headers and byte count belong to the final
  // answer, whose body "new file contents" has 17 bytes.
  EXPECT_EQ(ended.status, 200);
  EXPECT_EQ(ended.bytes_transferred, 17u);
  const auto* etag = platform::find_header(ended.response_headers, "etag");
  ASSERT_NE(etag, nullptr);
  EXPECT_EQ(*etag, "\"v2\"");
  // Written as i + 1 < size so that the unsigned arithmetic cannot wrap, and so that both the
  // first and last event are left out.
  for (size_t i = 1; i + 1 < events.size(); ++i)
    EXPECT_EQ(events[i].phase, DownloadPhase::progress);
  EXPECT_EQ(platform::read_file(folder / "icon.png"), "new file contents");
  EXPECT_EQ(files(), std::vector<fs::path>{"icon.png"});
}

TEST_F(Net, DownloadThatIsNotACompleteOkLeavesTheOldFileExactly) {
  struct Case {
    std::string path;
    platform::Headers headers;
    bool is_error;
    int status;
  };
  // Just two of these are complete answers, 304 and 500. They are no errors, yet they must not
  // replace the file either, since only a 200 carries the wanted contents.
  const Case cases[] = {
      {"/file", {{"If-None-Match", "\"v2\""}, {"Cache-Control", "no-cache"}}, false, 304},
      {"/truncated", {}, true, 200},
      {"/fail", {}, false, 500},
      {"/big", {}, true, 200},
      {"/loop", {}, true, 302},
  };
  // /truncated promises 1000 bytes, below this limit, so it fails because of the broken transfer;
  // /big with 4096 fails because of the limit.
  HttpClient limited({.max_download_bytes = 1024}, roots);
  // Ten bytes including a NUL and a 0xff, so a file that was cut or treated as text would no
  // longer compare equal.
  const std::string old_bytes("old\0bytes\xff", 10);
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::write_file_atomic(folder / "kept.bin", old_bytes));
    auto events = download_with(limited, server.url(c.path), "kept.bin", c.headers);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().phase, DownloadPhase::ended) << c.path;
    EXPECT_EQ(events.back().is_error, c.is_error) << c.path;
    EXPECT_EQ(events.back().status, c.status) << c.path;
    EXPECT_EQ(platform::read_file(folder / "kept.bin"), old_bytes) << c.path;
    EXPECT_EQ(files(), std::vector<fs::path>{"kept.bin"}) << c.path;
  }
  // Without an old file, a truncated transfer leaves nothing at all.
  fs::remove(folder / "kept.bin");
  EXPECT_TRUE(download(server.url("/truncated"), "kept.bin").back().is_error);
  EXPECT_TRUE(files().empty());
}

TEST_F(Net, DownloadToANameOutsideTheFolderFailsAtOnce) {
  // A way up, an absolute path, no name at all, and a sub-folder that does not exist. Each is
  // turned down before the server is contacted, as the hit count shows.
  for (const char* name : {"../escape.bin", "/tmp/escape.bin", "", "missing-folder/x.bin"}) {
    auto events = download(server.url("/file"), name);
    ASSERT_EQ(events.size(), 1u) << name;
    EXPECT_EQ(events[0].phase, DownloadPhase::ended);
    EXPECT_TRUE(events[0].is_error) << name;
  }
  EXPECT_EQ(server.hits, 0);
}

TEST_F(Net, ProbeTellsWhetherAPortAccepts) {
  std::map<platform::RequestId, platform::ProbeResult> results;
  // Results may come in any order, so they are filed under their request id.
  const auto keep = [&](const platform::ProbeResult& r) { results[r.request_id] = r; };
  const auto open = client.probe("127.0.0.1", server.port, 2, keep);
  const platform::RequestId shut[] = {
      client.probe("127.0.0.1", closed_port(), 2, keep),
      client.probe("bad host/", 80, 2, keep),
      client.probe("127.0.0.1", 0, 2, keep),
  };
  run(client);
  // Must come before the lookups, because operator[] would quietly add an empty result for a
  // missing id.
  ASSERT_EQ(results.size(), 4u);
  EXPECT_TRUE(results[open].reachable) << results[open].error;
  for (auto id : shut) {
    EXPECT_FALSE(results[id].reachable) << id;
    EXPECT_FALSE(results[id].error.empty()) << id;
  }
}

TEST_F(Net, AppMovesTransfersAlongWithTheNetworkSettings) {
  platform::App app(
      {.headless = true,
       .folders = roots,
       .settings = platform::Settings(nlohmann::json{{"network", {{"max_body_bytes", 1024}}}})});
  std::optional<HttpResponse> big, echo;
  std::vector<DownloadEvent> events;
  platform::http_request(app.stage(), {.url = server.url("/big")},
                         [&](const HttpResponse& r) { big = r; });
  platform::http_request(app.stage(), {.url = server.url("/echo")},
                         [&](const HttpResponse& r) { echo = r; });
  platform::download(app.stage(), {.url = server.url("/file"), .name = "icon.png"},
                     [&](const DownloadEvent& e) { events.push_back(e); });
  // The transfers run side by side and may finish in any order, so the loop waits for both answers
  // and for the download's last event.
  const auto done = [&] {
    return big && echo && !events.empty() && events.back().phase == DownloadPhase::ended;
  };
  for (int i = 0; i < 10000 && !done(); ++i) {
    // Nothing here polls a client directly; stepping the app is what moves the transfers and
    // delivers their callbacks.
    app.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(done());
  EXPECT_EQ(big->error, "response larger than 1024 bytes");
  EXPECT_EQ(echo->response, "echo");
  EXPECT_EQ(events.back().status, 200);
  EXPECT_EQ(platform::read_file(folder / "icon.png"), "new file contents");
}

}  // namespace
