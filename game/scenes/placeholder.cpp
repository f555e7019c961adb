/*
 * Registers one scene per row of the station table and builds each from its row alone: a coloured
 * backdrop, two labels, a button and the top menu. Next, from the button or the menu, hands over
 * to ads_scene, while previous fades straight to the row's earlier scene. The banner is asked for
 * in one of the two show phases, chosen by where it sits, and hidden when the scene starts to
 * leave.
 */
#include "game/scenes/placeholder.h"

#include <string_view>

#include "game/lib/ads_library.h"
#include "game/lib/ads_scene.h"
#include "game/lib/render.h"
#include "game/lib/top_menu.h"
#include "game/main.h"
#include "game/shared/fonts/font.h"
#include "platform/app.h"

namespace game {

namespace {

void go_with_cutscene_fade(const char* scene) {
  const transition_params fade = render::to_cutscene_transition_params();
  platform::App::current().service<platform::SceneManager>().go_to(scene, fade.effect,
                                                                   fade.time_ms);
}

// The station table outlives every scene and every hook that leads on from one.
void lead_on(const placeholder::station& plan) {
  ads_scene::instance().show_ad_and_continue(plan.next_scene, plan.ad_point, true);
}

}  // namespace

void placeholder::register_stations() {
  auto& scenes = platform::App::current().service<platform::SceneManager>();
  // plan refers to the static table's own element, not to a copy made by the loop, so the
  // reference each factory captures stays valid after this function returns.
  for (const station& plan : stations)
    scenes.register_scene(plan.scene, [&plan] { return std::make_shared<placeholder>(plan); });
}

void placeholder::create(const nlohmann::json&) {
  const platform::ScreenMetrics& m = platform::App::current().metrics();
  auto backdrop = std::make_shared<platform::Rect>(m.screen_width, m.screen_height);
  backdrop->x = m.content_width / 2;
  backdrop->y = m.content_height / 2;
  backdrop->fill = {1, 0.965f, 0.925f, 1};
  view->insert(backdrop);
  add_label(std::string(plan_.title) + " (placeholder)", 30, m.content_height * 0.42);
  add_label("This station is not built yet.", 16, m.content_height * 0.42 + 36);

  auto button = std::make_shared<platform::Group>();
  button->name = "placeholder next";
  button->x = m.content_width / 2;
  button->y = m.content_height * 0.62;
  auto face = std::make_shared<platform::Rect>(150, 54, 14);
  face->fill = {0.31f, 0.82f, 0.77f, 1};
  face->on_tap = [&plan = plan_](const platform::TapEvent&) {
    lead_on(plan);
    return true;
  };
  button->insert(face);
  auto text = std::make_shared<platform::Text>("Next", font::fredo, 22);
  text->color = {1, 1, 1, 1};
  button->insert(text);
  view->insert(button);

  top_menu& menu = top_menu::instance();
  // The menu is shared between scenes and can keep these hooks after this one is gone, so they
  // capture the table row and a copied pointer, not this.
  menu.on_next_tap = [&plan = plan_] { lead_on(plan); };
  menu.on_previous_tap = [previous = plan_.previous_scene] { go_with_cutscene_fade(previous); };
  menu.on_reload_tapped = nullptr;
  auto group = menu.draw_menus(main::first_scene);
  group->insert(menu.draw_navigation_menu("both"));
  view->insert(group);
}

bool placeholder::has_top_banner() const {
  // The string_view compares the characters; a bare == on the const char* would compare addresses.
  return std::string_view(plan_.vertical) == "top";
}

void placeholder::show(platform::ScenePhase phase, const nlohmann::json&) {
  // One of the two phases gets through. For a bottom banner has_top_banner() is false, so will
  // returns here (false against true) and did goes on; for a top banner it is the other way round.
  if (has_top_banner() != (phase == platform::ScenePhase::will)) return;
  if (has_top_banner()) top_menu::instance().attach_banner_load_shift_down();
  ads_library::instance().show_banner_key(plan_.banner_key, plan_.banner_type, plan_.horizontal,
                                          plan_.vertical);
}

void placeholder::hide(platform::ScenePhase phase, const nlohmann::json&) {
  if (phase == platform::ScenePhase::will) ads_library::instance().hide_ads(true);
}

void placeholder::add_label(const std::string& words, double size, double y) {
  auto label = std::make_shared<platform::Text>(words, font::fredo, size);
  label->color = {0.24f, 0.17f, 0.31f, 1};
  label->x = platform::App::current().metrics().content_width / 2;
  label->y = y;
  view->insert(label);
}

}  // namespace game
