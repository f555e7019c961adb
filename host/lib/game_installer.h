#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "game/lib/net_library.h"
#include "platform/zip.h"

namespace host {

// Brings a game's content onto the device: its pack downloaded and extracted, the game recorded
// installed at the version the pack itself says, then the update archives it lacks downloaded
// for the launch to extract. Every change of a game's state is announced as
// "on_game_install_changed" with its `game_key`.
class game_installer : public std::enable_shared_from_this<game_installer> {
 public:
  static constexpr const char* module_name = "host.lib.game_installer";
  static constexpr const char* changed_event = "on_game_install_changed";
  static game_installer& instance();

  enum class phase {
    not_installed,
    downloading,  // the pack
    extracting,
    updating,  // downloading the update archives
    installed,
    failed,  // the pack did not download or extract; nothing was recorded
  };
  struct status {
    phase state = phase::not_installed;
    double percent = 0;  // of the pack, or of the update archives together
  };

  // What the per-game store says, or what is in progress now.
  status status_of(const std::string& game_key) const;
  // A game the per-game store records as downloaded; only such a game may be launched.
  static bool is_installed(const std::string& game_key);
  bool is_busy(const std::string& game_key) const;

  // Downloads, extracts and records the pack, then fetches the updates. False while the game is
  // busy already.
  bool install(const std::string& game_key);
  // Downloads the update archives an installed game lacks against the loaded catalogue. False
  // when it has none to fetch or is busy.
  bool download_updates(const std::string& game_key);

 private:
  void on_pack_downloaded(const std::string& game_key, const game::download_result& result);
  void on_pack_extracted(const std::string& game_key, const platform::ZipEvent& event);
  void on_update_downloaded(const std::string& game_key, const game::download_result& result);
  void set_status(const std::string& game_key, status next);
  void fail(const std::string& game_key, const std::string& why);

  std::map<std::string, status> in_progress_;
  // The update archives of each game still on their way, and how many there were.
  struct pending {
    std::set<std::string> names;
    std::size_t total = 0;
  };
  std::map<std::string, pending> updates_;
};

}  // namespace host
