#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"

namespace game {

// A two-state image button that toggles on every tap. The "off" image lies above the "on" one;
// only the one of the current state is shown and takes taps.
class img_button final : public platform::Group {
 public:
  using toggle_function = std::function<void(img_button&)>;

  // Builds the button from two image files of the game and calls `on_toggle` once with the
  // initial state, so the caller sets its feature to match.
  static std::shared_ptr<img_button> create(const std::string& on_path, const std::string& off_path,
                                            double width, double height, toggle_function on_toggle,
                                            bool initially_on);

  std::shared_ptr<platform::Image> img_enabled;
  std::shared_ptr<platform::Image> img_disabled;
  bool is_enabled = false;

  // Switch the state without calling the callback.
  void set_enabled();
  void set_disabled();

 private:
  static void show(platform::Image& image);
  static void hide(platform::Image& image);
  bool toggle();

  toggle_function on_toggle_;
};

}  // namespace game
