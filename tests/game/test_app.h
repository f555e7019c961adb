#pragma once

// The app the game's tests and benchmarks run on: headless, in a world of its own.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "game/lib/render_setup.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/device_profile.h"
#include "platform/input.h"
#include "platform/log.h"
#include "tests/platform/scratch_folder.h"

namespace game::testing {

inline const std::filesystem::path test_data = SALON_TEST_DATA;

struct test_app_options {
  // A folder of the test data ("core", "layout", "effects", ...), or an absolute folder such as the
  // built content, as the resource folder; empty: an empty resource folder of the test's own.
  std::string data{};
  // Copied first, so that the test may change it; otherwise read where it is.
  bool writable_data = false;
  // A device profile by name, shown on the content area the game lays itself out on; empty keeps
  // the device and content area of `app`.
  std::string profile{};
  // Headless whatever it says; its folders are replaced by the test's own.
  platform::AppOptions app{};
};

// A headless app over scratch support, temporary and picture folders, with everything it logs kept
// for the test to read. The game's modules live in its registry and go with it.
class test_app {
 public:
  explicit test_app(test_app_options options = {}) : options_(std::move(options)) {
    if (!options_.data.empty()) {
      if (options_.writable_data)
        std::filesystem::copy(test_data / options_.data, resources.path(),
                              std::filesystem::copy_options::recursive);
      else
        resource_folder_ = test_data / options_.data;
    }
    start();
  }

  // A new app in place of this one, over the same folders, so what the last one wrote is still
  // there; `change` adjusts the options first.
  template <class Change>
  void restart(Change change) {
    app.reset();
    change(options_);
    start();
  }
  void restart() {
    restart([](test_app_options&) {});
  }

  // What was logged since the app began, or since the last call: a line each, as the console
  // shows them.
  std::string take_log() { return std::exchange(*log_, {}); }

  void tap(double x, double y) {
    auto& input = app->service<platform::Input>();
    input.inject_touch(platform::TouchEvent::Phase::began, 0, x, y);
    input.inject_touch(platform::TouchEvent::Phase::ended, 0, x, y);
  }
  // A tap on the middle of what the object covers.
  void tap(const platform::DisplayObject& object) {
    const platform::Bounds b = object.content_bounds();
    tap((b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2);
  }
  // The straight colour on screen at a content point.
  platform::Color pixel(const platform::Capture& shot, double x, double y) const {
    const platform::ScreenMetrics& m = app->metrics();
    return shot.pixel(static_cast<int>((x - m.screen_origin_x) * m.content_scale),
                      static_cast<int>((y - m.screen_origin_y) * m.content_scale));
  }
  // Frames until the clock reads `ms` since the app began.
  void advance_to(double ms) { app->advance(ms - app->now_ms()); }

  platform::testing::ScratchFolder resources, support, temporary;
  std::optional<platform::App> app;

 private:
  void start() {
    platform::AppOptions options = options_.app;
    options.headless = true;
    if (!options_.profile.empty()) {
      const platform::DeviceProfile* profile = platform::find_device_profile(options_.profile);
      if (!profile) throw std::invalid_argument("no device profile " + options_.profile);
      const render_setup setup(*profile);
      options.device = *profile;
      options.content_width = setup.compute_content_width();
      options.content_height = setup.compute_content_height();
    }
    options.folders = {.resource = resource_folder_.value_or(resources.path()),
                       .support = support.path(),
                       .temporary = temporary.path(),
                       .pictures = temporary / "pictures",
                       .photo_library = temporary / "photos"};
    app.emplace(std::move(options));
    app->log().set_sink([log = log_](const platform::LogEntry& entry) {
      *log += platform::console_line(entry) + "\n";
    });
  }

  test_app_options options_;
  std::optional<std::filesystem::path> resource_folder_;
  std::shared_ptr<std::string> log_ = std::make_shared<std::string>();
};

}  // namespace game::testing
