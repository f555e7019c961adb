#include "host/store_main.h"

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/analytics_library.h"
#include "game/lib/asset_manager.h"
#include "game/lib/audio_library.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/emailer.h"
#include "game/lib/etag_manager.h"
#include "game/lib/global_events.h"
#include "game/lib/helper_library.h"
#include "game/lib/local_settings.h"
#include "game/lib/misc.h"
#include "game/lib/render.h"
#include "game/lib/render_setup.h"
#include "game/lib/salon_common.h"
#include "game/lib/tall_phone.h"
#include "host/lib/game_installer.h"
#include "host/scenes_store/menu.h"
#include "platform/modules.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/settings.h"

namespace host {

namespace {

// The game's tables are keyed by store and flavour; a host app's by the plain store.
nlohmann::json plain_store_keys(const nlohmann::json& table) {
  nlohmann::json plain = nlohmann::json::object();
  for (const std::string store : {"apple", "google", "amazon"})
    if (table.contains(store + "_free")) plain[store] = table[store + "_free"];
  return plain;
}

}  // namespace

store_main& store_main::instance() {
  return platform::module_instance<store_main>(module_name);
}

store_main::store_main()
    : ad_config(game::game_config::make_ad_config()),
      appstore_config(plain_store_keys(game::game_config::make_appstore_config())) {}

void store_main::initialize(bool development) {
  game::helper_library& helper = game::helper_library::instance();
  game::render_setup::instance();
  game::render::instance();
  game::tall_phone::instance();
  platform::set_script_object_key(game::layout_key_of);
  helper.set_container_build(true);
  helper.set_host_app();
  if (development) game::salon_common::instance().enable_development(ad_config);
  if (!platform::settings().get_bool("console.verbose", false))
    game::helper_library::disable_console_output();
  for (const char* name : game::salon_common::host_shared_documents)
    helper.preload_shared_json(name);
  helper.preload_json(document);
  game::audio_library::instance().preload();
  game::misc::instance().attach_unhandled_exception_handler();
  helper.handle_default_keys_press();
  game::analytics_library::instance().init(ad_config);
  game::misc::instance().send_crash_report();
  helper.init_config(appstore_config);
  game::etag_manager::instance().load();
  game::dynamic_config::instance().init(ad_config);
  // What a fresh configuration names (the other games' icons, the in-game advert) is fetched
  // whichever game has come and gone since: the host listens, not the game's session module.
  game::global_events::instance().register_event(
      "on_config_downloaded", weak_from_this(), [](const nlohmann::json&) {
        game::dynamic_config& config = game::dynamic_config::instance();
        config.queue_ingame_ad_download();
        config.download_resources();
      });
  game::emailer::instance().init(ad_config);
  // The games it starts show their adverts through the library the host brought up.
  if (helper.build == "free") {
    game::ads_library& ads = game::ads_library::instance();
    ads.ios_music_key_name = "music";
    ads.init_ads(ad_config);
  }
  game::audio_library::instance().play_audio("music");
  attach_system_event_handlers();
  game::local_settings::instance().load();
  game::local_settings::instance().increment_session_count();

  menu::register_scene();
  auto& assets = game::asset_manager::instance();
  // An earlier run's catalogue lets an installed game update and play while the network is out.
  assets.load_asset_catalog();
  game::global_events::instance().register_event(
      "on_asset_catalog_downloaded", weak_from_this(),
      [this](const nlohmann::json& event) { on_asset_catalog_downloaded(event); });
  assets.download_asset_catalog();
  platform::App::current().service<platform::SceneManager>().go_to(
      first_scene, platform::SceneEffect::fade, scene_fade_time);
}

void store_main::on_asset_catalog_downloaded(const nlohmann::json& event) {
  if (event.value("result", "") != "success") return;
  auto& assets = game::asset_manager::instance();
  assets.load_asset_catalog();
  // The card learns that its game is offered, whether or not updates are on their way.
  if (!game_installer::instance().download_updates(menu::hosted_game))
    game::global_events::instance().dispatch_event(game_installer::changed_event,
                                                   {{"game_key", menu::hosted_game}});
}

void store_main::attach_system_event_handlers() {
  // The game's own handlers come and go with the game; the host keeps the local settings.
  platform::App::current().service<platform::NativeServices>().add_listener(
      weak_from_this(), [](platform::SystemEvent event) {
        if (event != platform::SystemEvent::resume) game::local_settings::instance().save();
      });
}

}  // namespace host
