#pragma once

#include <functional>
#include <string>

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

  bool open_dialog(const std::string& scene_name);
  // Runs the dialog's own close handler first, when there is one, then slides the overlay out.
  void close_dialog(const std::function<void()>& on_close = {});
};

}  // namespace game
