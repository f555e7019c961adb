#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/transition.h"

namespace game {

// The maker's own advert: a full-screen dialog with a downloaded picture that opens a store link
// when tapped, and a close button. Also the scene "shared.scenes.ingame_ad" that shows it.
class ingame_ad : public std::enable_shared_from_this<ingame_ad> {
 public:
  static constexpr const char* module_name = "shared.scenes.ingame_ad";
  static constexpr const char* scene_name = "shared.scenes.ingame_ad";
  static constexpr const char* layout = "ingame_ad";
  static ingame_ad& instance();

  // Registers the scene with the app's scene manager.
  static void register_scene();

  // What the opener wants once the player closes the advert.
  std::function<void()> dialog_closed;

  // The downloaded picture is there, the configuration has an advert and names a break for it.
  bool can_show_ad() const;
  // Goes to the advert as a scene of its own (never an overlay in this game). False, and nothing
  // changes, when it cannot be shown, the picture included: a file that is there but no picture
  // would leave the player before an empty advert with no way on.
  bool open_scene(std::function<void()> closed);
  void handle_ad_tap();
  // Bounces the button, then runs the closed callback; a second tap meanwhile does nothing.
  void close(const std::shared_ptr<platform::DisplayObject>& button);

  // The picture from the support folder at the given size, or nullptr when it cannot be shown.
  static std::shared_ptr<platform::Image> new_ad_picture(double width, double height);
  // Only secure web links and the stores' own links leave the game from a downloaded advert.
  static bool is_openable_store_url(std::string_view url);

 private:
  platform::TransitionHandle close_bounce_;
};

}  // namespace game
