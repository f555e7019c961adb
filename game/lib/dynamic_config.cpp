/*
 * Keeps a JSON document fetched from the server and answers keyed lookups with a fallback. init
 * loads the cached file, then sends a request; the reply passes through server_response to
 * process_config, which replaces the document, rewrites the cache and tells listeners. Downloads
 * the document names go through queue_download, and resource_downloaded then updates the stored
 * ETags. Callbacks are tied to the object through weak_from_this, so a shared_ptr has to own it.
 */
#include "game/lib/dynamic_config.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "game/game_config.h"
#include "game/lib/analytics_library.h"
#include "game/lib/beluga_cdn.h"
#include "game/lib/error_reporter.h"
#include "game/lib/etag_manager.h"
#include "game/lib/game_state.h"
#include "game/lib/global_events.h"
#include "game/lib/helper_library.h"
#include "game/lib/net_reachability.h"
#include "platform/data.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/owner.h"
#include "platform/settings.h"
#include "platform/system_info.h"

namespace game {

namespace {

constexpr const char* category = "dynamic_config";
constexpr const char* error_category = "dynamic_config_error";

// Null counts as missing, while false, 0 and an empty string are returned as they stand. A table
// that is not an object also yields the fallback, so lookups can be chained without testing each
// level.
nlohmann::json lookup(const nlohmann::json& table, const std::string& key,
                      nlohmann::json fallback) {
  if (!table.is_object()) return fallback;
  const auto it = table.find(key);
  return it == table.end() || it->is_null() ? fallback : *it;
}

std::string upper_trimmed(const std::string& text) {
  std::string result = helper_library::trim_string(text);
  // std::toupper is undefined for negative values other than EOF, which a plain char can hold,
  // hence the cast to unsigned char.
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

dynamic_config& dynamic_config::instance() {
  return platform::module_instance<dynamic_config>(module_name);
}

dynamic_config::dynamic_config()
    : config_url(platform::settings().get_string("server.origin") + "/api/config") {}

// The key must be stored before the request, which sends it as a header, and the cached copy is
// loaded first so that readers have values while the reply is awaited. An early return leaves the
// two session hooks as they were.
void dynamic_config::init(const nlohmann::json& ad_config) {
  const auto& helper = helper_library::instance();
  if (helper.build == "ftu") return;
  const std::optional<std::string> key = error_reporter::find_game_key(ad_config);
  if (!key) {
    analytics_library::instance().log_error(error_category, "missing_configuration",
                                            {{"store", helper.store}});
    return;
  }
  game_key = *key;
  load_config();
  request_config_timed();
  net_library::instance().init(max_simultaneous_downloads);

  auto& session = game_config::instance();
  session.on_download_ingame_ad =
      platform::owned(weak_from_this(), std::function([this] { queue_ingame_ad_download(); }));
  session.on_download_resources =
      platform::owned(weak_from_this(), std::function([this] { download_resources(); }));
}

void dynamic_config::load_config() {
  auto cached = helper_library::load_file(platform::Folder::support, config_filename, false);
  // With no cached copy the current configuration stays as it is. Listeners get no
  // on_config_downloaded for a cached copy either way.
  if (!cached) return;
  config = std::move(*cached);
  analytics_library::instance().log_event(
      category, "loaded_existing_config_file",
      {{"num_entries_top_level", helper_library::get_dictionary_length(config)}});
}

void dynamic_config::request_config_timed() {
  if (helper_library::instance().build == "ftu") return;
  // Whole seconds are compared: after a request at 100, one at 105 is refused (5 <= 5) and one at
  // 106 goes out. The time is stored before sending, so a request that fails uses up the interval
  // too.
  const auto now = static_cast<long long>(std::floor(platform::App::current().now_ms() / 1000));
  if (last_time_manually_reloaded &&
      now - *last_time_manually_reloaded <= elapse_time_new_manual_request)
    return;
  last_time_manually_reloaded = now;
  request_config();
}

void dynamic_config::request_config() {
  const auto& helper = helper_library::instance();
  platform::http_request(weak_from_this(),
                         {.url = config_url,
                          .headers = {{"req_game_key", game_key},
                                      {"req_game_version", helper.version},
                                      {"req_build", helper.build},
                                      {"req_store", helper.store},
                                      {"req_device_id", helper.device_id},
                                      {"Cache-Control", "no-cache, no-store, must-revalidate"},
                                      {"Pragma", "no-cache"},
                                      {"Expires", "Sat, 12 Oct 2005 05:00:00 GMT"}}},
                         [this](const platform::HttpResponse& event) { server_response(event); });
  analytics_library::instance().log_event(
      category, "requested_config", {{"game_key", game_key}, {"game_version", helper.version}});
}

void dynamic_config::server_response(const platform::HttpResponse& event) {
  // A failed request leaves both the configuration in memory and the cached file untouched.
  if (event.is_error) {
    const bool internet_on = net_reachability::instance().is_reachable();
    analytics_library::instance().log_error(
        error_category, internet_on ? "bad_response_internet_on" : "bad_response_internet_off",
        {{"internet_on", internet_on},
         {"response", event.error},
         {"url", net_library::loggable_url(event.url)},
         {"response_code", event.status}});
    return;
  }
  process_config(event.response);
}

// Replaces the document whole, without merging, so a key the server drops falls back to its
// default at once. After a bad reply the lookups give defaults until a good reply arrives or
// load_config reads the kept file again, and no event is sent.
void dynamic_config::process_config(std::string_view response) {
  auto document = platform::json_decode(response);
  // Every reader looks keys up in an object; a bare value would only hide the last good cache.
  if (!document || !document->is_object()) {
    analytics_library::instance().log_error(error_category, "cant_parse_config_json");
    config = nlohmann::json::object();
    return;
  }
  config = std::move(*document);
  if (!helper_library::save_file(platform::Folder::support, config_filename, config, false))
    platform::console(std::string("dynamic_config: could not cache ") + config_filename);
  // Sent after config is replaced, so a listener calling get_value sees the new values. A failed
  // save is logged and does not hold the event back.
  global_events::instance().dispatch_event("on_config_downloaded",
                                           {{"has_been_updated", true}, {"config", config}});
}

nlohmann::json dynamic_config::get_value(const std::string& key, nlohmann::json fallback) const {
  return lookup(config, key, std::move(fallback));
}

nlohmann::json dynamic_config::section_value(const char* section, const std::string& key,
                                             nlohmann::json fallback) const {
  // A missing section comes back as null, and lookup on null gives the fallback, so both kinds of
  // absence end alike.
  return lookup(get_value(section, nullptr), key, std::move(fallback));
}

nlohmann::json dynamic_config::get_rating_value(const std::string& key,
                                                nlohmann::json fallback) const {
  return section_value("rating", key, std::move(fallback));
}

nlohmann::json dynamic_config::get_admob_value(const std::string& key,
                                               nlohmann::json fallback) const {
  return lookup(section_value("ads", "admob", nullptr), key, std::move(fallback));
}

nlohmann::json dynamic_config::get_platform_value(const std::string& key,
                                                  nlohmann::json fallback) const {
  return section_value("platform", key, std::move(fallback));
}

nlohmann::json dynamic_config::get_ingame_ad_value(const std::string& key,
                                                   nlohmann::json fallback) const {
  return section_value("ingame_ad", key, std::move(fallback));
}

// For example, " off " becomes "OFF" and refuses, while "on" or a value that is not a string
// allows. With no entry, "home" refuses and another point allows.
bool dynamic_config::is_interstitial_allowed(const std::string& ad_point) const {
  const nlohmann::json value = section_value("ads", ad_point, nullptr);
  if (value.is_null()) return ad_point != "home";
  return !value.is_string() || upper_trimmed(value.get<std::string>()) != "OFF";
}

bool dynamic_config::is_banner_shown(const std::string& scene) const {
  // For the scene "home" the key is "banner_home" in the "ads" section. The comparison is exact,
  // so "On" or a boolean true hides the banner.
  const nlohmann::json value = section_value("ads", "banner_" + scene, "on");
  return value.is_string() && value.get<std::string>() == "on";
}

void dynamic_config::download_resources() {
  analytics_library::instance().log_event(category, "downloading_resources");
  // Each key is a local file name and its value the URL. The loop runs over a copy, so it does not
  // depend on config staying unchanged.
  const nlohmann::json resources = get_value("resources", nullptr);
  if (!resources.is_object()) return;
  for (const auto& [file_name, url] : resources.items()) {
    if (!url.is_string()) continue;
    queue_download(url.get<std::string>(), file_name);
  }
}

std::optional<std::string> dynamic_config::get_ingame_ad_filename() const {
  const nlohmann::json url = get_ingame_ad_value("ad_image_url", nullptr);
  if (!url.is_string()) return std::nullopt;
  return helper_library::get_filename_from_url(helper_library::trim_string(url.get<std::string>()));
}

void dynamic_config::queue_ingame_ad_download() {
  const nlohmann::json url = get_ingame_ad_value("ad_image_url", nullptr);
  if (!url.is_string()) return;
  const auto file_name = get_ingame_ad_filename();
  // The default is "off", so without a scene_name in the document no ad image is fetched.
  const nlohmann::json scene = get_ingame_ad_value("scene_name", default_ingame_ad_scene);
  if (!file_name || (scene.is_string() && scene.get<std::string>() == "off")) return;
  queue_download(url.get<std::string>(), *file_name);
}

void dynamic_config::queue_download(const std::string& url, const std::string& file_name) {
  // The name comes from the document and picks a file in the support folder, so it is checked
  // before anything is queued.
  if (!is_local_file_name(file_name)) {
    analytics_library::instance().log_error(error_category, "unsafe_file_name",
                                            {{"file_name", file_name}});
    return;
  }
  const std::string link =
      beluga_cdn::instance().get_downloadable_url(helper_library::trim_string(url));
  // An ETag kept from an earlier download lets the server answer 304 when the file has not
  // changed; without one the file is fetched whole.
  const std::optional<std::string> e_tag = etag_manager::instance().get(etag_group, file_name);
  platform::console("Downloading: " + net_library::loggable_url(link));
  net_library::instance().queue_resource_download(
      {.url = link,
       .local_file_name = file_name,
       .e_tag = e_tag,
       .time_out = download_time_out_s,
       .handler = platform::owned(weak_from_this(),
                                  download_handler([this](const download_result& result) {
                                    resource_downloaded(result);
                                  })),
       .directory = platform::Folder::support});
  platform::console("Queued resource download file_name: " + file_name +
                    " e_tag: " + e_tag.value_or(""));
}

// Brings the ETag store in line with the outcome: an error drops the tag, code 200 stores the new
// tag or drops the old one, and other outcomes leave the store alone.
void dynamic_config::resource_downloaded(const download_result& result) {
  auto& etags = etag_manager::instance();
  if (result.result == "error") {
    // The stored ETag may no longer describe what is on disk: fetch the file whole next time.
    etags.remove(etag_group, result.file_name);
    etags.save();
    return;
  }
  if (result.result != "success") return;
  const int code = result.response_code.value_or(0);
  platform::console("Saving ETAG file_name: " + result.file_name + " " +
                    std::to_string(result.event_object.bytes_transferred) + " e_tag: " +
                    result.e_tag.value_or("") + " response_code " + std::to_string(code));
  // A 304 ends here: the stored tag still holds, and no event goes out. A missing code became 0
  // and ends here too.
  if (code != 200) return;
  // A 200 reply brought new content, so the tag of the previous content must not survive it, or
  // the next request would ask about the wrong version.
  if (result.e_tag)
    etags.add_or_update(etag_group, result.file_name, *result.e_tag);
  else
    etags.remove(etag_group, result.file_name);
  etags.save();
  global_events::instance().dispatch_event(
      "on_resource_downloaded", {{"file_name", result.file_name}, {"result", "success"}});
}

std::optional<std::string> dynamic_config::get_etag_value(const std::string& file_name) const {
  return etag_manager::instance().get(etag_group, file_name);
}

void dynamic_config::reset_etag_value(const std::string& file_name) {
  auto& etags = etag_manager::instance();
  etags.remove(etag_group, file_name);
  etags.save();
}

bool dynamic_config::is_local_file_name(std::string_view name) {
  // The length 3 is spelled out because a view of the literal alone would stop at the NUL, and a
  // NUL inside a name would go unnoticed. "ad.png" passes, "../ad.png" fails on its first dot and
  // "a/b.png" on the slash.
  if (name.empty() || name.front() == '.' ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return false;
  // The game's own files of the support folder, the local settings' and the asset catalogue's
  // among them; compared without letter case, since some file systems do not tell "Config.json"
  // from "config.json".
  static constexpr std::string_view own_files[] = {config_filename,       etag_manager::file_name,
                                                   game_state::file_name, "user_info.json",
                                                   "asset_catalog.json",  platform::device_id_file};
  // Just the name is lowered, so an entry of own_files has to be in lower case to match:
  // "Config.JSON" becomes "config.json" and is refused.
  std::string lowered(name);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(std::begin(own_files), std::end(own_files), lowered) == std::end(own_files);
}

}  // namespace game
