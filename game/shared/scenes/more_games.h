#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/lib/dialogs.h"
#include "game/lib/global_events.h"
#include "platform/display.h"
#include "platform/scene.h"
#include "platform/scroll_view.h"
#include "platform/transition.h"

namespace game {

// A game's icon in the list: the downloaded picture, or the default one until it arrives.
class more_games_icon final : public platform::Group {
 public:
  bool is_icon = true;
  bool is_default = false;
  std::string file_name;
};

// One game's box; its backing rounded rectangle carries the game entry and takes the taps.
class more_games_item final : public platform::Group {
 public:
  nlohmann::json game;
  std::shared_ptr<platform::Rect> background;
  std::shared_ptr<more_games_icon> icon;
};

// The framed, scrolling list of the maker's other games from the remote configuration: a modal
// dialog over a scene, or a scene of its own between two stations. Built afresh at every opening.
class more_games final : public platform::Scene {
 public:
  static constexpr const char* scene_name = "shared.scenes.more_games";
  static constexpr const char* document = "more_games";

  static constexpr double item_container_height = 110;
  static constexpr double items_padding_y = 5;
  static constexpr double icon_size = 100;
  static constexpr double icon_left_margin = 7;
  static constexpr const char* default_icon = "shared/images/default_icon.png";
  static constexpr std::size_t title_max_characters = 28;
  static constexpr std::size_t description_max_characters = 105;
  static constexpr double icon_swap_time = 1000;
  // The tall screen's backdrop is stretched to reach under its insets.
  static constexpr double tall_backdrop_stretch = 1.16;

  more_games(bool overlay, std::function<void()> on_closed);

  // A configuration is loaded, the network counts as reachable and it lists a game.
  static bool can_show();
  // Over the current scene; the adverts hide until it closes.
  static bool open_dialog(std::function<void()> on_closed = {});
  // As a scene of its own; `on_closed` moves on when the player closes it.
  static bool open_scene(std::function<void()> on_closed);
  // The number of entries in the configuration's "more_games" object.
  static std::size_t num_games();
  // The entry "game_" + n when it is an object.
  static std::optional<nlohmann::json> game_entry(std::size_t n);
  // Only https and the stores' own links open: the address comes from a download.
  static bool is_openable_game_url(const std::string& url);

  bool is_overlay = true;
  std::function<void()> dialog_closed;
  // Every box's width: the width of the list area's layout entry.
  double item_container_width = 0;
  std::shared_ptr<platform::Group> list_group;
  std::shared_ptr<platform::ScrollView> scroll_view;

  void create(const nlohmann::json& params) override;
  void hide(platform::ScenePhase phase, const nlohmann::json& params) override;

  // The games "game_1", "game_2", ... up to the first number missing, into a fresh list group.
  void load_games();
  std::shared_ptr<more_games_item> create_game_item(const nlohmann::json& game,
                                                    std::size_t position);
  std::shared_ptr<more_games_icon> get_game_icon(const nlohmann::json& game);
  void handle_game_tap(const nlohmann::json& game);
  // What the cross does once it has bounced: on to the opener in scene mode; as an overlay the
  // dialog slides out and the banner comes back unless the opener keeps it hidden.
  void close();

  void on_config_processed(const nlohmann::json& event);
  void on_resource_downloaded(const nlohmann::json& event);

 private:
  void draw_scene_backdrop();
  void swap_icon(const std::shared_ptr<more_games_item>& item);
  void cancel_icon_swaps();

  std::shared_ptr<platform::Group> dialog_group_;
  global_events::listener_id config_listener_ = 0;
  global_events::listener_id resource_listener_ = 0;
  // The cross springs from 1.1 times its scale.
  dialog_buttons buttons_{1.1};
  std::vector<platform::TransitionHandle> icon_swaps_;
};

}  // namespace game
