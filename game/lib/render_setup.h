#pragma once

#include <string_view>

#include "platform/device_profile.h"

namespace game {

// How large the content area is on this device, so the 450 x 712 design canvas fills phones,
// tall phones and tablets without distortion. Fixed when made.
class render_setup {
 public:
  static constexpr const char* module_name = "lib.render_setup";
  static render_setup& instance();

  // From the current app's device.
  render_setup();
  // Before any app exists the start-up reads the content area from one made here.
  explicit render_setup(const platform::DeviceProfile& device);

  static constexpr double base_content_width = 400;
  static constexpr double canvas_height = 712;
  static constexpr double tablet_content_height = 600;
  static constexpr double large_aspect_threshold = 1.782;
  static constexpr double phone_threshold = 1.5;
  // The tall screen with insets is laid out as if it were this shape.
  static constexpr double iphone_x_working_aspect = 1.957;

  // Pixel height over pixel width.
  double aspect_ratio = 0;
  bool is_iphone_x = false;
  bool is_large_aspect = false;
  double large_aspect_x_scale = 0;

  double compute_content_width() const { return content_width_; }
  double compute_content_height() const { return content_height_; }
  // Device pixels per content unit across the screen.
  double get_scale_factor() const;

  static bool detect_iphone_x(double aspect_ratio, std::string_view architecture);

 private:
  platform::DeviceProfile device_;
  double content_width_ = 0;
  double content_height_ = 0;
};

}  // namespace game
