#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/app.h"
#include "platform/owner.h"

namespace platform {

// An optional native module of the app build. Whoever keeps one beyond a call holds it weakly.
class Plugin : public std::enable_shared_from_this<Plugin> {
 public:
  virtual ~Plugin() = default;
};

using PluginFactory = std::function<std::shared_ptr<Plugin>(App&)>;

// Plugins of one app, made on first use. A plugin is present when the build carries it (its
// factory is registered) and the setting "plugins.<name>" is true, so a build or a run without
// one simply has no such feature.
class PluginHost final : public App::Service {
 public:
  explicit PluginHost(App& app);
  ~PluginHost() override;

  // A later factory of the same name replaces the earlier one.
  void register_plugin(std::string name, PluginFactory factory);

  bool is_present(const std::string& name) const;
  // nullptr when absent or not of type T.
  std::shared_ptr<Plugin> find(const std::string& name);

 private:
  App& app_;
  std::map<std::string, PluginFactory> carried_;
  std::map<std::string, std::shared_ptr<Plugin>> made_;
};

// The plugins the current app's build carries; the executable registers them once its App is made.
void register_plugin(std::string name, PluginFactory factory);

// On the current app; nullptr when absent or not of type T.
template <class T>
std::shared_ptr<T> find_plugin(const std::string& name) {
  return std::dynamic_pointer_cast<T>(App::current().service<PluginHost>().find(name));
}
bool is_plugin_present(const std::string& name);

// The names the game looks its plugins up by.
inline constexpr const char* ad_network_plugin_name = "ad_network";
inline constexpr const char* analytics_plugin_name = "analytics";
inline constexpr const char* review_plugin_name = "review";

// Events are objects with "type" ("banner" or "interstitial") and "phase" ("loaded", "error",
// "shown", "closed"); errors add "response", the network's reason. They arrive on the event
// thread, never inside the call that caused them, and only while the listener's owner is there.
using AdListener = std::function<void(const nlohmann::json& event)>;

struct AdInitOptions {
  std::string admob_app_id;
  std::string content_rating;
  bool child_directed = true;
  bool test_mode = false;
  bool debug_log = false;
  bool google_designed_for_families = false;
  // Adverts chosen without the player's history or identifiers.
  bool non_personalized_ads = false;
};

class AdNetworkPlugin : public Plugin {
 public:
  virtual void init(Owner owner, AdListener listener, const AdInitOptions& options) = 0;
  virtual void load_i(const std::string& ad_unit_id) = 0;
  virtual bool is_loaded_i() const = 0;
  virtual void show_i() = 0;
  // type "banner" or "smart_banner"; horizontal "left", "center", "right"; vertical "top",
  // "bottom".
  virtual void show_b(const std::string& ad_unit_id, const std::string& banner_type,
                      const std::string& horizontal, const std::string& vertical) = 0;
  virtual void hide_b() = 0;
  // Points kept clear above a top banner and below a bottom one.
  virtual void set_banner_padding(double top, double bottom) = 0;
  // Points on iOS, pixels on Android; nothing before a banner has loaded.
  virtual std::optional<double> get_banner_width() const = 0;
  virtual std::optional<double> get_banner_height() const = 0;
  virtual double get_display_density() const = 0;
  virtual std::string get_device_type() const = 0;
};

struct AnalyticsInitOptions {
  // Whether what is sent carries the device's identifier, as the analytics service adds it.
  bool device_id = true;
};

class AnalyticsPlugin : public Plugin {
 public:
  virtual void init(const AnalyticsInitOptions& options) = 0;
  virtual void log_event(const std::string& name, const nlohmann::json& params) = 0;
  virtual void set_screen_name(const std::string& screen_name) = 0;
  virtual void set_persistent_property(const std::string& name, const std::string& value) = 0;
};

class ReviewPlugin : public Plugin {
 public:
  // The platform decides whether its review dialog actually shows.
  virtual void review_popup() = 0;
};

}  // namespace platform
