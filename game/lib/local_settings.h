#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace game {

// The counters behind the rate prompt, kept in "user_info.json" of the support folder: launches
// and prompts shown. Counters change in memory and reach the file at the next suspend or exit.
// Nothing here acts before `load` has run in this process, so a run that never loaded (a game
// inside a host) never overwrites the file with fresh counters. In the "ftu" flavour the file
// is never touched and no prompt may show.
class local_settings {
 public:
  static constexpr const char* module_name = "lib.local_settings";
  static local_settings& instance();

  static constexpr const char* settings_file_name = "user_info.json";
  // The file's content: {"rating": {"game_session_count", "rate_shown_count", "rate_dont_show"}}.
  nlohmann::json settings = {{"rating", nlohmann::json::object()}};

  // A missing, unreadable or malformed file starts the counters afresh.
  void load();
  // Replaces the file atomically; false when nothing was written.
  bool save() const;
  bool is_loaded() const { return loaded_; }

  void increment_session_count();
  int get_game_session_count() const;
  void increment_rate_shown_count();
  int get_rate_shown_count() const;
  void set_rate_dont_show();
  bool get_rate_dont_show() const;
  // Prints its reasoning to the console.
  bool can_show_rate_dialog();
  void reset_rating_data();

  // The remote "rating" values, with their defaults; a frequency below 1 takes the default.
  int show_rate_frequency() const;
  int show_rate_max_times() const;
  std::string get_rate_text() const;

 private:
  // Loaded, and not the "ftu" flavour.
  bool is_active() const;
  int counter(const char* key) const;
  nlohmann::json& rating() { return settings["rating"]; }
  const nlohmann::json& rating() const { return settings.at("rating"); }

  bool loaded_ = false;
};

}  // namespace game
