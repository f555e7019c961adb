/*
 * Asks a modal question and hands the chosen answer to the opener. Opening registers a scene
 * factory that holds the callback; the scene then builds its panel and picks its buttons from
 * "dialog_type", and a tapped button closes the dialog before the callback hears the answer.
 */
#include "game/shared/scenes/confirm.h"

#include <utility>
#include <vector>

#include "game/lib/dialogs.h"
#include "game/lib/helper_library.h"
#include "platform/app.h"

namespace game {

bool confirm::open_dialog(const nlohmann::json& params, answer_function dialog_closed) {
  helper_library& helper = helper_library::instance();
  // A host may open it before it preloaded the document.
  if (!helper.get_scene_table(document)) helper.preload_shared_json(document);
  // Registered at each opening, because the factory carries this opening's callback.
  platform::App::current().service<platform::SceneManager>().register_scene(
      scene_name,
      [on_answer = std::move(dialog_closed)] { return std::make_shared<confirm>(on_answer); });
  return dialogs::instance().open_dialog(scene_name, params);
}

void confirm::create(const nlohmann::json& params) {
  const std::shared_ptr<platform::Group> group =
      dialogs::create_panel(*view, document, dialogs::panel_shrink + extra_shrink);
  // With an empty panel there is nothing to place the question on, so no button is set up either.
  if (group->num_children() == 0) return;
  for (const char* key : {"frame", "confirm_panel"}) dialogs::add_to_panel(*group, document, key);

  const std::string type = helper_library::get_typed_value(params, "dialog_type", std::string());
  std::vector<std::pair<const char*, const char*>> buttons;
  if (type == "yes_no") buttons = {{"btn_yes", "yes"}, {"btn_no", "no"}};
  if (type == "ok") buttons = {{"btn_ok", "ok"}};
  for (const auto& [key, answer_name] : buttons) {
    auto button = dialogs::add_to_panel(*group, document, key);
    if (!button) continue;
    // The button's name is the answer it gives, "yes" for btn_yes, and not its layout key.
    button->name = answer_name;
    buttons_.add(button, [this, answer = std::string(answer_name)] {
      close(answer);
      return false;
    });
  }

  dialogs::add_text_to_panel(*group, document, "question_text",
                             helper_library::get_typed_value(params, "text", std::string()), 16,
                             {0.2f, 0.2f, 0.2f, 1});
}

void confirm::close(const std::string& answer) {
  // Closing may free this dialog: keep the callback first.
  answer_function reply = dialog_closed;
  dialogs::instance().close_dialog();
  if (reply) reply(answer);
}

}  // namespace game
