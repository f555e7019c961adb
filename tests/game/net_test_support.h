/*
 * Gives the network tests their servers, a recording analytics plugin and a fixture that runs a
 * headless app. The servers listen on loopback ports picked by the system, so a test starts them
 * first, reads their origin and passes it to the app as settings. Requests are recorded under a
 * mutex on the servers' threads and handed to the test as copies. The test then pumps frames,
 * which moves the app's time on and leaves the server threads real time to answer.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/folders.h"
#include "platform/plugins.h"
#include "platform/settings.h"
#include "server/salon_server.h"
#include "tests/game/test_app.h"
#include "tests/platform/scratch_folder.h"

namespace game::net_testing {

using ScratchRoot = platform::testing::ScratchFolder;

struct SeenRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;

  // httplib compares header names without regard to case, so any spelling finds the value.
  std::string header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? "<absent>" : it->second;
  }
};

// An HTTP server on 127.0.0.1 in a thread of the test, recording every request it sees; tests
// add their routes to `http` before start().
class LoopbackServer {
 public:
  LoopbackServer() {
    // Runs before routing, so requests without a route are recorded too. Returning Unhandled lets
    // httplib go on to the test's routes.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex_);
      seen_.push_back({req.method, req.path, req.headers});
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  // stop() makes the listening call return, after which the thread can be joined; it is not
  // joinable if start() was never called.
  ~LoopbackServer() {
    http.stop();
    if (thread_.joinable()) thread_.join();
  }

  // Binding happens on the caller's thread, so origin() is right as soon as this returns. The loop
  // then waits up to about five seconds for the server to run.
  void start() {
    port_ = http.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http.listen_after_bind(); });
    for (int i = 0; i < 5000 && !http.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Compares the whole path, which httplib keeps apart from the query string, and returns copies
  // in order of arrival.
  std::vector<SeenRequest> seen(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<SeenRequest> matching;
    for (const auto& request : seen_)
      if (request.path == path) matching.push_back(request);
    return matching;
  }

  httplib::Server http;

 private:
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> seen_;
};

// Answers every request with 204 and keeps its header lines exactly as they came, without the
// percent-decoding an HTTP library applies to header values.
class RawCollector {
 public:
  // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
  // back. The socket listens before the thread starts, so early connections wait in the backlog.
  RawCollector() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawCollector() {
    // The flag, the join and the close must keep this order: the thread goes on using the socket
    // until it has seen the flag.
    stopping_ = true;
    thread_.join();
    ::close(listener_);
  }

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Header name to raw value, and ":request" to the request line, per request in order.
  std::vector<std::map<std::string, std::string>> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Serves one connection at a time and one request on each.
  void serve() {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The 20 ms limit lets an idle loop look at the stop flag again; a timeout and an error both
      // just go round.
      if (::poll(&waiting, 1, 20) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      std::string head;
      char buffer[4096];
      ssize_t got = 0;
      // The blank line ends the headers, which may arrive in several pieces. It is looked for
      // before each read, so a complete head does not block in recv.
      while (head.find("\r\n\r\n") == std::string::npos &&
             (got = ::recv(client, buffer, sizeof buffer, 0)) > 0)
        head.append(buffer, static_cast<std::size_t>(got));
      // The request line under a name no header can have.
      std::map<std::string, std::string> headers{{":request", head.substr(0, head.find("\r\n"))}};
      // Points at the line break before the next line. In "GET / HTTP/1.1\r\nHost: a\r\n\r\n" it
      // starts at 14, the header is read from 16 up to the break at 23, then the empty line at 25
      // ends the loop, as 27 is the size.
      std::size_t line_start = head.find("\r\n");
      while (line_start != std::string::npos && line_start + 2 < head.size()) {
        const std::size_t line_end = head.find("\r\n", line_start + 2);
        const std::string line = head.substr(line_start + 2, line_end - line_start - 2);
        // Splits at the first colon and drops one space after it, so "Host: a:1" gives "a:1".
        // Names keep their spelling, and a repeated header keeps its last value.
        if (const auto colon = line.find(':'); colon != std::string::npos)
          headers[line.substr(0, colon)] =
              line.substr(colon + 1 + (line.size() > colon + 1 && line[colon + 1] == ' '));
        line_start = line_end;
      }
      {
        // Stored before the answer goes out, so a client that has its 204 can count on the request
        // being listed.
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(headers));
      }
      const std::string answer =
          "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
      ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(client);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::map<std::string, std::string>> requests_;
};

// The maker's server on a free loopback port, over a content folder and configuration documents
// the test writes below `root`.
class MakersServer {
 public:
  // Both this and the next value go to the server and, through game_settings(), to the game, so
  // the two sides agree.
  static constexpr const char* beluga_secret = "abc123def456";
  static constexpr const char* keycdn_secret = "KEY0123456";

  // Only fills in settings and creates folders. The server is made in start(), which leaves room
  // to change settings and write documents first.
  explicit MakersServer(const std::filesystem::path& root) {
    settings.data_dir = root / "data";
    settings.config_dir = root / "data" / "configs";
    settings.database = root / "data" / "salon.db";
    settings.content_dir = root / "content";
    // Any free port; start() returns the one in use.
    settings.port = 0;
    settings.threads = 4;
    settings.beluga_secret = beluga_secret;
    settings.keycdn_secret = keycdn_secret;
    std::filesystem::create_directories(settings.config_dir);
    std::filesystem::create_directories(settings.content_dir);
  }

  // A file of the content folder ("google/icon.png") or of the data folder ("configs/...").
  void write_content(const std::string& name, const std::string& text) const {
    write(settings.content_dir / name, text);
  }
  void write_data(const std::string& name, const std::string& text) const {
    write(settings.data_dir / name, text);
  }

  // A failed ASSERT leaves only this function, so the calling test goes on unless it checks for
  // the failure itself.
  void start() {
    std::string error;
    server_ = salon_server::SalonServer::create(settings, error);
    ASSERT_TRUE(server_) << error;
    port_ = server_->start();
    ASSERT_GT(port_, 0);
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The game's settings that point every server of the game here.
  nlohmann::json game_settings() const {
    // Call after start(), since until then origin() still carries port 0.
    return {{"server", {{"origin", origin()}}},
            {"beluga_cdn", {{"origin", origin()}, {"secret", beluga_secret}}},
            {"keycdn", {{"origin", origin()}, {"secret", keycdn_secret}}},
            {"file_host", {{"origin", origin() + settings.file_host_prefix}}}};
  }

  salon_server::Settings settings;

 private:
  // Creates missing parent folders and replaces an existing file. The stream is a temporary, so
  // the text is written out and the file closed by the end of the statement.
  static void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  std::unique_ptr<salon_server::SalonServer> server_;
  int port_ = 0;
};

// What the game handed to the analytics plugin.
struct AnalyticsCall {
  // The plugin method that was called. For "init" the name is empty, for a screen name the params
  // are null, and for a property they hold its value as a string.
  std::string call;
  std::string name;
  nlohmann::json params;
};

class RecordingAnalytics final : public platform::AnalyticsPlugin {
 public:
  // The list is shared with the fixture, so it can still be read after the app and its plugin are
  // gone.
  explicit RecordingAnalytics(std::shared_ptr<std::vector<AnalyticsCall>> calls)
      : calls_(std::move(calls)) {}
  void init(const platform::AnalyticsInitOptions& options) override {
    calls_->push_back({"init", "", {{"device_id", options.device_id}}});
  }
  void log_event(const std::string& name, const nlohmann::json& params) override {
    calls_->push_back({"log_event", name, params});
  }
  void set_screen_name(const std::string& screen_name) override {
    calls_->push_back({"set_screen_name", screen_name, nullptr});
  }
  void set_persistent_property(const std::string& name, const std::string& value) override {
    calls_->push_back({"set_persistent_property", name, value});
  }

 private:
  std::shared_ptr<std::vector<AnalyticsCall>> calls_;
};

// A headless app over scratch folders with the recording analytics plugin, a free Google build,
// and settings that point the game's servers at `settings`.
class NetClientTest : public ::testing::Test {
 protected:
  // Call once the servers' origins are known; the modules read their settings when first used.
  void start_app(nlohmann::json settings = nlohmann::json::object()) {
    // An "analytics" entry supplied by the test is kept; only a missing one is switched on.
    if (!settings["plugins"].contains("analytics")) settings["plugins"]["analytics"] = true;
    fixture.restart([&](testing::test_app_options& options) {
      options.app.settings = platform::Settings(settings);
    });
    // Fetched anew here because restart() replaces the app.
    app = &*fixture.app;
    platform::register_plugin(platform::analytics_plugin_name,
                              [calls = plugin_calls](platform::App&) {
                                return std::make_shared<RecordingAnalytics>(calls);
                              });
    auto& helper = helper_library::instance();
    // Fixed values, so that whatever the game derives from them is the same on each run.
    helper.store = "google";
    helper.build = "free";
    helper.version = "1.2 beta";
    helper.device_id = "0123456789abcdef0123456789abcdef";
  }

  // Frames (1/60 s of app time each) until `done`, giving the servers' threads real time too.
  bool pump_until(const std::function<bool()>& done, int max_frames = 3000) {
    // The condition is checked before the first step, so one that already holds costs no frame,
    // and once more after the last step. The default of 3000 frames is 50 seconds of app time but
    // only a little over three seconds of sleeping.
    for (int i = 0; i < max_frames; ++i) {
      if (done()) return true;
      app->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  void pump_frames(int frames) {
    // The condition never holds, so all the frames run and the result means nothing.
    pump_until([] { return false; }, frames);
  }

  // Picks the log_event calls with exactly this name, in the order they were made.
  std::vector<AnalyticsCall> events_named(const std::string& name) const {
    std::vector<AnalyticsCall> found;
    for (const auto& call : *plugin_calls)
      if (call.call == "log_event" && call.name == name) found.push_back(call);
    return found;
  }

  testing::test_app fixture;
  // References into the fixture, which must therefore stay declared before them.
  platform::testing::ScratchFolder &resources = fixture.resources, &support = fixture.support,
                                   &temporary = fixture.temporary;
  // Null until start_app() has run.
  platform::App* app = nullptr;
  std::shared_ptr<std::vector<AnalyticsCall>> plugin_calls =
      std::make_shared<std::vector<AnalyticsCall>>();
};

}  // namespace game::net_testing
