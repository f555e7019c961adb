#pragma once

namespace game {

// Small hooks the game's screens share.
class misc {
 public:
  static constexpr const char* module_name = "lib.misc";
  static misc& instance();

  // On the Apple store, hands the rate prompt to the platform's own review dialog through the
  // native helper plugin, which decides whether it shows; without the plugin nothing happens.
  void show_ingame_review_popup();
};

}  // namespace game
