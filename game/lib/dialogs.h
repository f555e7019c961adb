#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "game/lib/render.h"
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

  // A dialog's panel over a screen cover in `view`: the shared background, stars and frame in
  // a group scaled to fit the main area less 0.05 and centred on it. Members go in at their
  // canvas positions, since the panel scales and centres them as one.
  static std::shared_ptr<platform::Group> create_panel(platform::Group& view);
  // The same with the "background" of `document` alone, fitted with `shrink` less scale, for a
  // dialog that draws its own frame; empty without the background.
  static std::shared_ptr<platform::Group> create_panel(platform::Group& view,
                                                       std::string_view document, double shrink);
  static constexpr double panel_shrink = 0.05;
  // The member inserted into the panel at its canvas position; nullptr without it.
  static std::shared_ptr<layout_image> add_to_panel(platform::Group& panel,
                                                    std::string_view document,
                                                    std::string_view key);
  // Embossed text in the dialogs' font, centred on the member's place and wrapped to its width (a
  // member only there to give the place), inserted into the panel; at (0, 0) without the member.
  static std::shared_ptr<platform::Text> add_text_to_panel(platform::Group& panel,
                                                           std::string_view document,
                                                           std::string_view key,
                                                           const std::string& text, double size,
                                                           platform::Color color);
};

// The buttons of one dialog. A tap springs its button from 1.2 times its scale (or the dialog's
// own) back in 200 ms and acts when the bounce ends. From that tap until the action has run no
// button of the dialog takes a tap, and after an action that closes the dialog none ever does, so a
// quick second tap can never act twice.
class dialog_buttons {
 public:
  // `action` answers whether the dialog stays open, its buttons taking taps again.
  using action = std::function<bool()>;
  static constexpr double default_bounce_scale = 1.2;
  static constexpr double bounce_time = 200;

  explicit dialog_buttons(double bounce_scale = default_bounce_scale)
      : bounce_scale_(bounce_scale) {}

  void add(const std::shared_ptr<platform::DisplayObject>& button, action on_act);
  bool is_locked() const { return *locked_; }

 private:
  double bounce_scale_;
  std::shared_ptr<bool> locked_ = std::make_shared<bool>(false);
};

}  // namespace game
