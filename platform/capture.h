#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace platform {

class App;

// A picture taken off the display at device pixels.
class Capture {
 public:
  // `premultiplied_rgba`: four bytes a pixel, top row first, colour premultiplied by alpha.
  Capture(int pixel_width, int pixel_height, double content_width, double content_height,
          std::vector<std::uint8_t> premultiplied_rgba);
  int pixel_width() const { return pixel_width_; }
  int pixel_height() const { return pixel_height_; }
  double content_width() const { return content_width_; }
  double content_height() const { return content_height_; }
  // Straight-alpha colour of a pixel; transparent outside.
  Color pixel(int x, int y) const;

  // Written to a temporary name beside `path`, then renamed into place; folders are made.
  bool save_png(const std::filesystem::path& path) const;
  // quality from 0 to 1; transparent parts come out black.
  bool save_jpeg(const std::filesystem::path& path, double quality) const;
  // JPEG for ".jpg"/".jpeg" (at `jpeg_quality`), PNG otherwise.
  bool save(const std::filesystem::path& path, double jpeg_quality = 1) const;

 private:
  int pixel_width_, pixel_height_;
  double content_width_, content_height_;
  std::vector<std::uint8_t> rgba_;
};

// The whole screen as it would be shown now.
std::optional<Capture> capture_screen(App& app);
// An object (a group and all it holds) where it stands on screen, cut to its content bounds;
// transparent around it.
std::optional<Capture> capture_object(App& app, const DisplayObject& object);

// The current app's photo library (`FolderRoots::photo_library`).
void set_photo_library_folder(const std::filesystem::path& folder);
const std::filesystem::path& photo_library_folder();
// Saves under a new name ("photo-<date>-<time>" and the extension, numbered if taken): PNG, or
// JPEG of the best quality for ".jpg"/".jpeg". Gives the path.
std::optional<std::filesystem::path> save_to_photo_library(const Capture& capture,
                                                           std::string_view extension = ".png");

}  // namespace platform
