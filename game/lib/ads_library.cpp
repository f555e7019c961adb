/*
 * Shows banners and interstitials through the ad network plugin in the free build, with providers
 * and settings taken from the store's table and the downloaded configuration. init_ads comes
 * first: it keeps the table and calls admob_init, and until that has set admob_initialized,
 * requests to load or show do nothing. One interstitial is requested at a time; the plugin's
 * events, heard in admob_listener, allow the next request. A banner's type and place are
 * remembered by show_banner, its background is drawn when the "loaded" event arrives, and hide_ads
 * takes both away. Without a plugin nothing is shown and the banner measures 0.
 */
#include "game/lib/ads_library.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "game/game_config.h"
#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/lib/render_setup.h"
#include "game/shared/fonts/font.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/owner.h"
#include "platform/scene.h"

namespace game {

namespace {

constexpr const char* category = "adslib";
constexpr const char* error_category = "adslib_error";

// The ad network's maximum content ratings, strictest first; the level names L1 to L4 name the
// same steps.
constexpr std::array<std::pair<std::string_view, int>, 8> content_rating_ranks{{
    {"G", 1},
    {"L1", 1},
    {"PG", 2},
    {"L2", 2},
    {"T", 3},
    {"L3", 3},
    {"MA", 4},
    {"L4", 4},
}};

constexpr const char* lowest_content_rating = "G";

// The match is exact, upper and lower case included. A name outside the table, such as Amazon's
// "OFF", has no rank, so update_admob_settings cannot compare it and accepts it only when it
// equals the ceiling.
std::optional<int> content_rating_rank(std::string_view rating) {
  for (const auto& [name, rank] : content_rating_ranks)
    if (name == rating) return rank;
  return std::nullopt;
}

// A string is taken as it is, because dump() would put it in quotes; other values become their
// JSON text, so null reads "null".
std::string text_of(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

ads_library& ads_library::instance() {
  return platform::module_instance<ads_library>(module_name);
}

ads_library::ads_library()
    : plugin_(platform::find_plugin<platform::AdNetworkPlugin>(platform::ad_network_plugin_name)) {}

// The scene manager's top layer holds the panel, so it would stay on screen after this object is
// gone.
ads_library::~ads_library() {
  hide_banner_background();
}

bool ads_library::is_free_build() {
  return helper_library::instance().build == "free";
}

// The pointer leads into ad_config and is good only until that table is changed. It is null when
// the table is no object, or when the store is missing from it or has something other than an
// object.
const nlohmann::json* ads_library::store_entry() const {
  if (!ad_config.is_object()) return nullptr;
  const auto it = ad_config.find(helper_library::instance().store);
  return it != ad_config.end() && it->is_object() ? &*it : nullptr;
}

std::optional<std::string> ads_library::ad_unit_id(const char* key, const char* error) const {
  const nlohmann::json* entry = store_entry();
  std::string id = entry ? helper_library::get_typed_value<std::string>(*entry, key, "") : "";
  // Trimming makes an id of blanks count as missing, so it is logged and never handed to the
  // plugin.
  id = helper_library::trim_string(id);
  if (!id.empty()) return id;
  analytics_library::instance().log_error(error_category, error,
                                          {{"store", helper_library::instance().store}});
  return std::nullopt;
}

void ads_library::init_ads(const nlohmann::json& config) {
  // The first table given stays. A later call with another one changes nothing, and so keeps a
  // content rating that update_admob_settings has written into it.
  if (ad_config.is_null()) ad_config = config;
  if (!ads_enabled) return;
  if (const nlohmann::json* entry = store_entry()) {
    std::vector<std::string> providers;
    // A missing list means "admob", but a list that is present and holds no strings stays empty,
    // and then get_next_interstitial_provider answers "none".
    if (const auto it = entry->find("interstitial_providers");
        it != entry->end() && it->is_array()) {
      for (const auto& name : *it)
        if (name.is_string()) providers.push_back(name.get<std::string>());
    } else {
      providers = {"admob"};
    }
    interstitial_providers = std::move(providers);
    banner_provider =
        helper_library::get_typed_value<std::string>(*entry, "banner_provider", "admob");
  }
  // game_config::on_config_processed calls this after a download, so new providers take effect
  // without another init_ads.
  game_config::instance().on_update_ad_providers = platform::owned(
      weak_from_this(), std::function<void()>([this] { set_dynamic_config_providers(); }));
  admob_init();
  analytics_library::instance().log_event(
      category, "init",
      {{"interstitial_providers", helper_library::get_concatenated_table(interstitial_providers)},
       {"banner_provider", banner_provider}});
}

void ads_library::init_ads_delayed(double delay_ms, const nlohmann::json& config) {
  // The table is stored now and the timer reads the member, because the `config` reference may no
  // longer be valid when the delay is over.
  if (ad_config.is_null()) ad_config = config;
  // A repeated call replaces the waiting timer, so only the latest delay leads to init_ads.
  delayed_init_.cancel();
  delayed_init_ = platform::timer(weak_from_this(), delay_ms,
                                  [this](const platform::TimerEvent&) { init_ads(ad_config); });
}

void ads_library::set_dynamic_config_providers() {
  // The rotation starts again at the first provider, even when the download brings no new list. A
  // value that is not an array keeps the present list; an array without strings empties it.
  current_provider_index = 1;
  const nlohmann::json providers = get_dynamic_config_value("interstitial_providers");
  if (providers.is_array()) {
    interstitial_providers.clear();
    for (const auto& name : providers)
      if (name.is_string()) interstitial_providers.push_back(name.get<std::string>());
  }
  const nlohmann::json banner = get_dynamic_config_value("banner_provider");
  if (banner.is_string()) banner_provider = banner.get<std::string>();
}

void ads_library::update_admob_settings() {
  const std::string& store = helper_library::instance().store;
  if (store != "google" && store != "apple") return;
  if (!ad_config.is_object() || !ad_config.contains(store) || !ad_config[store].is_object()) return;
  const nlohmann::json downloaded = dynamic_config::instance().get_admob_value(
      "content_rating", dynamic_config::default_content_rating);
  // The ceiling is what the game was built with, never a rating an earlier download lowered.
  const nlohmann::json* built_in_entry = nullptr;
  if (const auto& built_in = game_config::instance().ad_config;
      built_in.is_object() && built_in.contains(store))
    built_in_entry = &built_in[store];
  const std::string ceiling = built_in_entry ? helper_library::get_typed_value<std::string>(
                                                   *built_in_entry, "content_rating",
                                                   dynamic_config::default_content_rating)
                                             : dynamic_config::default_content_rating;
  // An unknown name, or a value that is not a string, leaves `wanted` empty and is refused below
  // unless it equals the ceiling.
  const std::optional<int> wanted =
      downloaded.is_string() ? content_rating_rank(downloaded.get<std::string>()) : std::nullopt;
  const std::optional<int> allowed = content_rating_rank(ceiling);
  const bool same = downloaded.is_string() && downloaded.get<std::string>() == ceiling;
  // With a ceiling of "L2", rank 2, the ratings "G" and "PG" pass and "T", rank 3, is refused. The
  // plain comparison comes first so that a ceiling without a rank still accepts itself.
  if (!same && !(wanted && allowed && *wanted <= *allowed)) {
    // A children's game never lets a download widen what its adverts may show.
    analytics_library::instance().log_error(
        error_category, "content_rating_refused",
        {{"content_rating", text_of(downloaded)}, {"built_in", ceiling}});
    return;
  }
  // Only the table changes here; admob_init reads the rating from it when it fills the plugin's
  // options.
  ad_config[store]["content_rating"] = downloaded;
}

bool ads_library::can_show_interstitial(const std::string& key, bool show_by_default) const {
  // A key that is absent and a key set to null look the same here, and both leave the choice to
  // the caller's default.
  if (get_dynamic_config_value(key).is_null()) return show_by_default;
  return dynamic_config::instance().is_interstitial_allowed(key);
}

bool ads_library::show_interstitial(const std::string& key, bool show_by_default) {
  if (!ads_enabled) return false;
  bool shown = false;
  if (can_show_interstitial(key, show_by_default)) {
    // Each permitted call uses up one turn of the rotation, whether or not an advert was ready.
    // Only "admob" can show one; another name leaves `shown` false.
    if (get_next_interstitial_provider() == "admob") shown = admob_show_interstital();
    ++num_interstitials_shown;
    analytics_library::instance().log_event(category, "show_interstitial",
                                            {{"total_number", num_interstitials_shown}});
  }
  // This also runs when showing was not permitted or nothing was ready, so that a later call may
  // find an advert loaded. It does nothing while a request is still open.
  admob_load_interstital();
  return shown;
}

std::string ads_library::get_next_interstitial_provider() {
  if (interstitial_providers.empty()) return "none";
  const int count = static_cast<int>(interstitial_providers.size());
  // A shorter list from the remote configuration may leave the index beyond its end.
  if (current_provider_index < 1 || current_provider_index > count) current_provider_index = 1;
  std::string provider =
      interstitial_providers[static_cast<std::size_t>(current_provider_index - 1)];
  // The index counts from 1. With three providers it goes 1, 2, 3 and back to 1, as 3 % 3 + 1 is
  // 1.
  current_provider_index = current_provider_index % count + 1;
  return provider;
}

void ads_library::show_banner_key(const std::string& key, const std::string& banner_type,
                                  const std::string& horizontal, const std::string& vertical) {
  // A missing key counts as "on". Any other value keeps the banner away, the JSON value true
  // included, since it is not the text "on".
  if (get_config_value(key, "on") != "on") return;
  show_banner(banner_type, horizontal, vertical);
}

void ads_library::show_banner(optional_text banner_type, optional_text horizontal,
                              optional_text vertical) {
  if (!ads_enabled) return;
  // Each argument that is given replaces the remembered one, and each that is left out takes it.
  // After a banner at "center" and "top", a call that names only "bottom" keeps the type and
  // "center".
  for (auto [given, remembered] : {std::pair{&banner_type, &last_banner_type},
                                   std::pair{&horizontal, &last_banner_position_horiz},
                                   std::pair{&vertical, &last_banner_position_vert}}) {
    if (*given)
      *remembered = *given;
    else
      *given = *remembered;
  }
  // A part neither given now nor remembered from before leaves nothing to show.
  if (!banner_type || !horizontal || !vertical) return;
  admob_show_banner(*banner_type, *horizontal, *vertical);
}

void ads_library::hide_ads(bool forget) {
  if (!ads_enabled) return;
  // Cleared first, so a "loaded" event that comes after the banner was hidden does not draw a
  // background for it.
  banner_requested_ = false;
  admob_hide_banner();
  hide_banner_background();
  // Without `forget`, show_banner with no arguments brings the same banner back.
  if (!forget) return;
  last_banner_type.reset();
  last_banner_position_horiz.reset();
  last_banner_position_vert.reset();
}

nlohmann::json ads_library::get_dynamic_config_value(const std::string& key) const {
  const nlohmann::json ads = dynamic_config::instance().get_value("ads", nullptr);
  if (!ads.is_object()) return nullptr;
  const auto it = ads.find(key);
  return it == ads.end() ? nlohmann::json() : *it;
}

nlohmann::json ads_library::get_config_value(const std::string& key,
                                             nlohmann::json fallback) const {
  nlohmann::json value = get_dynamic_config_value(key);
  return value.is_null() ? fallback : value;
}

void ads_library::admob_init() {
  if (!is_free_build()) return;
  const helper_library& helper = helper_library::instance();
  if (helper.store.empty()) {
    platform::log(platform::Severity::warning, "The helper library store property was NIL!");
    return;
  }
  const nlohmann::json* entry = store_entry();
  if (!entry) {
    analytics_library::instance().log_error(error_category, "missing_config");
    return;
  }
  const auto ads = plugin();
  if (!ads) return;
  platform::AdInitOptions options{
      .admob_app_id = helper_library::get_typed_value<std::string>(*entry, "admob_app_id", ""),
      .content_rating = helper_library::get_typed_value<std::string>(*entry, "content_rating", ""),
      .child_directed = true,
      .test_mode = helper_library::get_typed_value<bool>(*entry, "admob_test_mode", false),
      .debug_log = helper_library::get_typed_value<bool>(*entry, "admob_debug_log", false),
      .google_designed_for_families =
          helper_library::get_typed_value<bool>(*entry, "google_designed_for_families", false)};
  // The children's sections of the stores take only the mildest adverts, chosen for no one.
  if (helper.kids_category) {
    options.content_rating = lowest_content_rating;
    options.non_personalized_ads = true;
  }
  platform::console("Using CR " + options.content_rating);
  ads->init(
      weak_from_this(), [this](const nlohmann::json& event) { admob_listener(event); }, options);
  // Set before the load, which returns at once while the flag is false.
  admob_initialized = true;
  admob_load_interstital();
}

void ads_library::admob_show_banner(const std::string& banner_type, const std::string& horizontal,
                                    const std::string& vertical) {
  if (!is_free_build() || !ads_enabled || !admob_initialized) return;
  const auto ads = plugin();
  if (!ads) return;
  const std::optional<std::string> unit = ad_unit_id("admob_banner_adunitid", "missing_banner_id");
  if (!unit) return;
  // Remembered here too, for callers that do not come through show_banner; the position is
  // remembered only there.
  last_banner_type = banner_type;
  if (render::instance().is_iphone_x) set_iphonex_banner_padding();
  // Set before the plugin is called, so that a "loaded" event sent during the call already finds
  // it and draws the background.
  banner_requested_ = true;
  ads->show_b(*unit, banner_type, horizontal, vertical);
}

bool ads_library::admob_show_interstital() {
  if (!is_free_build() || !ads_enabled || !admob_initialized) return false;
  // A true answer also means that there is a plugin, which the next line uses without a test of
  // its own.
  if (!admob_is_interstital_loaded()) return false;
  plugin()->show_i();
  analytics_library::instance().log_event(category, "showing_interstitial");
  return true;
}

bool ads_library::admob_is_interstital_loaded() const {
  const auto ads = plugin();
  return is_free_build() && ads && ads->is_loaded_i();
}

void ads_library::admob_load_interstital() {
  if (!is_free_build() || !admob_initialized || interstitial_requested) return;
  const auto ads = plugin();
  if (!ads) return;
  const std::optional<std::string> unit =
      ad_unit_id("admob_inrestital_adunitid", "missing_interstitial_id");
  if (!unit) return;
  // Set before the call: an "error" event heard while load_i runs clears the flag, and setting it
  // afterwards would block later requests.
  interstitial_requested = true;
  ads->load_i(*unit);
}

void ads_library::admob_hide_banner() {
  if (const auto ads = plugin(); ads && is_free_build()) ads->hide_b();
}

// The banner's share of the screen height: 100 of 2000 pixels gives 0.05, which
// admob_get_banner_height turns into 24 where the content is 480 high. An unknown height gives 0.
double ads_library::amodb_get_banner_percent_of_total() const {
  const auto ads = plugin();
  const std::optional<double> height = ads ? ads->get_banner_height() : std::nullopt;
  const int pixels = platform::App::current().device().pixel_height;
  return height && pixels > 0 ? *height / pixels : 0;
}

double ads_library::admob_get_banner_height() const {
  return amodb_get_banner_percent_of_total() * render::instance().content_height;
}

double ads_library::get_banner_width() const {
  const auto ads = plugin();
  if (!ads) return 0;
  const helper_library& helper = helper_library::instance();
  // On Android the banner is taken to be as wide as the screen, so the plugin is not asked.
  if (helper.is_android) return platform::App::current().device().pixel_width;
  if (!helper.is_ios) return 0;
  const std::optional<double> width = ads->get_banner_width();
  if (!width) platform::log(platform::Severity::warning, "Warning: banner width was nil");
  return width.value_or(0);
}

double ads_library::get_banner_height() const {
  const auto ads = plugin();
  if (!ads) return 0;
  const std::optional<double> height = ads->get_banner_height();
  if (!height) platform::log(platform::Severity::warning, "Warning: banner height was nil");
  return height.value_or(0);
}

// Android sizes are only divided by the scale, while iOS sizes are multiplied by the display
// density first. At scale 2 a size of 100 becomes 50 on Android and, with density 3, 150 on iOS. A
// scale of 0 or less gives 0 instead of a division by it.
double ads_library::to_content_unit(double size) const {
  const helper_library& helper = helper_library::instance();
  const double scale = render_setup::instance().get_scale_factor();
  if (scale <= 0) return 0;
  if (helper.is_android) return size / scale;
  if (helper.is_ios) return size * get_display_density() / scale;
  return 0;
}

// This is the full height of the background panel: the banner with one padding above it and one
// below.
double ads_library::get_menu_banner_distance() const {
  return to_content_unit(get_banner_height()) + 2 * banner_padding;
}

double ads_library::get_top_banner_bottom() const {
  return render::instance().bounds_main.miny + to_content_unit(get_banner_height()) +
         banner_padding;
}

double ads_library::get_display_density() const {
  const auto ads = plugin();
  return ads ? ads->get_display_density() : 0;
}

std::string ads_library::get_device_type() const {
  const auto ads = plugin();
  return ads ? ads->get_device_type() : "";
}

void ads_library::set_iphonex_banner_padding() {
  if (const auto ads = plugin()) ads->set_banner_padding(44, 34);
}

void ads_library::display_banner_background() {
  if (!is_free_build()) return;
  // A banner may report "loaded" more than once; removing the old panel keeps them from piling up.
  hide_banner_background();
  const render& layout = render::instance();
  const double width = to_content_unit(get_banner_width()) + 2 * banner_padding;
  const double height = get_menu_banner_distance();
  double left = 0, top = 0;
  // The panel is one padding wider than the banner on each side, and at an edge that padding runs
  // off the content. With a banner of 300, a padding of 5 and content 320 wide, the panel is 310
  // wide and starts at -5 on the left, 5 in the centre or 15 on the right.
  if (last_banner_position_horiz == "left") left = -banner_padding;
  if (last_banner_position_horiz == "center") left = layout.content_width / 2 - width / 2;
  if (last_banner_position_horiz == "right") left = layout.content_width - width + banner_padding;
  if (last_banner_position_vert == "top") top = -banner_padding;
  if (last_banner_position_vert == "bottom") top = layout.content_height - height + banner_padding;

  auto panel = std::make_shared<platform::Group>();
  panel->name = "banner background";
  panel->x = left;
  // `top` is counted from 0, and miny moves it to where the visible area begins.
  panel->y = top + layout.bounds_main.miny;
  auto face = std::make_shared<platform::Rect>(width, height, 5);
  // Anchored at its corner, the face fills the panel from the origin, which puts the label at half
  // the width and height in its middle.
  face->anchor_x = face->anchor_y = 0;
  face->fill =
      render::from_web_color(text_of(get_config_value("banner_bg_color", banner_bg_color)));
  panel->insert(face);
  const nlohmann::json title = get_config_value("banner_bg_title", bg_title_default);
  auto label = std::make_shared<platform::Text>(text_of(title), font::bree, 18);
  label->embossed = true;
  label->align = platform::TextAlign::center;
  label->x = width / 2;
  label->y = height / 2;
  panel->insert(label);
  // Above every scene, beneath what the platform draws over the game: the banner itself.
  platform::App::current().service<platform::SceneManager>().top_layer().insert(0, panel);
  // A weak reference: the layer owns the panel, and once it is gone lock() gives null and the
  // functions below do nothing.
  bg_group = panel;
}

void ads_library::hide_banner_background() {
  if (const auto panel = bg_group.lock()) panel->remove_self();
  bg_group.reset();
}

void ads_library::set_banner_background_visible() {
  if (const auto panel = bg_group.lock()) panel->visible = true;
}

void ads_library::set_banner_background_invisible() {
  if (const auto panel = bg_group.lock()) panel->visible = false;
}

void ads_library::admob_listener(const nlohmann::json& event) {
  const std::string kind = helper_library::get_typed_value<std::string>(event, "type", "");
  if (kind.empty()) {
    analytics_library::instance().log_error(error_category, "missing_event_or_event_type");
    return;
  }
  platform::console("----------------------------------------");
  for (const auto& [key, value] : event.items()) platform::console(key + ": " + text_of(value));
  platform::console("----------------------------------------");
  const std::string phase = helper_library::get_typed_value<std::string>(event, "phase", "");
  const bool interstitial = kind == "interstitial";
  const bool on_ios = helper_library::instance().is_ios;

  if (kind == "banner" && phase == "loaded" && banner_requested_) display_banner_background();
  // The next show_interstitial may now ask again. Nothing is requested here, so a request that
  // keeps failing does not repeat itself from this listener.
  if (phase == "error") interstitial_requested = false;
  if (interstitial && phase == "closed") {
    // Cleared before the load, which would otherwise take the old request for an open one and
    // return.
    interstitial_requested = false;
    admob_load_interstital();
  }
  if (interstitial && phase == "shown" && on_ios) {
    audio_library& audio = audio_library::instance();
    // Whether the music was playing is noted before it is paused, so that closing the advert does
    // not start music that was silent before.
    ios_was_audio_playing = audio.is_audio_playing(ios_music_key_name);
    if (ios_was_audio_playing) audio.pause_audio_admob(ios_music_key_name);
  }
  if (interstitial && phase == "closed" && on_ios && ios_was_audio_playing) {
    // Cleared before the music resumes, so a further "closed" event without a "shown" between them
    // does not resume it again.
    ios_was_audio_playing = false;
    audio_library::instance().resume_audio_admob(ios_music_key_name);
  }
  // The listener may replace itself.
  if (auto listener = on_admob_event) listener(event);
}

}  // namespace game
