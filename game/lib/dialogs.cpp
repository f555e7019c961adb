#include "game/lib/dialogs.h"

#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/modules.h"

namespace game {

namespace {

platform::SceneManager& scenes() {
  return platform::App::current().service<platform::SceneManager>();
}

}  // namespace

dialogs& dialogs::instance() {
  return platform::module_instance<dialogs>(module_name);
}

bool dialogs::open_dialog(const std::string& scene_name) {
  return scenes().show_overlay(scene_name, open_effect, open_time, nlohmann::json::object(), true);
}

void dialogs::close_dialog(const std::function<void()>& on_close) {
  if (on_close) on_close();
  scenes().hide_overlay(close_effect, close_time);
}

}  // namespace game
