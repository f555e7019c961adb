/*
 * Builds a small button that goes through the icons of the games in the configuration. Drawing it
 * sets the current group, draws the first face and, with more than one game, starts a timer; a
 * tick fades the icon, empties the group, moves the index on and draws the face again. The module
 * holds the group and the icon weakly, so the caller owns the button and later steps check that it
 * is still there. The index is kept in the module and counts from 1.
 */
#include "game/shared/more_games_button.h"

#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/shared/fonts/font.h"
#include "game/shared/scenes/more_games.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/transition.h"

namespace game {

namespace {

// The game's downloaded icon, or nullptr when it has none that loads.
std::shared_ptr<platform::DisplayObject> downloaded_icon(const std::string& game_key) {
  const nlohmann::json games = dynamic_config::instance().get_value("more_games", nullptr);
  const auto game = games.is_object() ? games.find(game_key) : games.end();
  if (!games.is_object() || game == games.end()) return nullptr;
  const std::string file_name = helper_library::get_typed_value(*game, "file_name", std::string());
  if (!dynamic_config::is_local_file_name(file_name) ||
      !platform::file_exists(platform::Folder::support, file_name))
    return nullptr;
  auto icon = std::make_shared<platform::Image>(platform::Folder::support, file_name,
                                                more_games_button::icon_width,
                                                more_games_button::icon_height);
  return icon->loaded() ? icon : nullptr;
}

}  // namespace

bool more_games_button_group::hit(platform::Point content_point) const {
  const platform::Bounds b = content_bounds();
  return content_point.x >= b.minx && content_point.x <= b.maxx && content_point.y >= b.miny &&
         content_point.y <= b.maxy;
}

more_games_button& more_games_button::instance() {
  return platform::module_instance<more_games_button>(module_name);
}

std::size_t more_games_button::get_num_games() const {
  return more_games::num_games();
}

// The index moves on without a limit and is brought back here: with 3 games it goes from 3 to 4,
// game_entry(4) finds nothing, and the key becomes "game_1". The max keeps a negative index from
// turning into a huge unsigned number.
std::string more_games_button::get_valid_game_key() {
  if (!more_games::game_entry(static_cast<std::size_t>(std::max(current_game_index, 1))) ||
      current_game_index < 1)
    current_game_index = 1;
  return "game_" + std::to_string(current_game_index);
}

std::shared_ptr<more_games_button_group> more_games_button::draw_button() {
  auto group = std::make_shared<more_games_button_group>();
  // Scripts find it by name, whichever game's icon it shows.
  group->name = "more_games_button";
  group->visible = false;
  const std::size_t count = get_num_games();
  if (count == 0) return group;
  group->visible = true;
  // Set before the face is drawn, because get_game_icon draws into whatever group this names.
  button_group = group;
  get_game_icon();
  // The previous button stops cycling even when this one has a single game to show.
  refresh_timer.cancel();
  if (count > 1)
    refresh_timer = platform::timer(
        weak_from_this(), icon_change_time, [this](const platform::TimerEvent&) { on_refresh(); },
        0);
  return group;
}

std::shared_ptr<platform::Group> more_games_button::get_game_icon() {
  auto group = button_group.lock();
  if (!group) return nullptr;
  std::shared_ptr<platform::DisplayObject> picture = downloaded_icon(get_valid_game_key());
  if (!picture) picture = render::instance().new_image(default_icon_scene, default_icon_file_name);

  // A picture 40 wide gives a face of 46 by 54 with the caption at y = 25.
  const double width = (picture ? picture->width() : icon_width) + 6;
  const double height = width + 8;
  auto face = std::make_shared<platform::Rect>(width, height, 5);
  face->y = 4;
  face->fill = render::from_web_color(face_color);
  face->stroke = {0.5f, 0.5f, 0.5f, 1};
  face->stroke_width = 1;
  face->alpha = 0.4;
  group->insert(face);
  auto caption = std::make_shared<platform::Text>(label, font::fredo, 7);
  caption->color = {1, 1, 1, 1};
  caption->align = platform::TextAlign::center;
  caption->y = height / 2 - 2;
  group->insert(caption);

  // A group of its own lets on_refresh fade the picture without the face and the caption. It is
  // made even with no picture, since on_refresh stops when there is no icon.
  auto icon = std::make_shared<platform::Group>();
  if (picture) icon->insert(picture);
  group->insert(icon);
  current_icon_ = icon;
  return icon;
}

void more_games_button::on_refresh() {
  auto group = button_group.lock();
  auto icon = current_icon_.lock();
  if (!group || group->is_removed() || !icon) return;
  // The fade ends only while the icon, and so its button, is on the stage; the module may have
  // gone meanwhile, and a newer button may have taken over the cycling.
  platform::transition_to(
      icon, {{"alpha", 0}},
      {.time_ms = icon_fade_time,
       .on_complete = platform::owned(weak_from_this(), std::function([this, faded = group.get()] {
                                        // The raw pointer is compared and not dereferenced, so the
                                        // button it stood for may be gone by now.
                                        auto shown = button_group.lock();
                                        if (shown.get() != faded) return;
                                        // get_game_icon adds a whole new face and caption, so the
                                        // old ones have to go first.
                                        shown->remove_all();
                                        ++current_game_index;
                                        get_game_icon();
                                      }))});
}

// Later ticks of the timer, and a fade already running, find no current group and do nothing.
void more_games_button::stop_refresh() {
  button_group.reset();
}

}  // namespace game
