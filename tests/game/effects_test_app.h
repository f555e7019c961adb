#pragma once

#include <filesystem>
#include <optional>

#include "game/lib/render_setup.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/device_profile.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "tests/platform/scratch_folder.h"

namespace game::testing {

inline const std::filesystem::path effects_data =
    std::filesystem::path(SALON_TEST_DATA) / "effects";

// A headless phone app with the effects fixtures as its resource folder and scratch support and
// temporary folders; the game's modules live in its registry and go with it.
class effects_app {
 public:
  explicit effects_app(const char* profile_name = "phone") {
    platform::set_folder_root(platform::Folder::resource, effects_data);
    platform::set_folder_root(platform::Folder::support, support.path());
    platform::set_folder_root(platform::Folder::temporary, temporary.path());
    const platform::DeviceProfile& profile = *platform::find_device_profile(profile_name);
    const render_setup setup(profile);
    app.emplace(platform::AppOptions{.device = profile,
                                     .content_width = setup.compute_content_width(),
                                     .content_height = setup.compute_content_height(),
                                     .headless = true});
  }

  void tap(double x, double y) {
    auto& input = app->service<platform::Input>();
    input.inject_touch(platform::TouchEvent::Phase::began, 0, x, y);
    input.inject_touch(platform::TouchEvent::Phase::ended, 0, x, y);
  }
  // The straight colour on screen at a content point.
  platform::Color pixel(const platform::Capture& shot, double x, double y) const {
    const platform::ScreenMetrics& m = app->metrics();
    return shot.pixel(static_cast<int>((x - m.screen_origin_x) * m.content_scale),
                      static_cast<int>((y - m.screen_origin_y) * m.content_scale));
  }
  // Frames until the clock reads `ms` since the app began.
  void advance_to(double ms) { app->advance(ms - app->now_ms()); }

  platform::testing::ScratchFolder support, temporary;
  std::optional<platform::App> app;
};

}  // namespace game::testing
