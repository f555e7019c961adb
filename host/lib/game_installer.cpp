/*
 * Takes a game from pack download through extraction to its update archives, each stage started
 * from the callback of the one before. `in_progress_` holds the stage of a game being worked on,
 * or its failure, and overrides the per-game store, which is written only once a pack has been
 * extracted and its version read. `updates_` tracks the archives still awaited. Stages report
 * through set_status, whose event carries just the key, so a listener asks status_of for the
 * details.
 */
#include "host/lib/game_installer.h"

#include "game/lib/analytics_library.h"
#include "game/lib/asset_manager.h"
#include "game/lib/game_state.h"
#include "game/lib/global_events.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/modules.h"

namespace host {

namespace {

constexpr const char* error_category = "store_error";

}  // namespace

// The asynchronous callbacks are tied to weak_from_this, which is empty unless a shared_ptr owns
// the instance.
game_installer& game_installer::instance() {
  return platform::module_instance<game_installer>(module_name);
}

bool game_installer::is_installed(const std::string& game_key) {
  return game::game_state::instance().get_value(game_key, "download_state") ==
         nlohmann::json("downloaded");
}

// The entry in progress wins over the store: when a reinstall fails, this says failed while
// is_installed stays true. An installed game read from the store has percent 0.
game_installer::status game_installer::status_of(const std::string& game_key) const {
  if (auto it = in_progress_.find(game_key); it != in_progress_.end()) return it->second;
  return {is_installed(game_key) ? phase::installed : phase::not_installed, 0};
}

// A failed game is not busy, so install can be called again as a retry.
bool game_installer::is_busy(const std::string& game_key) const {
  const phase state = status_of(game_key).state;
  return state == phase::downloading || state == phase::extracting || state == phase::updating;
}

bool game_installer::install(const std::string& game_key) {
  if (is_busy(game_key)) return false;
  platform::console("Downloading the pack of " + game_key);
  // Marked before the download is requested, so a second install meanwhile finds the game busy and
  // returns false.
  set_status(game_key, {phase::downloading, 0});
  game::asset_manager::instance().download_main_pack(
      game_key, platform::owned(weak_from_this(),
                                game::download_handler([this, game_key](const auto& result) {
                                  on_pack_downloaded(game_key, result);
                                })));
  return true;
}

// Runs repeatedly for one pack: progress only updates the percentage, while error or success ends
// the download stage. Progress without a percentage counts as 0.
void game_installer::on_pack_downloaded(const std::string& game_key,
                                        const game::download_result& result) {
  if (result.result == "progress") {
    set_status(game_key, {phase::downloading, result.percent_complete.value_or(0)});
  } else if (result.result == "error") {
    fail(game_key, "pack_download_failed");
  } else if (result.result == "success") {
    set_status(game_key, {phase::extracting, 100});
    // What the game's folder says of its version must come from this pack, not an earlier one.
    platform::delete_file(game::asset_manager::work_directory,
                          game_key + "/" + game::asset_manager::content_version_file_name);
    const bool started = game::asset_manager::instance().extract_main_pack(
        game_key, platform::owned(weak_from_this(),
                                  platform::ZipListener([this, game_key](const auto& event) {
                                    on_pack_extracted(game_key, event);
                                  })));
    // When extraction does not start, the extracting status set above must be replaced, or the
    // game would stay busy and refuse a retry.
    if (!started) fail(game_key, "pack_missing");
  }
}

void game_installer::on_pack_extracted(const std::string& game_key,
                                       const platform::ZipEvent& event) {
  auto& assets = game::asset_manager::instance();
  // A pack that failed goes, so that a retry downloads it whole.
  if (event.is_error) {
    assets.delete_main_pack(game_key);
    fail(game_key, "pack_extract_failed");
    return;
  }
  // Other events that are not errors are ignored; only this one leads on to recording the game.
  if (event.type != "uncompress") return;
  assets.delete_main_pack(game_key);
  const auto version = game::asset_manager::get_extracted_content_version(game_key);
  // Without a version nothing is written to the store, so its earlier record, if there is one,
  // stands.
  if (!version) {
    fail(game_key, "pack_without_version");
    return;
  }
  auto& store = game::game_state::instance();
  // The version first: a store that has "downloaded" always knows which content it has.
  store.set_value(game_key, "content_version", *version);
  store.set_value(game_key, "download_state", "downloaded");
  platform::console("Installed " + game_key + " at content version " + std::to_string(*version));
  // The extracting entry must go before download_updates, which would otherwise find the game busy
  // and return false without fetching anything.
  in_progress_.erase(game_key);
  // When updates start, the game is already announced as updating; installed is announced here
  // only if there are none to fetch.
  if (!download_updates(game_key)) set_status(game_key, {phase::installed, 100});
}

bool game_installer::download_updates(const std::string& game_key) {
  if (is_busy(game_key) || !is_installed(game_key)) return false;
  auto& assets = game::asset_manager::instance();
  const std::vector<std::string> names = assets.get_update_list({{game_key, true}});
  if (names.empty()) return false;
  // Recorded before the download starts, because on_update_downloaded drops results for a game
  // without an entry. The empty list was turned away above, so `total` is never 0 as a divisor.
  updates_[game_key] = {{names.begin(), names.end()}, names.size()};
  set_status(game_key, {phase::updating, 0});
  assets.download_updates(
      names, platform::owned(weak_from_this(),
                             game::download_handler([this, game_key](const auto& result) {
                               on_update_downloaded(game_key, result);
                             })));
  return true;
}

void game_installer::on_update_downloaded(const std::string& game_key,
                                          const game::download_result& result) {
  auto it = updates_.find(game_key);
  if (it == updates_.end()) return;
  pending& waiting = it->second;
  // A failed archive is struck off like a finished one, so the run still reaches its end.
  if (result.result == "success" || result.result == "error") waiting.names.erase(result.file_name);
  const auto done = static_cast<double>(waiting.total - waiting.names.size());
  const double current = result.result == "progress" ? result.percent_complete.value_or(0) : 0;
  // A failed archive is left to the launch, which stops the update run where it is missing.
  if (waiting.names.empty()) {
    // This destroys what `waiting` refers to, so the branch must return before the percentage
    // below reads it.
    updates_.erase(it);
    in_progress_.erase(game_key);
    set_status(game_key, {phase::installed, 100});
    return;
  }
  // The reporting archive adds its own fraction to the finished ones: with 4 archives, 1 done and
  // the next at 50, this gives (1 + 0.5) * 100 / 4 = 37.5.
  set_status(game_key, {phase::updating, (done + current / 100) * 100 / waiting.total});
}

// Installed and not installed are never kept in the map, since the store answers for them; the
// percent passed with them is dropped. The map changes before the event goes out, so a listener
// that calls status_of sees the new state.
void game_installer::set_status(const std::string& game_key, status next) {
  if (next.state == phase::installed || next.state == phase::not_installed)
    in_progress_.erase(game_key);
  else
    in_progress_[game_key] = next;
  game::global_events::instance().dispatch_event(changed_event, {{"game_key", game_key}});
}

// The reason goes only to analytics, not to the log. The failed entry stays in `in_progress_`
// until a later status replaces or clears it; deleting a bad pack is left to the caller.
void game_installer::fail(const std::string& game_key, const std::string& why) {
  platform::log(platform::Severity::warning, "The pack of " + game_key + " was not installed");
  game::analytics_library::instance().log_error(error_category, why, {{"game_key", game_key}});
  set_status(game_key, {phase::failed, 0});
}

}  // namespace host
