#include "game/lib/render_setup.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "game/lib/helper_library.h"
#include "platform/app.h"

namespace game {

render_setup& render_setup::instance() {
  return module_instance<render_setup>(module_name);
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

render_setup::render_setup(const platform::DeviceProfile& device) : device_(device) {
  aspect_ratio =
      device.pixel_width > 0 ? static_cast<double>(device.pixel_height) / device.pixel_width : 0;
  is_iphone_x = detect_iphone_x(aspect_ratio, device.architecture);
  const double working_aspect = is_iphone_x ? iphone_x_working_aspect : aspect_ratio;

  double width = base_content_width;
  if (aspect_ratio > large_aspect_threshold) {
    width = canvas_height / working_aspect;
    large_aspect_x_scale = base_content_width / width;
    is_large_aspect = true;
  }
  const bool phone_shape = aspect_ratio > phone_threshold;
  content_width_ = phone_shape ? width : std::ceil(tablet_content_height / working_aspect);
  content_height_ = phone_shape ? std::ceil(width * working_aspect) : tablet_content_height;
}

double render_setup::get_scale_factor() const {
  const platform::ScreenMetrics metrics =
      platform::compute_screen_metrics(device_, content_width_, content_height_);
  return metrics.pixel_width / metrics.screen_width;
}

}  // namespace game
