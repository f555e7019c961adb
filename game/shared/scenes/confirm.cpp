#include "game/shared/scenes/confirm.h"

#include <utility>
#include <vector>

#include "game/lib/dialogs.h"
#include "game/lib/effects.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/shared/fonts/font.h"
#include "platform/app.h"
#include "platform/transition.h"

namespace game {

bool confirm::open_dialog(const nlohmann::json& params, answer_function dialog_closed) {
  helper_library& helper = helper_library::instance();
  // A host may open it before it preloaded the document.
  if (!helper.get_scene_table(document)) helper.preload_shared_json(document);
  platform::App::current().service<platform::SceneManager>().register_scene(
      scene_name,
      [on_answer = std::move(dialog_closed)] { return std::make_shared<confirm>(on_answer); });
  return dialogs::instance().open_dialog(scene_name, params);
}

void confirm::create(const nlohmann::json& params) {
  effects::instance().create_screen_cover(*view);
  render& r = render::instance();
  auto group = std::make_shared<platform::Group>();
  view->insert(group);
  auto background = r.new_positioned_image(document, "background", true);
  if (!background) return;
  group->insert(background);
  dialogs::fit_to_main_area(*group, *background, dialogs::panel_shrink + extra_shrink);
  for (const char* key : {"frame", "confirm_panel"})
    if (auto image = r.new_positioned_image(document, key, true)) group->insert(image);

  const std::string type = helper_library::get_typed_value(params, "dialog_type", std::string());
  std::vector<std::pair<const char*, const char*>> buttons;
  if (type == "yes_no") buttons = {{"btn_yes", "yes"}, {"btn_no", "no"}};
  if (type == "ok") buttons = {{"btn_ok", "ok"}};
  for (const auto& [key, answer] : buttons) {
    auto button = r.new_positioned_image(document, key, true);
    if (!button) continue;
    button->name = answer;
    // A button takes taps only while it, and so this dialog, is on the stage.
    button->on_tap = [this](const platform::TapEvent& event) {
      close(event.target->shared_from_this());
      return true;
    };
    group->insert(button);
  }

  const std::optional<nlohmann::json> place = r.get_image_info(document, "question_text");
  auto question = std::make_shared<platform::Text>(
      helper_library::get_typed_value(params, "text", std::string()), font::fredo, 16);
  question->embossed = true;
  question->align = platform::TextAlign::center;
  question->color = {0.2f, 0.2f, 0.2f, 1};
  if (place) {
    question->wrap_width = helper_library::get_typed_value(*place, "img_width_px", 0.0);
    question->x =
        render::get_center_x_nopad(helper_library::get_typed_value(*place, "center_x_perc", 0.0));
    question->y =
        render::get_center_y_nopad(helper_library::get_typed_value(*place, "center_y_perc", 0.0));
  }
  group->insert(question);
}

void confirm::close(const std::shared_ptr<platform::DisplayObject>& button) {
  if (closing_) return;
  closing_ = true;
  platform::transition_from(
      button, {{"x_scale", button->x_scale * 1.2}, {"y_scale", button->y_scale * 1.2}},
      {.time_ms = button_bounce_time,
       .easing = platform::Easing::out_bounce,
       .on_complete =
           platform::owned(weak_from_this(), std::function([this, answer = button->name] {
                             // Closing may free this dialog: keep what comes after.
                             answer_function reply = dialog_closed;
                             dialogs::instance().close_dialog();
                             if (reply) reply(answer);
                           }))});
}

}  // namespace game
