#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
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
#include "tests/platform/scratch_folder.h"

namespace game::net_testing {

struct SeenRequest {
  std::string method;
  std::string path;
  httplib::Headers headers;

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
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex_);
      seen_.push_back({req.method, req.path, req.headers});
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }
  ~LoopbackServer() {
    http.stop();
    if (thread_.joinable()) thread_.join();
  }

  void start() {
    port_ = http.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http.listen_after_bind(); });
    for (int i = 0; i < 5000 && !http.is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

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

// What the game handed to the analytics plugin.
struct AnalyticsCall {
  std::string call;
  std::string name;
  nlohmann::json params;
};

class RecordingAnalytics final : public platform::AnalyticsPlugin {
 public:
  explicit RecordingAnalytics(std::shared_ptr<std::vector<AnalyticsCall>> calls)
      : calls_(std::move(calls)) {}
  void init() override { calls_->push_back({"init", "", nullptr}); }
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
  void TearDown() override {
    app.reset();
    platform::install_settings(platform::Settings());
  }

  // Call once the servers' origins are known; the modules read their settings when first used.
  void start_app(nlohmann::json settings = nlohmann::json::object()) {
    settings["plugins"]["analytics"] = true;
    platform::install_settings(platform::Settings(settings));
    platform::register_plugin(platform::analytics_plugin_name, [calls = analytics](platform::App&) {
      return std::make_shared<RecordingAnalytics>(calls);
    });
    platform::set_folder_root(platform::Folder::resource, resources.path());
    platform::set_folder_root(platform::Folder::support, support.path());
    platform::set_folder_root(platform::Folder::temporary, temporary.path());
    platform::AppOptions options;
    options.headless = true;
    app = std::make_unique<platform::App>(options);
    auto& helper = helper_library::instance();
    helper.store = "google";
    helper.build = "free";
    helper.version = "1.2 beta";
    helper.device_id = "0123456789abcdef0123456789abcdef";
  }

  // Frames (1/60 s of app time each) until `done`, giving the servers' threads real time too.
  bool pump_until(const std::function<bool()>& done, int max_frames = 3000) {
    for (int i = 0; i < max_frames; ++i) {
      if (done()) return true;
      app->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  void pump_frames(int frames) {
    pump_until([] { return false; }, frames);
  }

  std::vector<AnalyticsCall> events_named(const std::string& name) const {
    std::vector<AnalyticsCall> found;
    for (const auto& call : *analytics)
      if (call.call == "log_event" && call.name == name) found.push_back(call);
    return found;
  }

  platform::testing::ScratchFolder resources, support, temporary;
  std::shared_ptr<std::vector<AnalyticsCall>> analytics =
      std::make_shared<std::vector<AnalyticsCall>>();
  std::unique_ptr<platform::App> app;
};

}  // namespace game::net_testing
