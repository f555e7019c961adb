/*
 * Builds the last stage from back to front: a backdrop, the saved picture of the model, a layer
 * for a pet and the top menu with an extra button that steps the backdrop. The picture is sized
 * from the params the scene was opened with, or else from the layout, and that size goes on to the
 * gallery. Leaving hides the banner and removes the pet first, then removes the whole scene, so
 * the next visit runs create again. Going on asks the player before anything is reset.
 */
#include "game/scenes/show.h"

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/helper_library.h"
#include "game/lib/look_gallery.h"
#include "game/lib/tall_phone.h"
#include "game/lib/top_menu.h"
#include "game/main.h"
#include "game/objects/creature.h"
#include "game/scenes/home.h"
#include "game/scenes/shared.h"
#include "game/shared/marketing.h"
#include "platform/alert.h"
#include "platform/app.h"

namespace game {

void show_stage::register_scene() {
  platform::App::current().service<platform::SceneManager>().register_scene(
      scene_name, [] { return std::make_shared<show_stage>(); });
}

void show_stage::create(const nlohmann::json& params) {
  analytics_library& analytics = analytics_library::instance();
  analytics.set_screen("show scene");
  analytics.log_event("show", "view");
  audio_library::instance().play_audio_delayed("voice_show", voice_delay_ms, view, true);
  game_config::instance().clean_up_scenes();
  show_scene(*view, params);
  // Has to follow show_scene, which settles the width and height passed here.
  look_gallery::instance().keep_arrival(final_girl_width, final_girl_height);
  marketing::instance().show_rate_popup_dialog();
}

void show_stage::show_scene(platform::Group& group, const nlohmann::json& params) {
  background_group = std::make_shared<platform::Group>();
  group.insert(background_group);
  set_background("show");

  // The member itself is the fallback: a missing key leaves it at 0, which draw_captured_model
  // takes as no measure.
  final_girl_width = helper_library::get_typed_value(params, "width", final_girl_width);
  final_girl_height = helper_library::get_typed_value(params, "height", final_girl_height);
  draw_captured_model(group);

  creature_group = std::make_shared<platform::Group>();
  group.insert(creature_group);

  top_menu& menu = top_menu::instance();
  menu.on_next_tap = gohome;
  menu.on_previous_tap = godressup;
  // The menu is shared, so a reload hook set by an earlier scene would otherwise stay in place.
  menu.on_reload_tapped = nullptr;
  auto menus = menu.draw_menus(main::first_scene);
  if (auto button = draw_background_button()) menus->insert(button);
  menus->insert(menu.draw_navigation_menu("both"));
  group.insert(menus);
}

void show_stage::draw_captured_model(platform::Group& group) {
  // Without the wardrobe's measure (a visit from elsewhere) the picture takes the layout's size.
  if (final_girl_width <= 0 || final_girl_height <= 0) {
    // One missing measure replaces both, so width and height come from the same source and the
    // picture keeps its proportions. Without a layout entry they stay as they were.
    if (std::optional<nlohmann::json> girl = render::instance().get_image_info(document, "girl")) {
      final_girl_width = helper_library::get_typed_value(*girl, "img_width_px", 0.0);
      final_girl_height = helper_library::get_typed_value(*girl, "img_height_px", 0.0);
    }
  }
  const game_config& config = game_config::instance();
  // The picture is a file in the save directory, not a layout member; the layout's "girl" only
  // lends it a place, and the size is the one settled above.
  captured_model =
      std::make_shared<layout_image>(helper_library::instance().SaveDirectory,
                                     config.dressup_full_load, final_girl_width, final_girl_height);
  captured_model->file_name = config.dressup_full_load;
  render::instance().new_positioned_object_other_key(captured_model, document, "girl");
  group.insert(captured_model);
  shared::instance().skateboarder_rotation_effect(captured_model, rocking_half_period_ms,
                                                  rocking_amplitude);
}

void show_stage::set_background(std::optional<std::string_view> name) {
  render::clear_display_group(*background_group);
  // Drawing by name leaves the index alone, so after the arrival backdrop the first tap on the
  // button draws entry 1, "home".
  if (name) {
    draw_show_scene();
    return;
  }
  // The index counts from 1 and wraps when it is used, not when it is raised. Drawing entry 4,
  // "show", leaves it at 5; the next tap turns 5 into 1 and draws "home" again.
  if (cur_background_index > backgrounds.size()) cur_background_index = 1;
  const char* backdrop = backgrounds[cur_background_index - 1];
  if (std::string_view(backdrop) == home::document)
    home::draw_backdrop(*background_group);
  else
    draw_layout_background(backdrop);
  ++cur_background_index;
}

void show_stage::draw_show_scene() {
  draw_layout_background(document);
}

void show_stage::draw_layout_background(const char* backdrop_document) {
  if (auto background = render::instance().new_positioned_image(backdrop_document, "background")) {
    tall_phone::instance().iphone_x_fix_scale_only(*background);
    background_group->insert(background);
  }
}

std::shared_ptr<layout_image> show_stage::draw_background_button() {
  auto button = render::instance().new_image("misc", "icon_change_background");
  if (!button) return nullptr;
  button->x = render::instance().content_width - button_right_margin;
  button->y = button_y;
  // The button lies in this scene's view and goes with it.
  button->on_tap = [this](const platform::TapEvent&) {
    menu_background_tap();
    return true;
  };
  return button;
}

void show_stage::menu_background_tap() {
  set_background();
}

void show_stage::show(platform::ScenePhase phase, const nlohmann::json&) {
  if (phase == platform::ScenePhase::did)
    ads_library::instance().show_banner_key(banner_key, "banner", "center", "bottom");
}

void show_stage::hide(platform::ScenePhase phase, const nlohmann::json&) {
  if (phase == platform::ScenePhase::will) {
    ads_library::instance().hide_ads(true);
    // The pet goes as soon as leaving starts, while its layer still exists; the check covers a
    // hide before show_scene has made that layer.
    if (creature_group)
      if (auto pet = creature::instance().pet_of(*creature_group)) pet->remove_creature();
    return;
  }
  // Every visit starts afresh: stage first, the cycle at its start.
  helper_library::remove_scene_entirely(scene_name);
}

void show_stage::gohome() {
  platform::show_alert("Start over", "Would you like to start over? You will lose your changes.",
                       {"OK", "Cancel"}, [](int button) {
                         // Nothing is reset until the answer comes: any value but 1 returns here
                         // and leaves the look and the scene as they are.
                         if (button != 1) return;
                         game_config& config = game_config::instance();
                         // The makeup and the wardrobe are reset before the change of scene
                         // starts, so the first scene is not entered with the old look still in
                         // the configuration.
                         config.makeup_reinit();
                         config.dressup_reload();
                         platform::App::current().service<platform::SceneManager>().go_to(
                             main::first_scene, platform::SceneEffect::fade,
                             game_config::scene_fade_time);
                       });
}

void show_stage::godressup() {
  platform::App::current().service<platform::SceneManager>().go_to(
      previous_scene_name, platform::SceneEffect::fade, back_fade_ms);
}

}  // namespace game
