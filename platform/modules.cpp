#include "platform/modules.h"

#include <algorithm>

#include "platform/log.h"

namespace platform {

namespace {

// "*" any run, "?" any one character; backtracks only to the latest "*", which is enough.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p, ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_t = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++star_t;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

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
  if (factory == factories_.end()) fatal("Module not registered: " + name);
  if (factory->second.type != type) fatal("Module asked for with another type: " + name);
  if (auto it = loaded_.find(name); it != loaded_.end()) return it->second.instance;
  if (being_made_.contains(name)) fatal("Module needs itself while being made: " + name);
  being_made_.insert(name);
  // The factory may ask for other modules, which may register or load more: no iterator survives.
  auto make = factory->second.make;
  std::shared_ptr<void> made = make();
  being_made_.erase(name);
  if (!made) fatal("Module factory made nothing: " + name);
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

std::vector<std::string> ModuleRegistry::unload_matching(std::string_view pattern) {
  std::vector<std::pair<std::uint64_t, std::string>> matches;
  for (const auto& [name, loaded] : loaded_) {
    if (glob_match(pattern, name)) matches.emplace_back(loaded.order, name);
  }
  std::sort(matches.rbegin(), matches.rend());
  std::vector<std::string> unloaded;
  for (auto& [order, name] : matches) {
    if (unload(name)) unloaded.push_back(std::move(name));
  }
  return unloaded;
}

}  // namespace platform
