#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace game {

// The break between two salon scenes: the maker's in-game advert when the remote configuration
// names this break for it, else an interstitial when one is loaded, else the list of other
// games, else nothing. Whatever shows, the player arrives at the next scene with the parameters
// the leaving scene handed over. Also the scene "lib.ads_scene", the pass-through under which an
// interstitial covers the game while the next scene is built.
class ads_scene : public std::enable_shared_from_this<ads_scene> {
 public:
  static constexpr const char* module_name = "lib.ads_scene";
  static constexpr const char* scene_name = "lib.ads_scene";
  static ads_scene& instance();

  // Registers the pass-through scene with the app's scene manager.
  static void register_scene();

  // The break in progress: the leaving scene's parameters with next_scene_name, ad_scene_name
  // and ad_show_by_default laid over them.
  nlohmann::json scene_params = nlohmann::json::object();
  std::string next_scene_name;
  std::string ad_scene_name;
  bool ad_show_by_default = true;

  // Taps that ask for another break before the running one has arrived are ignored, so one
  // break never changes scene twice.
  void show_ad_and_continue(const std::string& next_scene, const std::string& ad_point,
                            bool show_by_default,
                            const nlohmann::json& params = nlohmann::json::object());
  // Keeps the break (`params` already merged) and chooses what shows in it.
  void show_interstitical_with_fallback(const std::string& next_scene, const std::string& ad_point,
                                        bool show_by_default, const nlohmann::json& params);
  bool can_show_ingame_ad(const std::string& ad_point) const;
  // Straight on when the advert cannot open.
  void show_ingame_ad();
  // Straight on when the list cannot be shown.
  void show_ad_more_apps();
  void more_apps_dialog_closed() { continue_to_next_scene(); }
  void ingame_ad_dialog_closed() { continue_to_next_scene(); }

  bool is_break_running() const { return break_running_; }
  // Ends the break: the next scene with the kept parameters.
  void continue_to_next_scene();

 private:
  bool break_running_ = false;
};

}  // namespace game
