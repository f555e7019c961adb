/*
 * Fetches the asset catalogue, the main packs and the numbered update archives of games into the
 * work directory and unpacks them there. Downloads go through the host that the remote
 * configuration selects. After the catalogue's download, load_asset_catalog must be called before
 * versions can be compared; until then no game has a known newest version. An update run is a
 * chain: extract_updates sets up the run's state, extract_update starts the next archive,
 * update_extract_handler records its version and calls extract_update again, and end_run announces
 * the outcome.
 */
#include "game/lib/asset_manager.h"

#include <charconv>

#include "game/lib/analytics_library.h"
#include "game/lib/beluga_cdn.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/etag_manager.h"
#include "game/lib/file_host.h"
#include "game/lib/game_state.h"
#include "game/lib/global_events.h"
#include "game/lib/helper_library.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/owner.h"
#include "platform/settings.h"

namespace game {

namespace {

constexpr const char* error_category = "asset_manager_error";
// More archives than any real gap between releases: the catalogue is outside input.
constexpr long long max_pending_updates = 1000;

// An absent version becomes JSON null, so that the error report still carries the key.
nlohmann::json or_null(const std::optional<long long>& version) {
  return version ? nlohmann::json(*version) : nlohmann::json();
}

}  // namespace

asset_manager& asset_manager::instance() {
  return platform::module_instance<asset_manager>(module_name);
}

asset_manager::asset_manager() : zip_password(platform::settings().get_string("zip.password")) {}

std::string asset_manager::pack_file_name(const std::string& game_key) {
  return game_key + ".zip";
}

// Game key "abc" and version 7 give "abc_update_7.zip". The download list, the stored ETags and
// the extraction all find an archive by this name, so archives already on disk are missed if the
// pattern changes.
std::string asset_manager::update_file_name(const std::string& game_key, long long version) {
  return game_key + "_update_" + std::to_string(version) + ".zip";
}

std::optional<long long> asset_manager::as_version(const nlohmann::json& value) {
  // A floating-point number is refused even when it is whole: 3.0 is no integer to the JSON
  // library.
  if (value.is_number_integer()) return value.get<long long>();
  if (!value.is_string()) return std::nullopt;
  const std::string text = helper_library::trim_string(value.get<std::string>());
  long long version = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
  // The parse has to reach the end of the text: "12" gives 12, while "12a" stops after two
  // characters and gives none. A number too large for long long gives none too.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return version;
}

const file_host& asset_manager::content_host() const {
  const nlohmann::json use_cdn =
      dynamic_config::instance().get_platform_value("use_cdn", dynamic_config::default_use_cdn);
  // Asked afresh at each call, so a changed configuration counts from the next download on. Only
  // the text "on" selects the CDN; a boolean true does not.
  if (use_cdn.is_string() && use_cdn.get<std::string>() == "on") return beluga_cdn::instance();
  return file_host::instance();
}

void asset_manager::set_etag(const std::string& file_name,
                             const std::optional<std::string>& e_tag) {
  auto& etags = etag_manager::instance();
  if (e_tag)
    etags.add_or_update(etag_group, file_name, *e_tag);
  else
    etags.remove(etag_group, file_name);
  // Saved at each change, so that the stored ETags keep up with the files on disk even if the app
  // ends soon after.
  etags.save();
}

void asset_manager::download_asset_catalog() {
  if (catalog_downloaded) return;
  // Set before the request and not cleared on an error, so a second call during the download is
  // also ignored.
  catalog_downloaded = true;
  content_host().download(
      asset_catalog_file_name, work_directory,
      platform::owned(weak_from_this(), download_handler([this](const download_result& result) {
                        on_catalog_downloaded(result);
                      })),
      etag_manager::instance().get(etag_group, asset_catalog_file_name));
}

void asset_manager::on_catalog_downloaded(const download_result& result) {
  if (result.result == "success") {
    // A success can also be a 304, where the file on disk stays as it is and its ETag remains
    // valid. A 200 without an ETag drops the old one, which no longer belongs to the new file.
    if (result.response_code == 200) set_etag(asset_catalog_file_name, result.e_tag);
    global_events::instance().dispatch_event("on_asset_catalog_downloaded",
                                             {{"result", "success"}});
  } else if (result.result == "error") {
    global_events::instance().dispatch_event("on_asset_catalog_downloaded", {{"result", "error"}});
    analytics_library::instance().log_error(
        error_category, "catalog_retrieval_failed",
        {{"response_code",
          result.response_code ? nlohmann::json(*result.response_code) : nlohmann::json()}});
  }
}

void asset_manager::load_asset_catalog() {
  auto loaded = helper_library::load_file(work_directory, asset_catalog_file_name, false);
  // A file that cannot be loaded, or that holds something other than an object, also clears a
  // catalogue loaded earlier.
  asset_catalog = loaded && loaded->is_object() ? std::move(*loaded) : nlohmann::json();
}

// "UNKNOWN" is text that as_version turns into none, so a game missing from the catalogue gets no
// updates listed and its update run ends as skipped.
nlohmann::json asset_manager::get_current_content_version(const std::string& game_key) const {
  if (!asset_catalog.is_object()) return "UNKNOWN";
  const auto game = asset_catalog.find(game_key);
  if (game == asset_catalog.end() || !game->is_object()) return "UNKNOWN";
  const auto version = game->find("current_content_version");
  return version == game->end() ? nlohmann::json("UNKNOWN") : *version;
}

platform::RequestId asset_manager::download_main_pack(const std::string& game_key,
                                                      download_handler handler) {
  // The handler is passed on as it is, not tied to this manager's life as those of the catalogue
  // and the updates are; what it captures is the caller's concern.
  return content_host().download(pack_file_name(game_key), work_directory, std::move(handler),
                                 std::nullopt);
}

bool asset_manager::extract_main_pack(const std::string& game_key, platform::ZipListener listener) {
  const std::string pack = pack_file_name(game_key);
  if (!helper_library::file_exists(pack, work_directory)) return false;
  // The pack stays on disk afterwards. Removing it is a separate call to delete_main_pack, for the
  // caller to make once the listener has heard that extraction is done.
  extract_zip(pack, work_directory, work_directory, std::move(listener));
  return true;
}

bool asset_manager::delete_main_pack(const std::string& game_key) {
  return platform::delete_file(work_directory, pack_file_name(game_key));
}

// Reads the game's own folder and not game_state, so the answer comes from the files on disk
// whatever version the store has recorded.
std::optional<long long> asset_manager::get_extracted_content_version(const std::string& game_key) {
  const auto document =
      helper_library::load_file(work_directory, game_key + "/" + content_version_file_name, false);
  if (!document || !document->is_object()) return std::nullopt;
  return as_version(document->value("content_version", nlohmann::json()));
}

std::vector<std::string> asset_manager::get_update_list(const nlohmann::json& games) const {
  std::vector<std::string> list;
  if (!asset_catalog.is_object() || !games.is_object()) return list;
  auto& store = game_state::instance();
  for (const auto& [game_key, ignored] : games.items()) {
    // A game with no stored state compares unequal as well and is passed over.
    if (store.get_value(game_key, "download_state") != nlohmann::json("downloaded")) continue;
    const auto installed =
        as_version(store.get_value(game_key, "content_version").value_or(nullptr));
    const auto newest = as_version(get_current_content_version(game_key));
    // Past this line the newest version is the higher one. The next test refuses a negative
    // installed version before it subtracts, so the difference cannot overflow; a gap of exactly
    // 1000 still passes.
    if (!installed || !newest || *newest <= *installed) continue;
    // The catalogue comes over the network: a version far beyond any real release would have
    // the game list (and later fetch) millions of archives, or overflow the count.
    if (*installed < 0 || *newest - *installed > max_pending_updates) {
      analytics_library::instance().log_error(
          error_category, "update_gap_too_large",
          {{"game_key", game_key}, {"installed", *installed}, {"newest", *newest}});
      continue;
    }
    // Each name goes to the front: with 3 installed and 5 the newest, update 4 is inserted, then 5
    // before it. The next game's archives land in front of both.
    for (long long version = *installed + 1; version <= *newest; ++version)
      list.insert(list.begin(), update_file_name(game_key, version));
  }
  return list;
}

void asset_manager::download_updates(const std::vector<std::string>& update_file_names,
                                     download_handler each) {
  // Chosen once, so that the whole batch goes through one host.
  const file_host& host = content_host();
  for (const std::string& name : update_file_names) {
    // An ETag whose archive is gone would be answered 304 with nothing on disk, for good.
    const auto e_tag = helper_library::file_exists(name, work_directory)
                           ? etag_manager::instance().get(etag_group, name)
                           : std::nullopt;
    host.download_queued(
        name, work_directory,
        platform::owned(weak_from_this(),
                        download_handler([this, each](const download_result& result) {
                          // Runs first, so the ETag of a finished archive is already stored when
                          // `each` hears of it. A caller that then deletes the archive through
                          // delete_update forgets the new ETag too.
                          on_update_downloaded(result);
                          if (each) each(result);
                        })),
        e_tag);
  }
}

void asset_manager::on_update_downloaded(const download_result& result) {
  const int code = result.response_code.value_or(0);
  if (result.result == "success") {
    set_etag(result.file_name, result.e_tag);
    platform::console("Update downloaded: " + result.file_name + " " + std::to_string(code));
  } else if (result.result == "progress") {
    // The fraction is cut off, so 57.9 shows as 57%; an unknown share shows as 0%.
    platform::console("Downloading: " + result.file_name + " " +
                      std::to_string(static_cast<int>(result.percent_complete.value_or(0))) + "%");
  } else if (result.result == "error") {
    analytics_library::instance().log_error(
        error_category, "update_retrieval_error",
        {{"file_name", result.file_name},
         {"response_code", result.response_code ? nlohmann::json(code) : nlohmann::json()}});
  }
}

bool asset_manager::extract_updates(const std::string& game_key) {
  if (run_in_progress_) {
    platform::console("Update run refused: the updates of " + current_game_key.value_or("") +
                      " are being extracted");
    analytics_library::instance().log_error(
        error_category, "update_run_in_progress",
        {{"game_key", game_key}, {"running_game_key", current_game_key.value_or("")}});
    return false;
  }
  // Clears what an earlier run left. A game turned away below still leaves its key here, but no
  // versions of the run before.
  current_game_key = game_key;
  current_update_file_name.reset();
  current_version.reset();
  target_version.reset();
  auto& store = game_state::instance();
  if (store.get_value(game_key, "download_state") != nlohmann::json("downloaded")) return false;
  current_version = as_version(store.get_value(game_key, "content_version").value_or(nullptr));
  target_version = as_version(get_current_content_version(game_key));
  // Set before the first step, because extract_update may end the run at once and end_run clears
  // the flag. Set afterwards, it would stay true and have later runs refused.
  run_in_progress_ = true;
  extract_update();
  // True tells that a run was started, not that anything was extracted: it may already have ended
  // as skipped.
  return true;
}

// Each call either starts one archive or ends the run. After end_run the run's fields must not be
// relied on, as a listener may have begun another run by then.
void asset_manager::extract_update() {
  auto& analytics = analytics_library::instance();
  if (!current_version) {
    // An unknown version counts as -1, so the first archive looked for is update 0.
    current_version = -1;
    analytics.log_error(
        "current_version_was_nil", "updater_error",
        {{"target_version", or_null(target_version)}, {"current_version", nullptr}});
  }
  if (!target_version) {
    // Taken first: a listener of the outcome may start the next run.
    const nlohmann::json versions = {{"target_version", nullptr},
                                     {"current_version", *current_version}};
    end_run({{"result", "skipped"}});
    analytics.log_error("target_version_was_nil", "updater_error", versions);
    return;
  }
  // Raised first, so that current_version names the archive in hand. From 3 with target 5 the
  // steps take updates 4 and 5, then 6 exceeds the target and the run succeeds. A game already at
  // its target succeeds at once.
  ++*current_version;
  if (*current_version > *target_version) {
    end_run({{"result", "success"}});
    return;
  }
  const std::string name = update_file_name(*current_game_key, *current_version);
  current_update_file_name = name;
  if (!helper_library::file_exists(name, work_directory)) {
    platform::console("Update skipped. Can't find the update file: " + name);
    // Versions extracted before the gap stay recorded: if update 5 is missing after 4 went in, the
    // next run looks for 5 again.
    end_run({{"result", "skipped"}});
    return;
  }
  platform::console("Extracting file: " + name);
  extract_zip(name, work_directory, work_directory,
              [this](const platform::ZipEvent& event) { update_extract_handler(event); });
}

void asset_manager::update_extract_handler(const platform::ZipEvent& event) {
  const std::string name = current_update_file_name.value_or("");
  if (event.is_error) {
    // Left in place for another try, but fetched whole next time: with its ETag kept, the
    // server would answer 304 and keep the broken archive for good.
    set_etag(name, std::nullopt);
    // Taken first: a listener of the outcome may start the next run.
    const nlohmann::json run = {{"game_key", *current_game_key},
                                {"target_version", std::to_string(*target_version)},
                                {"current_version", std::to_string(*current_version)}};
    // The stored content version is left alone: when update 5 fails after 4, the store still says
    // 4 and the next run begins with 5.
    end_run({{"result", "failed"}, {"failed_update", *current_version}});
    platform::console("Update failed to extract");
    analytics_library::instance().log_error(error_category, "updated_extract_failed", run);
    return;
  }
  // Only an "uncompress" event moves the run on; other types leave it waiting for the next event.
  if (event.type != "uncompress") return;
  platform::console("Update extracted");
  // Saved before the archive goes, so a run cut short here resumes after this archive.
  game_state::instance().set_value(*current_game_key, "content_version", *current_version);
  delete_update(name);
  // The next archive starts only after this one is recorded and deleted, so a run's updates go
  // over the game's files strictly in version order.
  extract_update();
}

void asset_manager::end_run(const nlohmann::json& outcome) {
  // Over before anyone hears of it, so a listener may start the next run.
  run_in_progress_ = false;
  // The outcome holds "success", "skipped" or "failed", the last with the failed version, but not
  // the game. A listener can read current_game_key, which stands until the next call of
  // extract_updates that is not refused for a run in progress.
  global_events::instance().dispatch_event("on_updates_extracted", outcome);
}

void asset_manager::delete_update(const std::string& update_file_name) {
  platform::delete_file(work_directory, update_file_name);
  // Forgotten whether or not the file could be deleted.
  set_etag(update_file_name, std::nullopt);
}

void asset_manager::extract_zip(const std::string& archive_name, platform::Folder directory,
                                platform::Folder target_directory, platform::ZipListener listener) {
  // Main packs and updates both pass through here, so they share one password. The manager goes
  // along as a weak owner, since the update run's listener captures `this` bare.
  platform::extract_zip(weak_from_this(), directory, archive_name, target_directory, zip_password,
                        std::move(listener));
}

}  // namespace game
