#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "game/lib/progress_bar.h"
#include "host/lib/game_installer.h"
#include "platform/display.h"
#include "platform/scene.h"

namespace host {

// The host's store: a card for each game it can run (download it, watch the progress, play it)
// and the maker's other games of the remote configuration. The games' top menus and
// return-to-store buttons lead back here, and a game that was running is cleaned up before the
// store shows again.
class menu final : public platform::Scene {
 public:
  static constexpr const char* scene_name = "scenes_store.menu";
  static constexpr const char* document = "store";
  // The game this host brings the entry module of; the catalogue says whether it is offered.
  static constexpr const char* hosted_game = "ravella";
  static constexpr std::size_t max_more_games = 3;
  static constexpr double more_row_step = 52;
  static constexpr double more_icon_size = 40;

  static void register_scene();

  void show(platform::ScenePhase phase, const nlohmann::json& params) override;
  void destroy() override;

  // The text the card of a game in that state shows.
  static std::string status_text(const game_installer::status& status, bool offered);

 private:
  // A hosted game's card and what changes on it.
  struct card {
    std::string game_key;
    std::shared_ptr<platform::Group> group;
    std::shared_ptr<platform::Text> status;
    std::shared_ptr<game::progress_bar> bar;
    std::shared_ptr<platform::DisplayObject> button;
    std::optional<game_installer::phase> drawn;
    std::string button_key;
  };

  void draw();
  void draw_card();
  void update_card();
  void draw_more_games();
  void on_button(const std::string& game_key);
  void launch(const std::string& game_key);

  std::optional<card> card_;
  std::shared_ptr<platform::Group> more_games_;
  bool launching_ = false;
};

}  // namespace host
