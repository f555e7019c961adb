#include "game/scenes/placeholder.h"

#include "game/lib/render.h"
#include "game/lib/top_menu.h"
#include "platform/app.h"

namespace game {

namespace {

constexpr const char* label_font = "shared/fonts/fredokaone-regular.ttf";

}  // namespace

void placeholder::register_scene(const std::string& scene_name) {
  platform::App::current().service<platform::SceneManager>().register_scene(
      scene_name, [] { return std::make_shared<placeholder>(); });
}

void placeholder::create(const nlohmann::json&) {
  const bounds screen = render::instance().full_bounds();
  auto backdrop = std::make_shared<platform::Rect>(screen.width, screen.height);
  backdrop->x = screen.cx;
  backdrop->y = screen.cy;
  backdrop->fill = render::from_web_color("4a3a94");
  view->insert(backdrop);

  auto label =
      std::make_shared<platform::Text>("\"" + name() + "\" is not built yet", label_font, 22);
  label->color = {1, 1, 1, 1};
  label->align = platform::TextAlign::center;
  label->x = screen.cx;
  label->y = screen.cy;
  view->insert(label);

  top_menu& menu = top_menu::instance();
  menu.on_previous_tap = [] {
    const transition_params fade = render::to_cutscene_transition_params();
    platform::App::current().service<platform::SceneManager>().go_to("scenes.home", fade.effect,
                                                                     fade.time_ms);
  };
  menu.on_next_tap = nullptr;
  menu.on_reload_tapped = nullptr;
  auto group = menu.draw_menus("scenes.home");
  group->insert(menu.draw_navigation_menu("previous"));
  view->insert(group);
}

}  // namespace game
