#include "game/lib/dialogs.h"

#include <algorithm>

#include "game/lib/helper_library.h"
#include "game/lib/render.h"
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

bool dialogs::open_dialog(const std::string& scene_name, const nlohmann::json& params) {
  return scenes().show_overlay(scene_name, open_effect, open_time, params, true);
}

void dialogs::close_dialog(const std::function<void()>& on_close) {
  if (on_close) on_close();
  scenes().hide_overlay(close_effect, close_time);
}

void dialogs::fit_to_main_area(platform::Group& group, const platform::DisplayObject& background,
                               double shrink) {
  const bounds& area = render::instance().bounds_main;
  const double scale =
      std::min(area.width / background.width(), area.height / background.height()) - shrink;
  group.x_scale = group.y_scale = scale;
  group.x = area.cx - scale * background.x;
  group.y = area.cy - scale * background.y;
}

}  // namespace game
