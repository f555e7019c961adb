#pragma once

#include <array>

namespace game {

// The game's entry. Loading it loads the modules every screen relies on and, unless a host app
// runs the game, starts the standalone game at once. A host knows it by this name, and unloads it
// with the rest of the game.
class main {
 public:
  static constexpr const char* module_name = "game_main";
  static main& instance();

  main();

  static constexpr std::array<const char*, 5> shared_documents = {
      "dialogs_common", "email_invite", "more_games", "picture_taking", "ingame_ad"};
  // "misc" holds the top menu's images; "brushes" the brush masks of the paintable layers.
  static constexpr std::array<const char*, 8> game_documents = {
      "home", "spa", "makeup", "dressup", "misc", "show", "brushes", "gallery"};
  static constexpr const char* first_scene = "scenes.home";

  void standalone_initialize();
  // The host app has done everything else; in a host the game documents come from the game's
  // downloaded folder.
  void container_initialize();

 private:
  static void preload_game_documents();
  static void go_home();
};

}  // namespace game
