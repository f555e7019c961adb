#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/plugins.h"
#include "platform/timer.h"

namespace game {

// The game's only door to the ad network: banners on the salon scenes with a coloured panel
// behind them, interstitials at the breaks between scenes, one interstitial kept loaded ahead of
// need. Without the plugin, or outside the free flavour, every call does nothing.
class ads_library : public std::enable_shared_from_this<ads_library> {
 public:
  static constexpr const char* module_name = "lib.ads_library";
  static ads_library& instance();

  // Looks the plugin up once.
  ads_library();
  ~ads_library();

  using optional_text = std::optional<std::string>;

  bool ads_enabled = true;
  std::vector<std::string> interstitial_providers = {"admob"};
  // Counted from 1, as the game's documents count.
  int current_provider_index = 1;
  std::string banner_provider = "admob";
  bool interstitial_requested = false;
  int num_interstitials_shown = 1;
  optional_text last_banner_type, last_banner_position_horiz, last_banner_position_vert;
  bool admob_initialized = false;
  // The one listener told of every ad event; the top menu sets it.
  std::function<void(const nlohmann::json& event)> on_admob_event;
  std::string ios_music_key_name = "music";
  bool ios_was_audio_playing = false;
  static constexpr double banner_padding = 10;
  std::string banner_bg_color = "55AAFFCE";
  std::string bg_title_default = "Lumora Games LLC";
  // The panel while shown; the stage owns it.
  std::weak_ptr<platform::Group> bg_group;
  // Kept from the first init_ads or init_ads_delayed.
  nlohmann::json ad_config;

  void enable_ads() { ads_enabled = true; }
  void disable_ads() { ads_enabled = false; }
  void init_ads(const nlohmann::json& config);
  void init_ads_delayed(double delay_ms, const nlohmann::json& config);
  // Restarts the rotation and takes the providers the remote configuration names.
  void set_dynamic_config_providers();
  // A downloaded content rating is taken for the next initialisation only where it is at most
  // as permissive as the built-in one.
  void update_admob_settings();

  // A present switch says no when it reads "OFF" in any case, blanks around it ignored; an
  // absent one leaves it to `show_by_default`.
  bool can_show_interstitial(const std::string& key, bool show_by_default = true) const;
  // True when an interstitial was shown; a new one is asked for in any case.
  bool show_interstitial(const std::string& key, bool show_by_default = true);
  // "none" for an empty rotation.
  std::string get_next_interstitial_provider();

  // Shows the banner when its switch (default "on") is exactly "on".
  void show_banner_key(const std::string& key, const std::string& banner_type,
                       const std::string& horizontal, const std::string& vertical);
  // What is given is remembered, what is missing comes from memory: no arguments bring the last
  // banner back.
  void show_banner(optional_text banner_type = std::nullopt,
                   optional_text horizontal = std::nullopt, optional_text vertical = std::nullopt);
  // Hides the banner and its panel; `forget` also forgets the remembered banner.
  void hide_ads(bool forget = false);
  // A banner has been asked for and not hidden since.
  bool is_banner_requested() const { return banner_requested_; }

  // The entry of the remote configuration's "ads", or null.
  nlohmann::json get_dynamic_config_value(const std::string& key) const;
  nlohmann::json get_config_value(const std::string& key, nlohmann::json fallback) const;

  void admob_init();
  void admob_show_banner(const std::string& banner_type, const std::string& horizontal,
                         const std::string& vertical);
  bool admob_show_interstital();
  bool admob_is_interstital_loaded() const;
  // Held back while a load is pending; an "error" event frees it.
  void admob_load_interstital();
  void admob_hide_banner();

  // Sizes: the plugin's answers, 0 without it.
  double admob_get_banner_height() const;
  double amodb_get_banner_percent_of_total() const;
  double get_banner_width() const;
  double get_banner_height() const;
  // Plugin units (pixels on Android, points on iOS) to content units; 0 elsewhere.
  double to_content_unit(double size) const;
  // The height of the banner's panel: the banner with its padding above and below.
  double get_menu_banner_distance() const;
  // Where a loaded top banner's panel ends, its padding below the banner included: what lies
  // above is hidden. The banner starts at the safe area's top, below a notch, as its panel does;
  // on screens without insets that is the content's top.
  double get_top_banner_bottom() const;
  double get_display_density() const;
  std::string get_device_type() const;
  void set_iphonex_banner_padding();

  void display_banner_background();
  void hide_banner_background();
  // Picture taking hides the panel while it captures the screen.
  void set_banner_background_visible();
  void set_banner_background_invisible();

  void admob_listener(const nlohmann::json& event);

 private:
  std::shared_ptr<platform::AdNetworkPlugin> plugin() const { return plugin_.lock(); }
  // The current store's entry of ad_config, or nullptr.
  const nlohmann::json* store_entry() const;
  // The store's ad unit id under `key`, trimmed; nothing (and `error` logged) when empty.
  std::optional<std::string> ad_unit_id(const char* key, const char* error) const;
  static bool is_free_build();

  std::weak_ptr<platform::AdNetworkPlugin> plugin_;
  // A banner has been asked for and not hidden since: only then may a "loaded" event draw the
  // panel, which would otherwise cover a scene without a banner.
  bool banner_requested_ = false;
  platform::TimerHandle delayed_init_;
};

}  // namespace game
