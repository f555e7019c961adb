#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/lib/global_events.h"
#include "platform/timer.h"

namespace game {

// What the game offers a host app that lists the maker's games: launching one (after extracting
// its pending updates, if asked), tearing it down again so that the host's own screens come back
// as they were, and pointing every server the game talks to at a development server.
class salon_common : public std::enable_shared_from_this<salon_common> {
 public:
  static constexpr const char* module_name = "lib.salon_common";
  static salon_common& instance();

  static constexpr double music_fade_ms = 1000;
  static constexpr double launch_delay_ms = 1500;
  // Loaded modules that belong to the game, as ModuleRegistry::unload_matching reads them.
  static constexpr std::array<const char*, 9> game_module_patterns = {
      "game_config",      "game_main",     "*scenes?home*",   "*scenes?spa*", "*scenes?makeup*",
      "*scenes?dressup*", "*scenes?show*", "*scenes?shared*", "*objects?*"};
  // The host's screens open the game's dialogs too, so these stay preloaded between games.
  static constexpr std::array<const char*, 7> host_shared_documents = {
      "dialogs_common", "email_invite", "more_games", "picture_taking",
      "ingame_ad",      "confirm",      "store_misc"};

  // The game whose updates are being extracted before its launch.
  std::optional<std::string> current_game_key;

  // False (and nothing happens) while another game is launching, waiting for its updates or
  // running: one game at a time.
  bool launch_game(const std::string& game_key);
  // False, and nothing is left listening, when the game is not installed or another update run
  // holds the extractor.
  bool install_updates_and_launch_game(const std::string& game_key);
  void updates_extracted(const nlohmann::json& event);
  // Also cancels a launch still waiting for its updates or its delay. False when no game was
  // running or on its way. Called once the host's menu is on screen (from its "did" show at the
  // earliest): a game scene still leaving the screen would be destroyed only after the game's
  // modules are gone.
  bool cleanup_game();
  // The names unloaded.
  std::vector<std::string> remove_game_packages();

  void enable_development(nlohmann::json& ad_config);
  void enable_ad_testmode(nlohmann::json& ad_config);

  // A launch has been asked for and the game has not started yet.
  bool is_launch_pending() const { return updates_listener_ || pending_launch_.active(); }

 private:
  // One game at a time.
  bool refuses_launch(const std::string& game_key) const;
  void start_game(const std::string& game_key);
  void stop_listening_for_updates();
  // Whatever the game left that could still fire, gone while the modules it calls are loaded.
  void cancel_game_callbacks();

  std::optional<global_events::listener_id> updates_listener_;
  platform::TimerHandle pending_launch_;
};

}  // namespace game
