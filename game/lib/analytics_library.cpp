/*
 * Sends events, screen names and properties to the analytics plugin, and errors to the error
 * reporter. Events pass a check of plugin and build at each entry, while errors pass a looser one,
 * so they are also reported from builds that send no events. Event and error records start from a
 * category, and the caller's parameters are laid over it. init comes first, as it sets up both the
 * reporter and the plugin.
 */
#include "game/lib/analytics_library.h"

#include <cctype>

#include "game/lib/error_reporter.h"
#include "game/lib/helper_library.h"
#include "platform/log.h"
#include "platform/modules.h"

namespace game {

analytics_library& analytics_library::instance() {
  return platform::module_instance<analytics_library>(module_name);
}

analytics_library::analytics_library()
    : plugin_(platform::find_plugin<platform::AnalyticsPlugin>(platform::analytics_plugin_name)) {}

// The build "ftu" is refused even inside a container. Any other build passes in a container, but
// on its own only "free" does.
bool analytics_library::is_analytics_enabled() const {
  const auto& helper = helper_library::instance();
  return is_plugin_present() && helper.build != "ftu" &&
         (helper.is_container_build || helper.build == "free");
}

void analytics_library::init(const nlohmann::json& ad_config) {
  // Comes before the check because log_error also reports from builds where analytics is off.
  error_reporter::instance().init(ad_config);
  if (!is_analytics_enabled()) return;
  // The children's sections of the stores allow nothing that names the child.
  plugin()->init({.device_id = !helper_library::instance().kids_category});
  platform::console("***Enabling Firebase Analytics***");
}

void analytics_library::set_persistent_property(const std::string& name, const std::string& value) {
  if (is_analytics_enabled()) plugin()->set_persistent_property(name, value);
}

// Object parameters are merged last, so their own "category" or "game_name" wins. Anything else
// goes under "event_value": 5 gives {"category": ..., "event_value": 5}, and null becomes an empty
// string.
void analytics_library::log_event(const std::string& category, const std::string& action,
                                  const nlohmann::json& parameters) {
  if (!is_analytics_enabled()) return;
  nlohmann::json event = {{"category", category}};
  if (parameters.is_object()) {
    const auto& helper = helper_library::instance();
    if (helper.is_container_build && helper.current_container_game_key)
      event["game_name"] = *helper.current_container_game_key;
    event.update(parameters);
  } else {
    event["event_value"] = parameters.is_null() ? nlohmann::json("") : parameters;
  }
  log_event_params(action, event);
}

void analytics_library::log_event_params(const std::string& event_name,
                                         const nlohmann::json& parameters) {
  if (!is_analytics_enabled()) return;
  plugin()->log_event(event_name, parameters);
  print_console("EVENT", event_name, parameters);
}

// Parameters that are not an object are dropped here, unlike in log_event.
void analytics_library::log_error(const std::string& category, const std::string& error_name,
                                  const nlohmann::json& parameters) {
  if (!is_plugin_present() || helper_library::instance().build == "ftu") return;
  nlohmann::json record = {{"category", category}};
  if (parameters.is_object()) record.update(parameters);
  error_reporter::instance().send_error_event(error_name, record);
  print_console("ERROR", error_name, record);
}

// The limit of 100 in get_error_name covers the text alone; the category and the underscore come
// on top of it.
void analytics_library::log_variable_error(const std::string& category,
                                           std::optional<std::string_view> text,
                                           const nlohmann::json& parameters) {
  log_error(category, category + "_" + get_error_name(text), parameters);
}

void analytics_library::set_screen(const std::string& screen_name) {
  if (is_analytics_enabled()) plugin()->set_screen_name(screen_name);
}

// Turns free text into an event name: "Main.cpp:12: Bad value?:0:" becomes "maincpp12_bad_value".
// An empty text gives an empty name, while a missing one gives the fixed name, brackets included.
std::string analytics_library::get_error_name(std::optional<std::string_view> text) {
  if (!text) return "global_error_handler_[MISSING]";
  std::string cleaned(*text);
  for (std::size_t at; (at = cleaned.find("?:0:")) != std::string::npos;) cleaned.erase(at, 4);
  cleaned = helper_library::trim_string(cleaned);
  std::string name;
  for (char c : cleaned) {
    // The character tests need a value that is not negative, which a plain char from 0x80 up may
    // be. Underscores already in the text count as punctuation and tabs as control characters, so
    // both vanish; only spaces turn into underscores.
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 are parts of non-ASCII characters and stay.
    if (byte < 0x80 && (std::ispunct(byte) || std::iscntrl(byte))) continue;
    name += c == ' ' ? '_' : static_cast<char>(std::tolower(byte));
  }
  return helper_library::get_limited_string(name, 100);
}

void analytics_library::print_console(const std::string& tag, const std::string& name,
                                      const nlohmann::json& parameters) {
  platform::console("[" + tag + "] " + name + ": " +
                    helper_library::get_concatenated_table(parameters));
}

}  // namespace game
