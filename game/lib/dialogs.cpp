/*
 * Opens and closes dialog overlays, builds their panels and guards their buttons. create_panel
 * covers the view, inserts a group and scales it to suit the background; images and text added to
 * the group use canvas positions and take on its scale and offset. A dialog_buttons object shares
 * one lock among its buttons, set at a tap and released when the action answers true.
 */
#include "game/lib/dialogs.h"

#include <algorithm>

#include "game/lib/effects.h"
#include "game/lib/helper_library.h"
#include "game/shared/fonts/font.h"
#include "platform/app.h"
#include "platform/modules.h"
#include "platform/transition.h"

namespace game {

namespace {

platform::SceneManager& scenes() {
  return platform::App::current().service<platform::SceneManager>();
}

}  // namespace

dialogs& dialogs::instance() {
  return platform::module_instance<dialogs>(module_name);
}

bool dialogs::open_dialog(const std::string& scene_name, const nlohmann::json& params) {
  return scenes().show_overlay(scene_name, open_effect, open_time, params, true);
}

void dialogs::close_dialog(const std::function<void()>& on_close) {
  // The handler runs before hiding starts, so it still finds the overlay in place.
  if (on_close) on_close();
  scenes().hide_overlay(close_effect, close_time);
}

std::shared_ptr<platform::Group> dialogs::create_panel(platform::Group& view) {
  auto panel = create_panel(view, "dialogs_common", panel_shrink);
  // No children means the background was missing; the empty group is already in the view and goes
  // back without stars or frame.
  if (panel->num_children() == 0) return panel;
  add_to_panel(*panel, "dialogs_common", "stars");
  add_to_panel(*panel, "dialogs_common", "frame");
  return panel;
}

std::shared_ptr<platform::Group> dialogs::create_panel(platform::Group& view,
                                                       std::string_view document, double shrink) {
  effects::instance().create_screen_cover(view);
  auto panel = std::make_shared<platform::Group>();
  view.insert(panel);
  const auto background = add_to_panel(*panel, document, "background");
  if (!background) return panel;
  const bounds& main = render::instance().bounds_main;
  // With a 320 by 480 main area centred at x 160 and a 400 by 500 background at x 200, the scale
  // is min(0.8, 0.96) - 0.05 = 0.75 and the panel's x is 160 - 150 = 10, so the background lands
  // at 10 + 200 * 0.75 = 160.
  const double scale =
      std::min(main.width / background->width(), main.height / background->height()) - shrink;
  panel->x_scale = panel->y_scale = scale;
  panel->x = main.cx - background->x * scale;
  panel->y = main.cy - background->y * scale;
  return panel;
}

std::shared_ptr<layout_image> dialogs::add_to_panel(platform::Group& panel,
                                                    std::string_view document,
                                                    std::string_view key) {
  auto image = render::instance().new_positioned_image(document, key, true);
  if (image) panel.insert(image);
  return image;
}

std::shared_ptr<platform::Text> dialogs::add_text_to_panel(platform::Group& panel,
                                                           std::string_view document,
                                                           std::string_view key,
                                                           const std::string& text, double size,
                                                           platform::Color color) {
  auto label = std::make_shared<platform::Text>(text, font::fredo, size);
  label->embossed = true;
  label->align = platform::TextAlign::center;
  label->color = color;
  if (const std::optional<nlohmann::json> place =
          render::instance().get_image_info(document, key)) {
    label->wrap_width = helper_library::get_typed_value(*place, "img_width_px", 0.0);
    label->x =
        render::get_center_x_nopad(helper_library::get_typed_value(*place, "center_x_perc", 0.0));
    label->y =
        render::get_center_y_nopad(helper_library::get_typed_value(*place, "center_y_perc", 0.0));
  }
  panel.insert(label);
  return label;
}

void dialog_buttons::add(const std::shared_ptr<platform::DisplayObject>& button, action on_act) {
  if (!button) return;
  // The listener is the button's own: it runs only while the button lives.
  button->on_tap = [target = button.get(), locked = locked_, bounce_scale = bounce_scale_,
                    on_act = std::move(on_act)](const platform::TapEvent&) {
    if (*locked) return true;
    *locked = true;
    // Read once the lock is taken, so these are not values from a bounce these buttons still have
    // running. At the default 1.2, a button of scale 0.5 springs from 0.6 back to 0.5.
    const double x_scale = target->x_scale, y_scale = target->y_scale;
    // The bounce ends with the button: a dialog gone mid-bounce never acts.
    platform::transition_from(
        target->shared_from_this(),
        {{"x_scale", x_scale * bounce_scale}, {"y_scale", y_scale * bounce_scale}},
        {.time_ms = bounce_time,
         .easing = platform::Easing::out_bounce,
         .on_complete = [locked, on_act] {
           if (on_act()) *locked = false;
         }});
    return true;
  };
}

}  // namespace game
