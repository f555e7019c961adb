#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/ads_scene.h"
#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/render.h"
#include "game/lib/tall_phone.h"
#include "game/lib/top_menu.h"
#include "game/main.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace game {

// What the spa, the makeup table and the wardrobe do alike, so that each says only what is its
// own. `Self` names itself: `scene_name`, its layout `document` (which also names its voice, its
// screen and its events), `next_scene_name`, `previous_scene_name`, `ad_point` and `banner_key`.
template <class Self>
class station : public platform::Scene {
 public:
  // The model greets the player this long after the station is built.
  static constexpr double voice_delay_ms = 2000;

  static void register_scene() {
    platform::App::current().service<platform::SceneManager>().register_scene(
        Self::scene_name, [] { return std::make_shared<Self>(); });
  }
  // The built station, if there is one.
  static std::shared_ptr<Self> live() {
    return std::dynamic_pointer_cast<Self>(
        platform::App::current().service<platform::SceneManager>().get_scene(Self::scene_name));
  }

  // The station's banner at the top right while it is shown, the menu moved down under it.
  void show(platform::ScenePhase phase, const nlohmann::json&) final {
    if (phase != platform::ScenePhase::will) return;
    top_menu::instance().attach_banner_load_shift_down();
    ads_library::instance().show_banner_key(Self::banner_key, "smart_banner", "right", "top");
  }
  void hide(platform::ScenePhase phase, const nlohmann::json&) final {
    if (phase == platform::ScenePhase::will) ads_library::instance().hide_ads(true);
  }

  // The end of every station's teardown, after it has let go of its own parts.
  void destroy() override {
    render::clear_display_group(*view);
    const std::string& current =
        platform::App::current().service<platform::SceneManager>().current_scene_name();
    if (!current.empty()) platform::console("removed " + current);
  }

 protected:
  // The start of a visit: the model's greeting, the screen logged, the other salon scenes gone.
  // The greeting goes with the view, so it is never heard once the player has left the station.
  void start_visit() {
    game_config& config = game_config::instance();
    audio_library::instance().play_audio_delayed(
        "voice_" + config.selected_model_name + "_" + Self::document, voice_delay_ms, view, true);
    analytics_library& analytics = analytics_library::instance();
    analytics.set_screen(std::string(Self::document) + " scene");
    analytics.log_event(Self::document, "view");
    config.clean_up_scenes();
  }

  // The backdrop, stretched to the tall screen.
  static void draw_background(platform::Group& group) {
    if (auto background = render::instance().new_positioned_image(Self::document, "background")) {
      tall_phone::instance().iphone_x_fix_scale_only(*background);
      group.insert(background);
    }
  }

  // The top menu with both arrows, its hooks set first; the station inserts it where it lies.
  static std::shared_ptr<platform::Group> draw_top_menu(top_menu::hook next,
                                                        top_menu::hook previous,
                                                        top_menu::hook reload) {
    top_menu& menu = top_menu::instance();
    menu.on_next_tap = std::move(next);
    menu.on_previous_tap = std::move(previous);
    menu.on_reload_tapped = std::move(reload);
    auto menus = menu.draw_menus(main::first_scene);
    menus->insert(menu.draw_navigation_menu("both"));
    return menus;
  }

  // On to the next station through the ad break, handing it `params`.
  static void go_on(const nlohmann::json& params = nlohmann::json::object()) {
    ads_scene::instance().show_ad_and_continue(Self::next_scene_name, Self::ad_point, true, params);
  }
  // Back to the scene before, with the salon's fade.
  static void go_back() {
    platform::App::current().service<platform::SceneManager>().go_to(
        Self::previous_scene_name, platform::SceneEffect::fade, game_config::scene_fade_time);
  }

  // Puts the layout member in, when the document has it.
  static void insert_if(platform::Group& group,
                        const std::shared_ptr<platform::DisplayObject>& object) {
    if (object) group.insert(object);
  }
  static void show_if(const std::shared_ptr<platform::DisplayObject>& object, bool shown) {
    if (object) object->visible = shown;
  }
};

}  // namespace game
