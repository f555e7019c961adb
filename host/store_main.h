#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace host {

// The host app's start: it runs as a container build with the host's own screens, brings up the
// shared services a game inside it relies on (analytics and error reports, the remote
// configuration, the e-mail relay, adverts, the local settings), fetches the asset catalogue and
// shows its store.
class store_main : public std::enable_shared_from_this<store_main> {
 public:
  static constexpr const char* module_name = "store_main";
  static store_main& instance();

  static constexpr const char* document = "store";
  static constexpr const char* first_scene = "scenes_store.menu";
  static constexpr double scene_fade_time = 180;

  // The host's identity at the maker's servers, from the settings a game reads its own from;
  // the store configuration under the plain store keys, as a host app's table carries them.
  nlohmann::json ad_config;
  nlohmann::json appstore_config;

  store_main();

  // `development`: every endpoint on the development server, with test adverts, before any
  // shared module starts.
  void initialize(bool development);
  // The catalogue once it is here (or the copy of an earlier run); installed games then fetch
  // what they lack.
  void on_asset_catalog_downloaded(const nlohmann::json& event);

 private:
  void attach_system_event_handlers();
};

}  // namespace host
