#pragma once

// Headless apps, fixture pictures and pixel reads for the drawing tests.

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/app.h"
#include "platform/capture.h"
#include "platform/display.h"
#include "platform/folders.h"
#include "platform/log.h"

namespace platform::testing {

// The folder of the running test, under the system temp; kept after the test to look at.
inline std::filesystem::path test_folder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::filesystem::temp_directory_path() / "salon-render-tests" /
         (std::string(info->test_suite_name()) + "." + info->name());
}

// A small headless device: pixel_width x pixel_height showing content_width x content_height.
// Every folder of the app is the running test's folder.
inline std::unique_ptr<App> make_app(int pixel_width = 100, int pixel_height = 100,
                                     double content_width = 50, double content_height = 50) {
  AppOptions options;
  const std::filesystem::path folder = test_folder();
  options.folders = {
      .resource = folder, .support = folder, .temporary = folder, .pictures = folder};
  options.device.name = "test";
  options.device.pixel_width = pixel_width;
  options.device.pixel_height = pixel_height;
  options.content_width = content_width;
  options.content_height = content_height;
  options.headless = true;
  return std::make_unique<App>(options);
}

// What `app` logs from here on, a console line each, kept in place of the console.
inline std::shared_ptr<const std::string> keep_log(App& app) {
  auto kept = std::make_shared<std::string>();
  app.log().set_sink([kept](const LogEntry& entry) { *kept += console_line(entry) + "\n"; });
  return kept;
}

// The running test's folder, emptied; `folder` of the current app, if there is one, points at it.
inline std::filesystem::path fresh_folder(Folder folder = Folder::resource) {
  const std::filesystem::path path = test_folder();
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path);
  if (App* app = App::current_or_null()) app->folders()[folder] = path;
  return path;
}

// The font the text tests draw with; scripts/install-deps brings it (fonts-dejavu-core).
inline const std::filesystem::path system_font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Copies the system font to `destination`. A missing font fails the test rather than skipping
// it, so a machine set up without it cannot pass the text tests unseen.
inline void copy_system_font(const std::filesystem::path& destination) {
  ASSERT_TRUE(std::filesystem::exists(system_font))
      << system_font << " is missing: run scripts/install-deps";
  std::filesystem::create_directories(destination.parent_path());
  std::filesystem::copy_file(system_font, destination);
}

// Writes a PNG whose pixel (x, y) is colour(x, y).
inline void write_png(const std::filesystem::path& path, int width, int height,
                      const std::function<Color(int, int)>& colour) {
  std::filesystem::create_directories(path.parent_path());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Color c = colour(x, y);
      auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + 4 * x;
      p[0] = static_cast<Uint8>(std::lround(c.r * 255));
      p[1] = static_cast<Uint8>(std::lround(c.g * 255));
      p[2] = static_cast<Uint8>(std::lround(c.b * 255));
      p[3] = static_cast<Uint8>(std::lround(c.a * 255));
    }
  ASSERT_EQ(IMG_SavePNG(s, path.string().c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

inline void write_solid_png(const std::filesystem::path& path, int width, int height, Color c) {
  write_png(path, width, height, [&](int, int) { return c; });
}

// The screen now, at device pixels.
inline Capture screen(App& app) {
  auto shot = capture_screen(app);
  EXPECT_TRUE(shot.has_value());
  return shot ? std::move(*shot) : Capture(0, 0, 0, 0, {});
}

// The device pixel under a content point.
inline Color pixel_at_content(const Capture& shot, const App& app, double x, double y) {
  const ScreenMetrics& m = app.metrics();
  return shot.pixel(static_cast<int>(std::floor((x - m.screen_origin_x) * m.content_scale)),
                    static_cast<int>(std::floor((y - m.screen_origin_y) * m.content_scale)));
}

inline ::testing::AssertionResult near_colour(Color actual, Color expected,
                                              float tolerance = 0.02f) {
  if (std::abs(actual.r - expected.r) <= tolerance &&
      std::abs(actual.g - expected.g) <= tolerance &&
      std::abs(actual.b - expected.b) <= tolerance && std::abs(actual.a - expected.a) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "colour (" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
         << "), expected (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
         << expected.a << ")";
}

constexpr Color red{1, 0, 0, 1};
constexpr Color green{0, 1, 0, 1};
constexpr Color blue{0, 0, 1, 1};
constexpr Color white{1, 1, 1, 1};
constexpr Color black{0, 0, 0, 1};
constexpr Color transparent{0, 0, 0, 0};

}  // namespace platform::testing
