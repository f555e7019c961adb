/*
 * Counts sessions and rate prompts, and decides from the counts and the remote limits whether a
 * prompt may show. load has to run first: until then, and in the "ftu" build, counters read 0,
 * increments do nothing and save returns false. Changes are made to the settings in memory, and
 * save writes them out.
 */
#include "game/lib/local_settings.h"

#include <cmath>

#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "platform/log.h"
#include "platform/modules.h"

namespace game {

namespace {

bool is_ftu() {
  return helper_library::instance().build == "ftu";
}

// A whole number of the remote "rating" object, or the default when it is missing or no number.
int rating_number(const char* key, int fallback) {
  const nlohmann::json value = dynamic_config::instance().get_rating_value(key, fallback);
  if (!value.is_number()) return fallback;
  const double number = value.get<double>();
  // The range is checked before the cast, because converting a double that does not fit an int is
  // undefined. After that 2.7 gives 2 and -0.5 gives -1.
  if (!std::isfinite(number) || std::abs(number) > 1e9) return fallback;
  return static_cast<int>(std::floor(number));
}

}  // namespace

local_settings& local_settings::instance() {
  return platform::module_instance<local_settings>(module_name);
}

void local_settings::load() {
  // Returning before loaded_ is set leaves the object inactive.
  if (is_ftu()) return;
  std::optional<nlohmann::json> file =
      helper_library::load_file(platform::Folder::support, settings_file_name, false);
  // The "rating" object must exist after loading, since the const rating() uses at(), which throws
  // on a missing key.
  if (file && file->is_object() && file->contains("rating") && (*file)["rating"].is_object())
    settings = std::move(*file);
  else
    settings = {{"rating", nlohmann::json::object()}};
  loaded_ = true;
}

bool local_settings::save() const {
  if (!is_active()) return false;
  return helper_library::save_file(platform::Folder::support, settings_file_name, settings, false);
}

bool local_settings::is_active() const {
  return loaded_ && !is_ftu();
}

// A value of another type, such as "3" as text or 3.5, reads as 0, so the next increment starts
// that counter again at 1.
int local_settings::counter(const char* key) const {
  if (!is_active()) return 0;
  const auto it = rating().find(key);
  return it != rating().end() && it->is_number_integer() ? it->get<int>() : 0;
}

void local_settings::increment_session_count() {
  if (is_active()) rating()["game_session_count"] = get_game_session_count() + 1;
}

int local_settings::get_game_session_count() const {
  return counter("game_session_count");
}

void local_settings::increment_rate_shown_count() {
  if (is_active()) rating()["rate_shown_count"] = get_rate_shown_count() + 1;
}

int local_settings::get_rate_shown_count() const {
  return counter("rate_shown_count");
}

void local_settings::set_rate_dont_show() {
  // Only once the prompts shown have passed the maximum: with a steady maximum the schedule
  // alone ends the prompts, and a maximum raised remotely brings them back.
  if (is_active() && show_rate_max_times() < get_rate_shown_count())
    rating()["rate_dont_show"] = true;
}

bool local_settings::get_rate_dont_show() const {
  if (!is_active()) return false;
  const auto it = rating().find("rate_dont_show");
  return it != rating().end() && it->is_boolean() && it->get<bool>();
}

// One more prompt falls due each time `frequency` sessions have passed. With 12 sessions and a
// frequency of 5, due is 2, so a shown count of 0, 1 or 2 lets the dialog show; a count of 3 waits
// for session 15, when due becomes 3.
bool local_settings::can_show_rate_dialog() {
  if (!is_active() || get_rate_dont_show()) return false;
  const int sessions = get_game_session_count();
  const int frequency = show_rate_frequency();
  const int due = sessions / frequency;
  const int shown = get_rate_shown_count();
  const int max_times = show_rate_max_times();
  bool show = shown <= due || shown == 0;
  // With a maximum of 3, a shown count of 3 stops the prompt for now, and a count of 4 also sets
  // the lasting flag. This call can therefore change the settings.
  if (max_times <= shown) {
    show = false;
    set_rate_dont_show();
  }
  const std::string rule(44, '#');
  platform::console(rule);
  platform::console("rate_dont_show: " + std::string(get_rate_dont_show() ? "true" : "false"));
  platform::console("num_sessions: " + std::to_string(sessions));
  platform::console("rate_show_frequency: " + std::to_string(frequency));
  platform::console("rate_supposed_tobe_shown_count: " + std::to_string(due));
  platform::console("rate_shown_count: " + std::to_string(shown));
  platform::console("show_rate_max_times: " + std::to_string(max_times));
  platform::console("show_dialog: " + std::string(show ? "true" : "false"));
  platform::console(rule);
  return show;
}

// Only "rating" is replaced; other fields that load took from the file stay in the settings.
void local_settings::reset_rating_data() {
  settings["rating"] = {
      {"game_session_count", 0}, {"rate_shown_count", 0}, {"rate_dont_show", false}};
}

int local_settings::show_rate_frequency() const {
  const int frequency =
      rating_number("show_rate_frequency", dynamic_config::default_show_rate_frequency);
  // A zero or negative frequency would divide by nothing or count backwards.
  return frequency >= 1 ? frequency : dynamic_config::default_show_rate_frequency;
}

// Unlike the frequency, this has no lower bound: a maximum of 0 stops even the first prompt.
int local_settings::show_rate_max_times() const {
  return rating_number("show_max_times", dynamic_config::default_show_max_times);
}

// A remote message that is not a string gives way to the default text.
std::string local_settings::get_rate_text() const {
  const nlohmann::json text = dynamic_config::instance().get_rating_value(
      "rate_message", dynamic_config::default_rate_message);
  return text.is_string() ? text.get<std::string>() : dynamic_config::default_rate_message;
}

}  // namespace game
