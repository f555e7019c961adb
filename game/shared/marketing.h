#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace game {

// Asking the player to rate the game: the prompt on the show scene, the store's rating page,
// and the rating settings the remote configuration may change.
class marketing {
 public:
  static constexpr const char* module_name = "shared.marketing";
  static marketing& instance();

  // True when the prompt was shown (the platform's own review card on the Apple store).
  bool show_rate_popup_dialog();
  void show_rate_popup_non_ios();
  void handle_rate_game();
  // `appstore_config`: the table of store entries ("google_free", ...) that the rating page
  // reads its `rate_appid` from.
  void update_appstore_config_from_dynamic(nlohmann::json& appstore_config);

  // What a store id may hold, since it goes into a store link: letters, digits, "." and "_".
  static bool is_store_id(std::string_view id);
};

}  // namespace game
