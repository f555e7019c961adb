#include "game/shared/scenes/confirm.h"

#include <utility>
#include <vector>

#include "game/lib/dialogs.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/shared/fonts/font.h"
#include "platform/app.h"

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
  const std::shared_ptr<platform::Group> group =
      dialogs::create_panel(*view, document, dialogs::panel_shrink + extra_shrink);
  if (group->num_children() == 0) return;
  for (const char* key : {"frame", "confirm_panel"}) dialogs::add_to_panel(*group, document, key);

  const std::string type = helper_library::get_typed_value(params, "dialog_type", std::string());
  std::vector<std::pair<const char*, const char*>> buttons;
  if (type == "yes_no") buttons = {{"btn_yes", "yes"}, {"btn_no", "no"}};
  if (type == "ok") buttons = {{"btn_ok", "ok"}};
  for (const auto& [key, answer_name] : buttons) {
    auto button = dialogs::add_to_panel(*group, document, key);
    if (!button) continue;
    button->name = answer_name;
    buttons_.add(button, [this, answer = std::string(answer_name)] {
      close(answer);
      return false;
    });
  }

  render& r = render::instance();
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

void confirm::close(const std::string& answer) {
  // Closing may free this dialog: keep the callback first.
  answer_function reply = dialog_closed;
  dialogs::instance().close_dialog();
  if (reply) reply(answer);
}

}  // namespace game
