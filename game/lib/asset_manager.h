#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/lib/net_library.h"
#include "platform/folders.h"
#include "platform/zip.h"

namespace game {

class file_host;

// The content of games that a host app downloads: the asset catalogue of every game's newest
// content version, each game's pack, and the numbered update archives that bring an installed
// game from its own version to the catalogue's, extracted oldest first, one run at a time.
class asset_manager : public std::enable_shared_from_this<asset_manager> {
 public:
  static constexpr const char* module_name = "lib.asset_manager";
  static asset_manager& instance();

  // The zip password from the "zip.password" setting.
  asset_manager();

  static constexpr const char* asset_catalog_file_name = "asset_catalog.json";
  static constexpr const char* etag_group = "cdn";
  static constexpr platform::Folder work_directory = platform::Folder::support;
  // Inside a game's folder: the content version its extracted files are at.
  static constexpr const char* content_version_file_name = "content_version.json";

  std::string zip_password;
  // Started once in a run, whatever came of it.
  bool catalog_downloaded = false;
  // Null while none is loaded.
  nlohmann::json asset_catalog;

  // The update run in progress.
  std::optional<std::string> current_game_key;
  std::optional<std::string> current_update_file_name;
  std::optional<long long> target_version;
  std::optional<long long> current_version;

  // Only the first call in a run downloads; "on_asset_catalog_downloaded" tells how it went.
  void download_asset_catalog();
  void on_catalog_downloaded(const download_result& result);
  void load_asset_catalog();
  // The catalogue's version of the game as it stands there (number or text), or "UNKNOWN".
  nlohmann::json get_current_content_version(const std::string& game_key) const;

  // Without ETag, at once.
  platform::RequestId download_main_pack(const std::string& game_key, download_handler handler);
  // False, and nothing started, when the pack is not there.
  bool extract_main_pack(const std::string& game_key, platform::ZipListener listener);
  bool delete_main_pack(const std::string& game_key);
  // What the extracted files of the game say of their own version; none when they say nothing.
  static std::optional<long long> get_extracted_content_version(const std::string& game_key);

  // The archives that the installed games of the table (keyed by game key) lack, each game's
  // newest first, the games in the reverse of the table's order.
  std::vector<std::string> get_update_list(const nlohmann::json& games) const;
  // `each` hears every result after the manager has handled it (a host's progress display).
  void download_updates(const std::vector<std::string>& update_file_names,
                        download_handler each = {});
  void on_update_downloaded(const download_result& result);

  // Extracts the game's updates up to the catalogue's version and ends with one
  // "on_updates_extracted". Nothing happens for a game that is not downloaded; false then, and
  // while another run is in progress, which is refused: it would raise the wrong game's version.
  bool extract_updates(const std::string& game_key);
  void extract_update();
  void update_extract_handler(const platform::ZipEvent& event);
  bool is_update_run_in_progress() const { return run_in_progress_; }

  // Deletes the archive and forgets its ETag.
  void delete_update(const std::string& update_file_name);
  void extract_zip(const std::string& archive_name, platform::Folder directory,
                   platform::Folder target_directory, platform::ZipListener listener);

  static std::string pack_file_name(const std::string& game_key);
  static std::string update_file_name(const std::string& game_key, long long version);
  // A whole number, given as a number or as its text; none for anything else ("UNKNOWN", 3.5).
  static std::optional<long long> as_version(const nlohmann::json& value);

 private:
  // The CDN, or the file host when the remote configuration says "use_cdn" is not "on".
  const file_host& content_host() const;
  // Stores the ETag of the file in group "cdn", or forgets it when there is none, and saves.
  static void set_etag(const std::string& file_name, const std::optional<std::string>& e_tag);
  void end_run(const nlohmann::json& outcome);

  bool run_in_progress_ = false;
};

}  // namespace game
