// A remote configuration document as the configuration server's answer brings it: processed as
// the game processes a download (cached, announced, its advert and resources queued) and read
// by every reader of its sections.
#include "fuzz/fuzz_app.h"
#include "fuzz/fuzz_target.h"
#include "game/game_config.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/global_events.h"
#include "game/lib/net_library.h"

namespace {

// The configuration request goes to a closed port on loopback; the fuzzer feeds the answers.
constexpr const char* settings_document = R"({
  "server": {"origin": "http://127.0.0.1:9"},
  "beluga_cdn": {"origin": "http://127.0.0.1:9", "secret": "fuzz-secret"},
  "ad_config": {"google": {"game_key": "00000000-0000-4000-8000-000000000001"}}
})";

game::dynamic_config& started_config() {
  static game::dynamic_config& config = [&]() -> game::dynamic_config& {
    salon_fuzz::fuzz_app(settings_document);
    game::game_config& session = game::game_config::instance();
    game::dynamic_config& made = game::dynamic_config::instance();
    made.init(session.ad_config);
    // As the game's start-up registers it.
    game::global_events::instance().register_event(
        "on_config_downloaded", session.weak_from_this(),
        [&session](const nlohmann::json& event) { session.on_config_processed(event); });
    return made;
  }();
  return config;
}

}  // namespace

SALON_FUZZ_TARGET(remote_config) {
  game::dynamic_config& config = started_config();
  config.process_config(input);
  salon_fuzz::require(config.config.is_object(), "the configuration is an object");

  for (const char* key : {"resources", "rating", "ads", "platform", "ingame_ad", "use_cdn"})
    config.get_value(key, nullptr);
  for (const char* key : {"show_rate_frequency", "show_max_times", "rate_message", "enable_popup"})
    config.get_rating_value(key, nullptr);
  for (const char* key : {"content_rating", "banner_bg_title", "banner_bg_color"})
    config.get_admob_value(key, nullptr);
  for (const char* key : {"app_url", "company_identifier"}) config.get_platform_value(key, nullptr);
  for (const char* key : {"ad_image_url", "scene_name", "link_url"})
    config.get_ingame_ad_value(key, nullptr);
  for (const char* point : {"home", "spa", "makeup", "dressup", "show"}) {
    config.is_interstitial_allowed(point);
    config.is_banner_shown(point);
  }
  config.get_ingame_ad_filename();

  // The queue is drained by frames that never come here. What an input leaves behind goes with
  // it (a frame lets go of the cancelled processor), so the fuzzer's leak check after each input
  // sees only what was really lost.
  game::net_library& net = game::net_library::instance();
  net.cleanup();
  net.init(game::dynamic_config::max_simultaneous_downloads);
  config.config = nullptr;
  salon_fuzz::fuzz_app().app->step();
}
