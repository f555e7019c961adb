#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/display.h"
#include "platform/scene.h"

namespace game {

// The one way the game's dialogs come and go: a modal overlay sliding in from the left and out
// to the right. Dialog scenes that open themselves read the same settings.
class dialogs {
 public:
  static constexpr const char* module_name = "lib.dialogs";
  static dialogs& instance();

  platform::SceneEffect open_effect = platform::SceneEffect::from_left;
  double open_time = 400;
  platform::SceneEffect close_effect = platform::SceneEffect::from_right;
  double close_time = 400;

  bool open_dialog(const std::string& scene_name,
                   const nlohmann::json& params = nlohmann::json::object());
  // Runs the dialog's own close handler first, when there is one, then slides the overlay out.
  void close_dialog(const std::function<void()>& on_close = {});

  // Scales a dialog group uniformly so that its background, placed at its canvas position inside
  // the group, fits the main screen area with `shrink` less scale, and centres it there.
  static void fit_to_main_area(platform::Group& group, const platform::DisplayObject& background,
                               double shrink);
  static constexpr double panel_shrink = 0.05;
};

}  // namespace game
