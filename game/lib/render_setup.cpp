#include "game/lib/render_setup.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/modules.h"

namespace game {

render_setup& render_setup::instance() {
  return platform::module_instance<render_setup>(module_name);
}

render_setup::render_setup() : render_setup(platform::App::current().device()) {}

bool render_setup::detect_iphone_x(double aspect_ratio, std::string_view architecture) {
  if (architecture.find("iPhone10,3") != std::string_view::npos ||
      architecture.find("iPhone10,6") != std::string_view::npos)
    return true;
  char printed[32];
  std::snprintf(printed, sizeof printed, "%0.3f", aspect_ratio);
  return std::string(printed) == "2.165";
}

namespace {

// Aspects and widths are kept as whole-number ratios while the edges are rounded up: in floating
// point (712 / a) * a comes out a hair above 712 on many screens, and rounding that up would make
// the content one unit taller than the canvas.
struct ratio {
  std::int64_t num;
  std::int64_t den;
};

std::int64_t ceil_of(ratio r) {
  return (r.num + r.den - 1) / r.den;
}

ratio times(ratio a, ratio b) {
  return {a.num * b.num, a.den * b.den};
}

double value_of(ratio r) {
  return static_cast<double>(r.num) / static_cast<double>(r.den);
}

}  // namespace

render_setup::render_setup(const platform::DeviceProfile& device) : device_(device) {
  // No screen, no content area; the app refuses a device like this.
  if (device.pixel_width <= 0 || device.pixel_height <= 0) return;
  aspect_ratio = static_cast<double>(device.pixel_height) / device.pixel_width;
  is_iphone_x = detect_iphone_x(aspect_ratio, device.architecture);
  // The tall screen's working aspect has three decimals.
  const ratio working_aspect = is_iphone_x
                                   ? ratio{std::llround(iphone_x_working_aspect * 1000), 1000}
                                   : ratio{device.pixel_height, device.pixel_width};

  ratio width{static_cast<std::int64_t>(base_content_width), 1};
  if (aspect_ratio > large_aspect_threshold) {
    width = times({static_cast<std::int64_t>(canvas_height), 1},
                  {working_aspect.den, working_aspect.num});
    large_aspect_x_scale = base_content_width / value_of(width);
    is_large_aspect = true;
  }
  const bool phone_shape = aspect_ratio > phone_threshold;
  const ratio tablet_width = times({static_cast<std::int64_t>(tablet_content_height), 1},
                                   {working_aspect.den, working_aspect.num});
  content_width_ = phone_shape ? value_of(width) : static_cast<double>(ceil_of(tablet_width));
  content_height_ = phone_shape ? static_cast<double>(ceil_of(times(width, working_aspect)))
                                : tablet_content_height;
}

double render_setup::get_scale_factor() const {
  const platform::ScreenMetrics metrics =
      platform::compute_screen_metrics(device_, content_width_, content_height_);
  return metrics.pixel_width / metrics.screen_width;
}

}  // namespace game
