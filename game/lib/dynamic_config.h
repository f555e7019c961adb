#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "game/lib/net_library.h"
#include "platform/net.h"

namespace game {

// The remote configuration: the copy cached on the last run at once, a fresh one from the
// configuration server at start and when asked (spaced), announced as "on_config_downloaded";
// and the downloads it names, announced as "on_resource_downloaded". Every reader looks its key
// up with a default, so the game runs the same with no document.
class dynamic_config : public std::enable_shared_from_this<dynamic_config> {
 public:
  static constexpr const char* module_name = "lib.dynamic_config";
  static dynamic_config& instance();

  // The endpoint of the "server.origin" setting.
  dynamic_config();

  // Container development mode points this elsewhere.
  std::string config_url;
  std::string game_key;
  // Null while there is no document.
  nlohmann::json config;
  static constexpr const char* config_filename = "config.json";
  static constexpr long long elapse_time_new_manual_request = 5;
  // Seconds on the app's clock.
  std::optional<long long> last_time_manually_reloaded;

  static constexpr const char* etag_group = "moregames";
  static constexpr double download_time_out_s = 30;
  static constexpr int max_simultaneous_downloads = 2;

  // Defaults of the document's keys where a reader needs them.
  static constexpr int default_show_rate_frequency = 5;
  static constexpr int default_show_max_times = 3;
  static constexpr const char* default_rate_message =
      "Do you like our game? We'd love to hear from you!";
  static constexpr const char* default_enable_popup = "on";
  static constexpr const char* default_use_cdn = "on";
  static constexpr const char* default_banner_bg_title = "Lumora Games LLC";
  static constexpr const char* default_banner_bg_color = "55AAFFCE";
  static constexpr const char* default_content_rating = "L2";
  static constexpr const char* default_ingame_ad_scene = "off";

  // Loads the cached copy, asks for a fresh one and starts the download queue; nothing in the
  // "ftu" flavour or when the store has no entry.
  void init(const nlohmann::json& ad_config);
  void load_config();
  // Asks unless the last request is 5 seconds old or less.
  void request_config_timed();
  void request_config();
  void server_response(const platform::HttpResponse& event);
  // A JSON object becomes the configuration and the cached copy; anything else empties the
  // configuration and leaves the cached copy as it was.
  void process_config(std::string_view response);

  // A present key gives its value, false included; a missing key or section the default.
  nlohmann::json get_value(const std::string& key, nlohmann::json fallback) const;
  nlohmann::json get_rating_value(const std::string& key, nlohmann::json fallback) const;
  nlohmann::json get_admob_value(const std::string& key, nlohmann::json fallback) const;
  nlohmann::json get_platform_value(const std::string& key, nlohmann::json fallback) const;
  nlohmann::json get_ingame_ad_value(const std::string& key, nlohmann::json fallback) const;
  // The ad break leaving `ad_point` may show an interstitial: "OFF" in any case, blanks
  // around it ignored, says no; absent says no only for "home".
  bool is_interstitial_allowed(const std::string& ad_point) const;
  // The scene's banner shows unless its "banner_" switch is present and not exactly "on".
  bool is_banner_shown(const std::string& scene) const;

  void download_resources();
  std::optional<std::string> get_ingame_ad_filename() const;
  void queue_ingame_ad_download();
  void resource_downloaded(const download_result& result);
  std::optional<std::string> get_etag_value(const std::string& file_name) const;
  // Forgets the file's ETag, so its next download is fetched whole.
  void reset_etag_value(const std::string& file_name);

  // A name the document gives may become a file of the support folder only when it stays
  // there and leaves the game's own files alone: no path separator, no leading dot (so no
  // ".."), nothing empty, none of the game's data files in any letter case.
  static bool is_local_file_name(std::string_view name);

 private:
  nlohmann::json section_value(const char* section, const std::string& key,
                               nlohmann::json fallback) const;
  // Queues the signed download of `url` into `file_name`, refusing an unsafe name.
  void queue_download(const std::string& url, const std::string& file_name);
};

}  // namespace game
