/*
 * Builds the per-store tables from the settings, resets what the model wears, and passes
 * configuration and system events on to callbacks that other modules fill in. Both tables are made
 * once, in the constructor, from static functions that return fresh JSON and can be called without
 * an instance. Each callback is tested before it is called, so a step whose module has not set it
 * is skipped. Platform events reach handle_system_event only once attach_system_event_handlers has
 * run.
 */
#include "game/game_config.h"

#include "game/lib/audio_library.h"
#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/native.h"
#include "platform/settings.h"

namespace game {

namespace {

// The hair and contacts makeup_reinit puts on a model; `model` is compared with
// selected_model_name as text.
struct model_look {
  const char* model;
  const char* hair;
  const char* contacts;
};
constexpr model_look model_looks[] = {
    {"jessie", "hair_makeup_31", "contacts_makeup_12"},
    {"ashley", "hair_makeup_40", "contacts_makeup_10"},
    {"nicki", "hair_makeup_10", "contacts_makeup_1"},
};

}  // namespace

game_config& game_config::instance() {
  return platform::module_instance<game_config>(module_name);
}

// The image suffix is read from the current App once, here, so the App must exist before the first
// call of instance() and a later change of suffix would not reach these names.
game_config::game_config()
    : makeup_head_file_name("makeup_head" + platform::App::current().image_suffix() + ".png"),
      dressup_full_save("dressup_full" + platform::App::current().image_suffix() + ".png"),
      ad_config(make_ad_config()),
      appstore_config(make_appstore_config()) {}

nlohmann::json game_config::make_ad_config() {
  const platform::Settings& settings = platform::settings();
  nlohmann::json table = nlohmann::json::object();
  // The loop variable is a std::string, not a character pointer, so that "==" compares text and
  // "+" joins it below.
  for (const std::string store : {"apple", "amazon", "google", "none"}) {
    const std::string base = "ad_config." + store + ".";
    // Only the "none" store gets a placeholder unit id. For the others a missing setting leaves an
    // empty id, which ads_library::ad_unit_id reports as an error instead of asking for an advert.
    const std::string unit_fallback = store == "none" ? "this-is-a-simulator" : "";
    nlohmann::json entry = {
        {"game_key", settings.get_string(base + "game_key")},
        {"interstitial_providers", nlohmann::json::array({"admob"})},
        {"banner_provider", "admob"},
        {"admob_test_mode", false},
        {"admob_debug_log", false},
        {"admob_inrestital_adunitid",
         settings.get_string(base + "admob_inrestital_adunitid", unit_fallback)},
        {"admob_banner_adunitid",
         settings.get_string(base + "admob_banner_adunitid", unit_fallback)},
    };
    // The entries of "apple" and "none" have no content_rating; a reader must bring its own
    // default, as ads_library does.
    if (store == "amazon" || store == "google") {
      entry["content_rating"] = store == "amazon" ? "OFF" : "L2";
      entry["google_designed_for_families"] = false;
      entry["admob_app_id"] = settings.get_string(base + "admob_app_id");
    }
    table[store] = std::move(entry);
  }
  return table;
}

nlohmann::json game_config::make_appstore_config() {
  const platform::Settings& settings = platform::settings();
  const std::string product = settings.get_string("product.name");
  const std::string package_name = helper_library::instance().android_package_name;
  nlohmann::json table = nlohmann::json::object();
  for (const std::string key : {"apple_free", "apple_paid", "amazon_free", "amazon_paid",
                                "google_free", "google_paid", "nook_paid", "none_paid"}) {
    // For "google_free" the link is read from the setting "appstore_config.google_free.app_url".
    const std::string base = "appstore_config." + key + ".";
    nlohmann::json entry = {
        {"app_url", settings.get_string(base + "app_url")},
        {"external_controls", nlohmann::json::object()},
        {"company_identifier", settings.get_string(base + "company_identifier")},
        {"subject", product},
        {"body", "I found " + product + ", a beauty salon game. You can download it here."},
        {"enable_rate", true},
        {"enable_facebook", false},
        {"enable_email", key != "none_paid"},
    };
    if (key.starts_with("apple_")) entry["rate_appid"] = settings.get_string(base + "rate_appid");
    // On Google the Android package name is the rating id; the setting counts only when the
    // package name is empty. The Amazon, Nook and "none" entries carry no rate_appid at all.
    if (key.starts_with("google_"))
      entry["rate_appid"] =
          package_name.empty() ? settings.get_string(base + "rate_appid") : package_name;
    if (key == "nook_paid") entry["nook_EAN"] = settings.get_string(base + "nook_EAN");
    table[key] = std::move(entry);
  }
  return table;
}

// The rectangle is placed in the group's own coordinates, so it moves with the tool: "eyeliner"
// gives a 3 by 3 rectangle at x 0, y -68. The group and the caller both receive the same object.
std::shared_ptr<platform::Rect> game_config::draw_collision_rect(
    const std::string& entry, platform::Group& tool_group) const {
  auto found = makeup_config.find(entry);
  if (found == makeup_config.end()) {
    platform::console("No collision rectangle for: " + entry);
    return nullptr;
  }
  const collision_entry& e = found->second;
  auto rect = std::make_shared<platform::Rect>(e.colrect_width, e.colrect_height);
  rect->x = e.colrect_x_adjust;
  rect->y = e.colrect_y_adjust;
  // The colour matters only for an entry with colrect_visible_debug set; none in makeup_config
  // sets it.
  rect->fill = {0, 1, 1, 1};
  rect->visible = e.colrect_visible_debug;
  tool_group.insert(rect);
  return rect;
}

// The order matters: the selections get their defaults first, then the saved head picture goes,
// and the callback runs last, so whoever redraws from it finds the new selections and not the old
// ones.
void game_config::makeup_reinit() {
  selected_hair_file_name.reset();
  selected_contacts_file_name.reset();
  selected_face_paint_file_name.reset();
  // A model that is not in the table keeps the empty hair and contacts set just above.
  for (const model_look& look : model_looks) {
    if (selected_model_name != look.model) continue;
    selected_hair_file_name = look.hair;
    selected_contacts_file_name = look.contacts;
  }

  for (selection* slot :
       {&selected_eyeliner_right_file_name, &selected_eyeliner_left_file_name,
        &selected_eyeshadow_right_file_name, &selected_eyeshadow_left_file_name,
        &selected_blush_right_file_name, &selected_blush_left_file_name,
        &selected_mascara_right_file_name, &selected_mascara_left_file_name,
        &selected_lipstick_file_name, &selected_necklace_file_name, &selected_earrings_file_name,
        &selected_crown_file_name, &selected_cape_file_name, &selected_gloves_file_name,
        &selected_shoes_file_name, &selected_tights_file_name, &selected_creature_file_name})
    slot->reset();
  // These are the defaults of a reset, not of a new session: the top starts a session as
  // "top_makeup_1", and the wand and trousers start it empty.
  selected_dress_file_name = "dress_makeup_1";
  selected_wand_file_name = "wand_makeup_10";
  selected_pants_file_name = "pants_makeup_9";
  selected_top_file_name = "top_makeup_5";

  platform::delete_file(helper_library::instance().SaveDirectory, makeup_head_file_name);
  if (on_reset_makeup) on_reset_makeup();
}

// Unlike makeup_reinit this leaves the dress empty, and it does not touch hair, contacts, makeup,
// necklace or earrings, the saved picture or on_reset_makeup.
void game_config::dressup_reload() {
  for (selection* slot :
       {&selected_crown_file_name, &selected_tights_file_name, &selected_dress_file_name,
        &selected_cape_file_name, &selected_gloves_file_name, &selected_shoes_file_name,
        &selected_creature_file_name})
    slot->reset();
  selected_wand_file_name = "wand_makeup_10";
  selected_pants_file_name = "pants_makeup_9";
  selected_top_file_name = "top_makeup_5";
}

void game_config::clean_up_scenes() {
  for (const std::string name : salon_scenes) helper_library::remove_scene_entirely(name);
}

void game_config::play_random(const std::vector<std::string>& list) {
  // An empty list would make the upper bound below -1. With four clips the index is drawn from 0
  // to 3.
  if (list.empty()) return;
  const int index = helper_library::instance().random_int(0, static_cast<int>(list.size()) - 1);
  play_random_specific(list[static_cast<std::size_t>(index)]);
}

void game_config::play_random_specific(const std::string& key) {
  audio_library::instance().play_audio_random(6, key, 0, true);
}

void game_config::on_config_processed(const nlohmann::json&) {
  // The steps run in the order listed, the advert providers last; ads_library::init_ads fills that
  // one with set_dynamic_config_providers.
  for (const auto* step : {&on_download_ingame_ad, &on_download_resources,
                           &on_update_appstore_config, &on_update_ad_providers})
    if (*step) (*step)();
}

// Suspend has the paint layers handled before the local settings are saved, and only on Android;
// exit saves the settings alone.
void game_config::handle_system_event(system_event event) {
  const bool android = helper_library::instance().is_android;
  switch (event) {
    case system_event::suspend:
      if (android && on_suspend_paint_layers) on_suspend_paint_layers();
      if (on_save_local_settings) on_save_local_settings();
      break;
    case system_event::resume:
      if (android && on_resume_paint_layers) on_resume_paint_layers();
      break;
    case system_event::exit:
      if (on_save_local_settings) on_save_local_settings();
      break;
    case system_event::other:
      break;
  }
}

void game_config::attach_system_event_handlers() {
  // A second listener would run each callback twice per event, for instance saving the settings
  // twice on suspend.
  if (system_events_attached_) return;
  system_events_attached_ = true;
  // The lambda holds a bare `this`, so a weak owner goes with it. The object must already be held
  // by a shared_ptr: called from the constructor, weak_from_this would be empty.
  platform::App::current().service<platform::NativeServices>().add_listener(
      weak_from_this(), [this](platform::SystemEvent event) {
        switch (event) {
          case platform::SystemEvent::suspend:
            return handle_system_event(system_event::suspend);
          case platform::SystemEvent::resume:
            return handle_system_event(system_event::resume);
          case platform::SystemEvent::exit:
            return handle_system_event(system_event::exit);
        }
      });
}

}  // namespace game
