/*
 * Runs one game at a time inside a host app and clears it away again. A launch either goes
 * straight to launch_game or first waits for the asset manager's extraction, whose event leads
 * through updates_extracted to launch_game; a timer then calls start_game, which hands over to
 * main. The update listener, the timer and the helper's current_container_game_key together tell
 * whether a game is on its way or running. cleanup_game cancels callbacks, then unloads modules,
 * then sets the host up again, in that order.
 */
#include "game/lib/salon_common.h"

#include <utility>

#include "game/game_config.h"
#include "game/lib/asset_manager.h"
#include "game/lib/audio_library.h"
#include "game/lib/beluga_cdn.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/emailer.h"
#include "game/lib/error_reporter.h"
#include "game/lib/file_host.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/lib/top_menu.h"
#include "game/main.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/scene.h"
#include "platform/settings.h"

namespace game {

salon_common& salon_common::instance() {
  return platform::module_instance<salon_common>(module_name);
}

// is_launch_pending covers the time up to the start, and the container key the time from
// start_game until cleanup_game resets it.
bool salon_common::refuses_launch(const std::string& game_key) const {
  if (!is_launch_pending() && !helper_library::instance().current_container_game_key) return false;
  platform::console("Another game is on its way or running; not launching: " + game_key);
  return true;
}

// True means the delay timer is set, not that the game has started. The flavour is fixed here,
// before start_game runs: a store of "google" gives the store build "google_free".
bool salon_common::launch_game(const std::string& game_key) {
  if (refuses_launch(game_key)) return false;
  platform::console("Launching game: " + game_key);
  helper_library& helper = helper_library::instance();
  helper.build = "free";
  helper.store_build = helper.store + "_free";
  // The fade lasts 1000 ms and start_game comes at 1500 ms, so the music has about half a second
  // to spare before the sounds are unloaded.
  audio_library::instance().fade_then_stop("music", music_fade_ms);
  pending_launch_ =
      platform::timer(weak_from_this(), launch_delay_ms,
                      [this, game_key](const platform::TimerEvent&) { start_game(game_key); });
  return true;
}

void salon_common::start_game(const std::string& game_key) {
  helper_library& helper = helper_library::instance();
  // The host's sounds make way for the game's, which it preloads from its own folder.
  audio_library::instance().unload();
  helper.set_game_app();
  // Set before main takes over: the timer has fired by now, so this key is what makes
  // refuses_launch turn down a second game.
  helper.current_container_game_key = game_key;
  main& entry = main::instance();
  helper.current_game_main = main::module_name;
  entry.container_initialize();
}

bool salon_common::install_updates_and_launch_game(const std::string& game_key) {
  if (refuses_launch(game_key)) return false;
  // Stored before the extraction starts, because updates_extracted may run inside extract_updates
  // and launches nothing when the key is empty.
  current_game_key = game_key;
  // Listening first: a run with nothing to extract ends before extract_updates returns.
  updates_listener_ = global_events::instance().register_event(
      "on_updates_extracted", weak_from_this(),
      [this](const nlohmann::json& event) { updates_extracted(event); });
  if (asset_manager::instance().extract_updates(game_key)) return true;
  // A listener left behind would keep is_launch_pending true and so block later launches.
  stop_listening_for_updates();
  current_game_key.reset();
  platform::console("Not launching " + game_key +
                    ": it is not installed, or another game's updates are being extracted");
  return false;
}

void salon_common::updates_extracted(const nlohmann::json&) {
  // The listener goes first: while it is set is_launch_pending is true, and launch_game would
  // refuse this very launch.
  stop_listening_for_updates();
  if (!current_game_key) return;
  // Whatever the outcome: the game runs at whichever content version the run reached.
  launch_game(*std::exchange(current_game_key, std::nullopt));
}

void salon_common::stop_listening_for_updates() {
  if (updates_listener_)
    global_events::instance().remove_event("on_updates_extracted",
                                           *std::exchange(updates_listener_, std::nullopt));
}

void salon_common::cancel_game_callbacks() {
  platform::cancel_timer(pending_launch_);
  stop_listening_for_updates();
  current_game_key.reset();
  // The game's scenes wait hidden behind the host's menu; their timers, transitions and listeners
  // go with their views, while the modules they call into are still loaded.
  platform::App::current().service<platform::SceneManager>().remove_hidden();
  // The top menu's hooks lead into the game's scenes.
  platform::modules().unload(top_menu::module_name);
}

bool salon_common::cleanup_game() {
  helper_library& helper = helper_library::instance();
  if (!helper.current_container_game_key && !is_launch_pending()) return false;
  cancel_game_callbacks();

  // config belongs to a module that remove_game_packages unloads, so its resets and the save
  // file's name are used before that call.
  game_config& config = game_config::instance();
  config.makeup_reinit();
  config.dressup_reload();
  platform::delete_file(helper.SaveDirectory, config.dressup_full_save);
  remove_game_packages();
  audio_library& audio = audio_library::instance();
  audio.stop_audio("music");
  audio.unload();
  render::instance().missing_tables.clear();
  helper.forget_layout_documents();
  helper.current_container_game_key.reset();
  helper.current_game_main.reset();
  helper_library::collect_garbage();

  // Back to the host: its store, flavour and flags, its documents and its sounds.
  helper.init_variables();
  for (const char* name : host_shared_documents) helper.preload_shared_json(name);
  helper.set_host_app();
  helper.set_container_build(true);
  audio.preload();
  audio.play_audio("music");
  return true;
}

std::vector<std::string> salon_common::remove_game_packages() {
  std::vector<std::string> removed;
  // A module that fits two patterns is listed once, since the first match has already unloaded it.
  for (const char* pattern : game_module_patterns) {
    for (std::string& name : platform::modules().unload_matching(pattern)) {
      platform::console("Removing module " + name);
      removed.push_back(std::move(name));
    }
  }
  return removed;
}

void salon_common::enable_development(nlohmann::json& ad_config) {
  const platform::Settings& settings = platform::settings();
  const std::string server = settings.get_string("development.server_origin");
  const std::string cdn = settings.get_string("development.cdn_origin");
  dynamic_config::instance().config_url = server + "/api/config";
  emailer::instance().email_url = server + "/api/emailer";
  error_reporter::instance().submit_error_url = server + "/api/submit_error";
  beluga_cdn::instance().host_url = cdn;
  file_host::instance().host_url = cdn;
  enable_ad_testmode(ad_config);
}

void salon_common::enable_ad_testmode(nlohmann::json& ad_config) {
  const bool container = helper_library::instance().is_container();
  for (const char* store : {container ? "apple" : "amazon", "google"}) {
    // Checked before the [] below, which would insert a missing store into the caller's document;
    // absent stores stay absent.
    if (!ad_config.is_object() || !ad_config.contains(store) || !ad_config[store].is_object())
      continue;
    ad_config[store]["admob_test_mode"] = true;
    ad_config[store]["admob_debug_log"] = true;
  }
}

}  // namespace game
