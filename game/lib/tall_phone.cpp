/*
 * Takes the screen's shape from render_setup and its stretch and shift from the renderer's two
 * regions once, in the constructor, then applies them to the images that scenes pass in.
 */
#include "game/lib/tall_phone.h"

#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/lib/render_setup.h"
#include "platform/modules.h"

namespace game {

tall_phone& tall_phone::instance() {
  return platform::module_instance<tall_phone>(module_name);
}

tall_phone::tall_phone() {
  const render_setup& setup = render_setup::instance();
  is_iphone_x = setup.is_iphone_x;
  is_large_aspect = setup.is_large_aspect;
  large_aspect_x_scale = setup.large_aspect_x_scale;
  const render& renderer = render::instance();
  const double full_height = renderer.bounds_full.height;
  const double main_height = renderer.bounds_main.height;
  // A main region without height leaves the scale at 1. With heights of 800 and 700 the scale is
  // about 1.143 and the shift 50.
  if (main_height > 0) iphonex_y_scale = full_height / main_height;
  iphonex_y_delta = (full_height - main_height) / 2;
}

void tall_phone::iphone_x_fix_scale_only(platform::DisplayObject& object) const {
  if (is_iphone_x) object.y_scale *= iphonex_y_scale;
}

// A second call stretches and shifts the object again.
void tall_phone::iphone_x_fix_scale_shiftup(platform::DisplayObject& object) const {
  if (!is_iphone_x) return;
  iphone_x_fix_scale_only(object);
  object.y -= iphonex_y_delta;
}

void tall_phone::iphone_x_table_fix(platform::DisplayObject& object) const {
  if (!is_iphone_x) return;
  iphone_x_fix_scale_only(object);
  object.y += table_shift_down;
}

}  // namespace game
