#include "platform/plugins.h"

#include "platform/log.h"
#include "platform/settings.h"

namespace platform {

namespace {

std::map<std::string, PluginFactory>& carried() {
  static std::map<std::string, PluginFactory> factories;
  return factories;
}

}  // namespace

void register_plugin(std::string name, PluginFactory factory) {
  carried().insert_or_assign(std::move(name), std::move(factory));
}

PluginHost::PluginHost(App& app) : app_(app) {}

PluginHost::~PluginHost() = default;

bool PluginHost::is_present(const std::string& name) const {
  return carried().contains(name) && settings().get_bool("plugins." + name, false);
}

std::shared_ptr<Plugin> PluginHost::find(const std::string& name) {
  if (auto it = made_.find(name); it != made_.end()) return it->second;
  if (!is_present(name)) return nullptr;
  std::shared_ptr<Plugin> plugin = carried().at(name)(app_);
  if (!plugin) {
    console("The plugin \"" + name + "\" could not start");
    return nullptr;
  }
  made_.emplace(name, plugin);
  return plugin;
}

bool is_plugin_present(const std::string& name) {
  return App::current().service<PluginHost>().is_present(name);
}

}  // namespace platform
