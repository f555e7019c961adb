#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/plugins.h"

namespace game {

// Named events and screen names for the analytics plugin, and the game's one way of logging an
// error: every logged error also goes to the error reporter. Nothing waits for either.
class analytics_library {
 public:
  static constexpr const char* module_name = "lib.analytics_library";
  static analytics_library& instance();

  // Looks the plugin up once.
  analytics_library();

  bool is_plugin_present() const { return !plugin_.expired(); }
  // The plugin is present, the flavour is not "ftu", and the build is "free" or a container.
  bool is_analytics_enabled() const;
  // Initialises the error reporter always, the plugin when analytics is enabled.
  void init(const nlohmann::json& ad_config);
  void set_persistent_property(const std::string& name, const std::string& value);
  // `parameters`: an object whose entries join `category` (and `game_name` in a container);
  // any other value travels alone as `event_value`; null for none.
  void log_event(const std::string& category, const std::string& action,
                 const nlohmann::json& parameters = nullptr);
  void log_event_params(const std::string& event_name, const nlohmann::json& parameters);
  // Reported unless the plugin is absent or the flavour is "ftu".
  void log_error(const std::string& category, const std::string& error_name,
                 const nlohmann::json& parameters = nullptr);
  // An error named the category, "_" and the normalised text.
  void log_variable_error(const std::string& category, std::optional<std::string_view> text,
                          const nlohmann::json& parameters = nullptr);
  void set_screen(const std::string& screen_name);

  // Lower case, punctuation and control characters dropped, blanks as "_", at most 100
  // characters; "global_error_handler_[MISSING]" for no text.
  static std::string get_error_name(std::optional<std::string_view> text);
  // "[TAG] name: key=value,..."
  static void print_console(const std::string& tag, const std::string& name,
                            const nlohmann::json& parameters);

 private:
  std::shared_ptr<platform::AnalyticsPlugin> plugin() const { return plugin_.lock(); }

  std::weak_ptr<platform::AnalyticsPlugin> plugin_;
};

}  // namespace game
