#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/timer.h"

namespace game {

// The small more-games button. The whole face takes taps, whatever icon it shows at the moment.
class more_games_button_group final : public platform::Group {
 public:
  // Copied to the helper library's flag when tapped, so the list knows whether to bring the
  // banner back when it closes.
  bool dont_restore_banner = false;
  bool hit(platform::Point content_point) const override;
};

// A labelled icon that shows the maker's other games one after another, every five seconds.
// Only the most recently drawn button cycles; the game shown survives from one button to the
// next.
class more_games_button : public std::enable_shared_from_this<more_games_button> {
 public:
  static constexpr const char* module_name = "shared.more_games_button";
  static more_games_button& instance();

  static constexpr double icon_width = 40, icon_height = 40;
  static constexpr double icon_change_time = 5000;
  static constexpr double icon_fade_time = 500;
  static constexpr const char* default_icon_scene = "misc";
  static constexpr const char* default_icon_file_name = "icon_more_games";
  static constexpr const char* label = "More games";
  static constexpr const char* face_color = "94bcffcc";

  std::weak_ptr<more_games_button_group> button_group;
  int current_game_index = 1;
  platform::TimerHandle refresh_timer;

  // Invisible, and so untappable, while the configuration lists no game.
  std::shared_ptr<more_games_button_group> draw_button();
  std::size_t get_num_games() const;
  // "game_" + the current index, or "game_1" (and the index back to 1) when there is no such game.
  std::string get_valid_game_key();
  // Draws the face into the button group and gives the icon's own group, which lies on top.
  std::shared_ptr<platform::Group> get_game_icon();
  void on_refresh();
  void stop_refresh();

 private:
  std::weak_ptr<platform::Group> current_icon_;
};

}  // namespace game
