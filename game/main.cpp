/*
 * Starts the game in one of two ways once the constructor has set up the screen modules and
 * registered the scenes. Standalone, the constructor runs the full start itself: documents, sound,
 * analytics, configuration, ads and settings, in that order. In a host app the constructor stops
 * after registration, and container_initialize does a shorter start. Both ways end in go_home,
 * which fades to the first scene, so whatever that scene relies on has to be set up before it.
 */
#include "game/main.h"

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/ads_scene.h"
#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/cutscene.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/emailer.h"
#include "game/lib/etag_manager.h"
#include "game/lib/global_events.h"
#include "game/lib/helper_library.h"
#include "game/lib/local_settings.h"
#include "game/lib/misc.h"
#include "game/lib/render.h"
#include "game/lib/render_setup.h"
#include "game/lib/tall_phone.h"
#include "game/scenes/dressup.h"
#include "game/scenes/home.h"
#include "game/scenes/makeup.h"
#include "game/scenes/placeholder.h"
#include "game/scenes/spa.h"
#include "game/shared/marketing.h"
#include "game/shared/scenes/ingame_ad.h"
#include "platform/modules.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/settings.h"

namespace game {

main& main::instance() {
  return platform::module_instance<main>(module_name);
}

main::main() {
  // Platform facts, screen metrics and layout regions are fixed before anything starts.
  helper_library& helper = helper_library::instance();
  render_setup::instance();
  render::instance();
  tall_phone::instance();
  // Reloads pass through the cut-scene in both kinds of start.
  cutscene::register_scene();
  // Ad breaks lead on between stations in both kinds of start.
  ads_scene::register_scene();
  ingame_ad::register_scene();
  home::register_scene();
  spa::register_scene();
  makeup::register_scene();
  dressup::register_scene();
  placeholder::register_stations();
  // Scripts find what the layouts draw by layout key.
  platform::set_script_object_key(layout_key_of);
  // This stays last because the standalone start runs inside the constructor and ends by entering
  // a scene, which must already be registered.
  if (!helper.is_container()) standalone_initialize();
}

void main::preload_game_documents() {
  helper_library& helper = helper_library::instance();
  for (const char* name : game_documents) helper.preload_json(name);
}

void main::go_home() {
  platform::App::current().service<platform::SceneManager>().go_to(
      first_scene, platform::SceneEffect::fade, game_config::scene_fade_time);
}

void main::standalone_initialize() {
  helper_library& helper = helper_library::instance();
  // A developer's run may keep the console ("console.verbose"); players never see it.
  if (!platform::settings().get_bool("console.verbose", false))
    helper_library::disable_console_output();
  helper.set_container_build(false);
  for (const char* name : shared_documents) helper.preload_shared_json(name);
  audio_library::instance().preload();
  preload_game_documents();
  misc::instance().attach_unhandled_exception_handler();
  helper.handle_default_keys_press();
  game_config& config = game_config::instance();
  analytics_library::instance().init(config.ad_config);
  // The reporter is ready only now.
  misc::instance().send_crash_report();
  helper.init_config(config.appstore_config);
  etag_manager::instance().load();
  dynamic_config::instance().init(config.ad_config);
  // The handler holds the config by reference, so the event is registered with a weak pointer to
  // that same config as its owner.
  global_events::instance().register_event(
      "on_config_downloaded", config.weak_from_this(),
      [&config](const nlohmann::json& event) { config.on_config_processed(event); });
  // The hook looks up both modules when it runs, so it passes on the store configuration as it
  // stands then, not as it is here.
  config.on_update_appstore_config = [] {
    marketing::instance().update_appstore_config_from_dynamic(
        helper_library::instance().appstore_config);
  };
  emailer::instance().init(config.ad_config);
  // Ads start only in a build named "free" and are switched off only in one named "paid"; a build
  // with another name gets neither call.
  if (helper.build == "free") {
    ads_library& ads = ads_library::instance();
    ads.ios_music_key_name = "music";
    ads.init_ads(config.ad_config);
  }
  // Paid breaks go straight to the next scene.
  if (helper.build == "paid") ads_library::instance().disable_ads();
  audio_library::instance().play_audio("music");
  // The save hook is in place before the system event handlers are attached.
  config.on_save_local_settings = [] { local_settings::instance().save(); };
  config.attach_system_event_handlers();
  local_settings::instance().load();
  // The count goes up only after the load, so that it builds on the stored value.
  local_settings::instance().increment_session_count();
  go_home();
}

// Leaves configuration, analytics, ad start-up and saved settings alone; "paid" still switches the
// ads off here.
void main::container_initialize() {
  helper_library& helper = helper_library::instance();
  if (helper.build == "paid") ads_library::instance().disable_ads();
  audio_library::instance().preload();
  for (const char* name : shared_documents) helper.preload_shared_json(name);
  preload_game_documents();
  audio_library::instance().play_audio("music");
  go_home();
}

}  // namespace game
