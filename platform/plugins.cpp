/*
 * Looks plugins up by name and makes each on first demand. find() tries the ones already made,
 * then the presence check, then the factory, whose result it keeps.
 */
#include "platform/plugins.h"

#include "platform/log.h"
#include "platform/settings.h"

namespace platform {

PluginHost::PluginHost(App& app) : app_(app) {}

PluginHost::~PluginHost() = default;

void PluginHost::register_plugin(std::string name, PluginFactory factory) {
  carried_.insert_or_assign(std::move(name), std::move(factory));
}

bool PluginHost::is_present(const std::string& name) const {
  return carried_.contains(name) && app_.settings().get_bool("plugins." + name, false);
}

std::shared_ptr<Plugin> PluginHost::find(const std::string& name) {
  // Comes before is_present(), so a plugin once made is still returned after its setting turns
  // false or its factory is replaced.
  if (auto it = made_.find(name); it != made_.end()) return it->second;
  if (!is_present(name)) return nullptr;
  // A copy: the factory may register plugins itself.
  const PluginFactory make = carried_.at(name);
  std::shared_ptr<Plugin> plugin = make(app_);
  // Nothing is stored on failure, so the next find() runs the factory again.
  if (!plugin) {
    console("The plugin \"" + name + "\" could not start");
    return nullptr;
  }
  made_.emplace(name, plugin);
  return plugin;
}

void register_plugin(std::string name, PluginFactory factory) {
  App::current().service<PluginHost>().register_plugin(std::move(name), std::move(factory));
}

bool is_plugin_present(const std::string& name) {
  return App::current().service<PluginHost>().is_present(name);
}

}  // namespace platform
