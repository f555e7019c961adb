#pragma once

// The host app against the maker's demo server on loopback, headless, in a world of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "game/lib/render.h"
#include "host/lib/game_installer.h"
#include "host/scenes_store/menu.h"
#include "host/store_main.h"
#include "platform/data.h"
#include "platform/plugins.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "plugins/stand_ins.h"
#include "server/salon_server.h"
#include "server/settings.h"
#include "tests/game/test_app.h"
#include "tests/platform/scratch_folder.h"

namespace host::testing {

namespace fs = std::filesystem;

inline constexpr const char* game_key = "ravella";

// The demo server over its own database; `content` is its content folder (the built demo
// content unless a test lays out one of its own).
class demo_server {
 public:
  explicit demo_server(const fs::path& content = SALON_DEMO_CONTENT) {
    const std::string database = (scratch_ / "demo.db").string();
    const std::string content_folder = content.string();
    const char* argv[] = {
        "salon-server", "--data",         SALON_SERVER_DEMO, "--content", content_folder.c_str(),
        "--database",   database.c_str(), "--port",          "0"};
    auto loaded = salon_server::load_settings(9, argv);
    if (!std::holds_alternative<salon_server::Settings>(loaded))
      throw std::runtime_error("the demo server's settings do not load");
    std::string error;
    server_ = salon_server::SalonServer::create(std::get<salon_server::Settings>(loaded), error);
    if (!server_) throw std::runtime_error(error);
    origin_ = "http://127.0.0.1:" + std::to_string(server_->start());
  }
  const std::string& origin() const { return origin_; }

 private:
  platform::testing::ScratchFolder scratch_;
  std::unique_ptr<salon_server::SalonServer> server_;
  std::string origin_;
};

// The host's shipped settings pointed at the server, on an Android phone of the Google store.
inline game::testing::test_app_options host_app_options(const std::string& origin) {
  auto settings = *platform::json_read_file(fs::path(SALON_HOST_RESOURCE_DIR) / "settings.json");
  settings["server"]["origin"] = origin;
  settings["beluga_cdn"]["origin"] = origin;
  settings["file_host"]["origin"] = origin + "/files";
  return {.data = SALON_HOST_RESOURCE_DIR,
          .profile = "phone",
          .app = {.settings = platform::Settings(settings),
                  .system = {.platform = "android", .target_store = "google"}}};
}

// The host started in the test's app, as salon-host starts it.
class host_app {
 public:
  explicit host_app(const std::string& origin) : fixture(host_app_options(origin)) {
    plugins::register_stand_in_plugins();
    store_main::instance().initialize(false);
  }

  platform::App& app() { return *fixture.app; }
  platform::SceneManager& scenes() { return app().service<platform::SceneManager>(); }

  // Frames on the virtual clock, with time for the loopback server and the extraction worker in
  // between, until `done`; false when it never came.
  bool pump_until(const std::function<bool()>& done, int frames = 30000) {
    for (int i = 0; i < frames && !done(); ++i) {
      app().step();
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return done();
  }
  bool pump_until_scene(const std::string& name) {
    return pump_until(
        [&] { return scenes().current_scene_name() == name && !scenes().in_effect(); });
  }
  // The store settled on screen with the layout member's image shown on it (the catalogue has
  // offered the game once "btn_get" shows).
  bool wait_for_store(const std::string& member) {
    return pump_until_scene(menu::scene_name) && pump_until([&] {
             return game::render::find_shown_member(member + ".png") != nullptr;
           }) &&
           run("wait 300\nexpect-visible " + member + "\n") == 0;
  }
  game_installer::status status() { return game_installer::instance().status_of(game_key); }

  // Runs script lines; 0 when every one passed.
  int run(const std::string& lines) {
    const fs::path script = fixture.temporary / "step.script";
    std::ofstream(script) << lines;
    return platform::run_script(app(), script);
  }

  game::testing::test_app fixture;
};

}  // namespace host::testing
