#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace game {

// Where a tool acts: a small rectangle at a fixed offset from the centre of its image.
struct collision_entry {
  double colrect_x_adjust = 0;
  double colrect_y_adjust = 0;
  double colrect_width = 0;
  double colrect_height = 0;
  bool colrect_visible_debug = false;
};

// The session's selections, the salon's fixed catalogue and the per-store tables. Nothing here
// is persisted: every start begins with the defaults.
class game_config : public std::enable_shared_from_this<game_config> {
 public:
  static constexpr const char* module_name = "game_config";
  static game_config& instance();

  game_config();

  // Fixed values.
  const std::string model1_name = "jessie";
  const std::string model2_name = "ashley";
  const std::string model3_name = "nicki";
  static constexpr double scene_fade_time = 180;
  const std::string default_brush_file_name = "white_brush_120.png";
  static constexpr double default_clear_brush_size = 15;
  const std::string large_brush_file_name = "white_brush_200.png";
  static constexpr double large_clear_brush_size = 30;
  // Picture names in the picture folder; the saved ones carry the image suffix of this screen.
  std::string makeup_head_file_name;
  std::string dressup_full_save;
  const std::string dressup_full_load = "dressup_full.png";

  // The five salon scenes.
  static constexpr std::array<const char*, 5> salon_scenes = {
      "scenes.home", "scenes.spa", "scenes.makeup", "scenes.dressup", "scenes.show"};

  // Session state: layout keys of what the model wears, or nothing.
  using selection = std::optional<std::string>;
  bool is_music_enabled = true;
  std::string selected_model_name = "jessie";
  selection selected_hair_file_name = "hair_makeup_6";
  selection selected_contacts_file_name = "contacts_makeup_5";
  selection selected_face_paint_file_name;
  selection selected_eyeliner_right_file_name, selected_eyeliner_left_file_name;
  selection selected_eyeshadow_right_file_name, selected_eyeshadow_left_file_name;
  selection selected_blush_right_file_name, selected_blush_left_file_name;
  selection selected_mascara_right_file_name, selected_mascara_left_file_name;
  selection selected_lipstick_file_name;
  selection selected_necklace_file_name, selected_earrings_file_name;
  selection selected_crown_file_name;
  selection selected_tights_file_name;
  selection selected_dress_file_name = "dress_makeup_1";
  selection selected_cape_file_name, selected_gloves_file_name, selected_shoes_file_name;
  selection selected_wand_file_name;
  selection selected_creature_file_name;
  selection selected_pants_file_name;
  selection selected_top_file_name = "top_makeup_1";

  // Voice clips, as sound keys.
  const std::vector<std::string> spa_voiceovers = {"voice_awesome", "voice_stellar", "voice_cool",
                                                   "voice_spa_great"};
  const std::vector<std::string> makeup_voiceovers = {"voice_great", "voice_right_on", "voice_rad",
                                                      "voice_nice"};
  const std::vector<std::string> makeup_voiceovers_table = {"voice_nice_color", "voice_fantastic",
                                                            "voice_makeup_rad"};
  const std::vector<std::string> dressup_other_voiceovers = {"voice_ravella",  "voice_cool",
                                                             "voice_right_on", "voice_stellar",
                                                             "voice_rad",      "voice_amazing"};

  // Per store ("apple", "amazon", "google", "none"): the game's key at the maker's servers and
  // the advert settings.
  nlohmann::json ad_config;
  // Per store and flavour ("google_free", ..., "none_paid"): store links and rating ids.
  nlohmann::json appstore_config;

  // Collision rectangles of the spa and makeup tools, by entry name.
  const std::map<std::string, collision_entry> makeup_config = {
      {"cleanser", {0, 0, 25, 25}},
      {"exfoliator", {0, -20, 20, 20}},
      {"gel", {0, -20, 15, 15}},
      {"hose", {-40, -20, 25, 25}},
      {"tweezers", {-60, -10, 6, 12}},
      {"mist", {0, 0, 25, 25}},
      {"powder", {0, 0, 25, 25}},
      {"eyeliner", {0, -68, 3, 3}},
      {"eyeshadow", {-20, -25, 8, 8}},
      {"blush", {0, 0, 20, 20}},
      {"mascara", {0, -60, 2, 16}},
      {"lipstick", {2, -44, 8, 8}},
      {"face_paint_brush", {0, -40, 15, 15}},
      {"makeup_remover", {0, 0, 20, 20}},
  };
  // Puts the entry's rectangle into the tool's group, hidden unless the entry shows it; nullptr
  // for an unknown entry.
  std::shared_ptr<platform::Rect> draw_collision_rect(const std::string& entry,
                                                      platform::Group& tool_group) const;

  // Resets makeup and clothes to the selected model's defaults.
  void makeup_reinit();
  // Resets the clothes only.
  void dressup_reload();
  // Removes every salon scene that is not on screen, view and module state.
  void clean_up_scenes();
  void play_random(const std::vector<std::string>& list);
  void play_random_specific(const std::string& key);

  // The makeup scene sets this to its `reset_makeup` while it is loaded.
  std::function<void()> on_reset_makeup;

  // Listener of "on_config_downloaded"; the event's fields are not read.
  void on_config_processed(const nlohmann::json& event);
  // Its steps, filled by the modules that do them.
  std::function<void()> on_download_ingame_ad;
  std::function<void()> on_download_resources;
  std::function<void()> on_update_appstore_config;
  std::function<void()> on_update_ad_providers;

  enum class system_event { suspend, resume, exit, other };
  // Installs handle_system_event as the listener of the platform's system events (once).
  void attach_system_event_handlers();
  void handle_system_event(system_event event);
  // Filled by the paintable layers and the local settings.
  std::function<void()> on_suspend_paint_layers;
  std::function<void()> on_resume_paint_layers;
  std::function<void()> on_save_local_settings;

  // The tables from the settings; a host app reads its own from the same settings.
  static nlohmann::json make_ad_config();
  static nlohmann::json make_appstore_config();

 private:
  bool system_events_attached_ = false;
};

}  // namespace game
