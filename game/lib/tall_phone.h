#pragma once

#include "platform/display.h"

namespace game {

// The fixes scenes apply to their full-screen images on the tall screen with insets, which is
// laid out on a shorter canvas and stretched back to the whole screen.
class tall_phone {
 public:
  static constexpr const char* module_name = "lib.tall_phone";
  static tall_phone& instance();

  // From the screen metrics and the renderer's screen regions.
  tall_phone();

  // How far the work table sits lower on the tall screen.
  static constexpr double table_shift_down = 30;

  bool is_iphone_x = false;
  bool is_large_aspect = false;
  double large_aspect_x_scale = 0;
  // Full-screen height over the safe area's height, and half their difference.
  double iphonex_y_scale = 1;
  double iphonex_y_delta = 0;

  // Each does nothing unless is_iphone_x; the stretch multiplies the current scale.
  void iphone_x_fix_scale_only(platform::DisplayObject& object) const;
  void iphone_x_fix_scale_shiftup(platform::DisplayObject& object) const;
  void iphone_x_table_fix(platform::DisplayObject& object) const;
};

}  // namespace game
