#include "platform/modules.h"

#include <algorithm>
#include <regex>

#include "platform/log.h"

namespace platform {

ModuleRegistry::~ModuleRegistry() {
  // Newest first, so a module goes before the ones it was built on.
  while (!loaded_.empty()) {
    auto newest = std::max_element(
        loaded_.begin(), loaded_.end(),
        [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
    unload(newest->first);
  }
}

void ModuleRegistry::add_factory(std::string name, std::type_index type,
                                 std::function<std::shared_ptr<void>()> make) {
  factories_.insert_or_assign(std::move(name), Factory{type, std::move(make)});
}

std::shared_ptr<void> ModuleRegistry::instance(const std::string& name, std::type_index type) {
  auto factory = factories_.find(name);
  if (factory == factories_.end()) {
    console("Module not registered: " + name);
    return nullptr;
  }
  if (factory->second.type != type) {
    console("Module asked for with another type: " + name);
    return nullptr;
  }
  if (auto it = loaded_.find(name); it != loaded_.end()) return it->second.instance;
  if (being_made_.contains(name)) {
    console("Module needs itself while being made: " + name);
    return nullptr;
  }
  being_made_.insert(name);
  // The factory may ask for other modules, which may register or load more: no iterator survives.
  auto make = factory->second.make;
  std::shared_ptr<void> made = make();
  being_made_.erase(name);
  if (!made) {
    console("Module factory made nothing: " + name);
    return nullptr;
  }
  loaded_.insert_or_assign(name, Loaded{made, next_order_++});
  creation_log_.push_back(name);
  return made;
}

bool ModuleRegistry::unload(const std::string& name) {
  auto it = loaded_.find(name);
  if (it == loaded_.end()) return false;
  // Out of the table before it dies, so its destructor sees a consistent registry.
  std::shared_ptr<void> dying = std::move(it->second.instance);
  loaded_.erase(it);
  dying.reset();
  return true;
}

std::vector<std::string> ModuleRegistry::unload_matching(const std::string& pattern) {
  std::regex re;
  try {
    re = std::regex(pattern, std::regex::ECMAScript);
  } catch (const std::regex_error&) {
    console("Bad module name pattern: " + pattern);
    return {};
  }
  std::vector<std::pair<std::uint64_t, std::string>> matches;
  for (const auto& [name, loaded] : loaded_) {
    if (std::regex_search(name, re)) matches.emplace_back(loaded.order, name);
  }
  std::sort(matches.rbegin(), matches.rend());
  std::vector<std::string> unloaded;
  for (auto& [order, name] : matches) {
    if (unload(name)) unloaded.push_back(std::move(name));
  }
  return unloaded;
}

}  // namespace platform
