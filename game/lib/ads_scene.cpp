/*
 * Runs one advert break at a time between two scenes. The parameters and target of the break are
 * kept in the object, one way of filling it is chosen, and each way ends in the same step that
 * moves on. That step may be reached from a scene event, a dialog's closing callback or a failed
 * opening, and the running flag lets only the first of them change scene.
 */
#include "game/lib/ads_scene.h"

#include "game/lib/ads_library.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/net_reachability.h"
#include "game/lib/render.h"
#include "game/shared/scenes/ingame_ad.h"
#include "game/shared/scenes/more_games.h"
#include "platform/app.h"
#include "platform/modules.h"
#include "platform/owner.h"
#include "platform/scene.h"

namespace game {

namespace {

platform::SceneManager& scenes() {
  return platform::App::current().service<platform::SceneManager>();
}

bool go_to(const std::string& scene, const nlohmann::json& params) {
  const transition_params fade = render::to_cutscene_transition_params();
  return scenes().go_to(scene, fade.effect, fade.time_ms, params);
}

// Empty: the interstitial it asks for covers the game, and once on screen it moves on, so the
// next scene is built under the advert.
class ad_break_scene final : public platform::Scene {
 public:
  // Whether an interstitial really appeared is not looked at: show moves on in either case, so the
  // player is not left on this empty scene.
  void create(const nlohmann::json& params) override {
    ads_library::instance().show_interstitial(
        helper_library::get_typed_value<std::string>(params, "ad_scene_name", ""),
        helper_library::get_typed_value<bool>(params, "ad_show_by_default", true));
  }
  void show(platform::ScenePhase phase, const nlohmann::json&) override {
    if (phase == platform::ScenePhase::did) ads_scene::instance().continue_to_next_scene();
  }
  // The next interstitial is requested only once this scene has fully gone. The scene is then
  // removed, as its advert is asked for in create.
  void hide(platform::ScenePhase phase, const nlohmann::json&) override {
    if (phase != platform::ScenePhase::did) return;
    ads_library::instance().admob_load_interstital();
    scenes().remove_scene(name());
  }
};

}  // namespace

ads_scene& ads_scene::instance() {
  return platform::module_instance<ads_scene>(module_name);
}

void ads_scene::register_scene() {
  scenes().register_scene(scene_name, [] { return std::make_shared<ad_break_scene>(); });
}

// With ads disabled no break starts, and the next scene gets the parameters without the three
// added keys. Otherwise {"level": 3} arrives with next_scene_name, ad_scene_name and
// ad_show_by_default beside it; the pass-through scene reads the last two.
void ads_scene::show_ad_and_continue(const std::string& next_scene, const std::string& ad_point,
                                     bool show_by_default, const nlohmann::json& params) {
  if (break_running_) return;
  if (!ads_library::instance().ads_enabled) {
    go_to(next_scene, params.is_object() ? params : nlohmann::json::object());
    return;
  }
  const nlohmann::json merged =
      helper_library::merge_tables(params, {{"next_scene_name", next_scene},
                                            {"ad_scene_name", ad_point},
                                            {"ad_show_by_default", show_by_default}});
  show_interstitical_with_fallback(next_scene, ad_point, show_by_default, merged);
  ads_library::instance().admob_load_interstital();
}

void ads_scene::show_interstitical_with_fallback(const std::string& next_scene,
                                                 const std::string& ad_point, bool show_by_default,
                                                 const nlohmann::json& params) {
  scene_params = params;
  next_scene_name = next_scene;
  ad_scene_name = ad_point;
  ad_show_by_default = show_by_default;
  // Must be set before the choice below, because continue_to_next_scene returns at once without it
  // and the player would stay where they are.
  break_running_ = true;
  ads_library& ads = ads_library::instance();
  // The order matters: a switch that says no skips the in-game advert and the list of games too,
  // and an in-game advert wins even over a loaded interstitial.
  if (!ads.can_show_interstitial(ad_point, show_by_default)) return continue_to_next_scene();
  if (can_show_ingame_ad(ad_point)) return show_ingame_ad();
  if (!ads.admob_is_interstital_loaded()) return show_ad_more_apps();
  if (!go_to(scene_name, params)) continue_to_next_scene();
}

// The null fallback is not a string, so without a configured name no break matches.
bool ads_scene::can_show_ingame_ad(const std::string& ad_point) const {
  const nlohmann::json scene =
      dynamic_config::instance().get_ingame_ad_value("scene_name", nullptr);
  return scene.is_string() && scene.get<std::string>() == ad_point;
}

// Offline the advert is not even tried. Once it has opened, the break stays running until its
// closing callback arrives.
void ads_scene::show_ingame_ad() {
  const bool opened =
      net_reachability::instance().is_reachable() &&
      ingame_ad::instance().open_scene(platform::owned(
          weak_from_this(), std::function<void()>([this] { ingame_ad_dialog_closed(); })));
  if (!opened) continue_to_next_scene();
}

void ads_scene::show_ad_more_apps() {
  const bool opened =
      more_games::can_show() &&
      more_games::open_scene(platform::owned(
          weak_from_this(), std::function<void()>([this] { more_apps_dialog_closed(); })));
  if (!opened) continue_to_next_scene();
}

void ads_scene::continue_to_next_scene() {
  if (!break_running_) return;
  // Cleared before the change of scene, so a late second call does nothing and the next scene can
  // start a break of its own.
  break_running_ = false;
  go_to(next_scene_name, scene_params);
}

}  // namespace game
