#include "game/lib/global_events.h"

#include <algorithm>

#include "game/lib/helper_library.h"

namespace game {

global_events& global_events::instance() {
  return module_instance<global_events>(module_name);
}

global_events::listener_id global_events::register_event(const std::string& name, listener fn) {
  const listener_id id = next_id_++;
  listeners_[name].push_back(std::make_shared<entry>(entry{id, std::move(fn)}));
  return id;
}

bool global_events::remove_event(const std::string& name, listener_id id) {
  auto found = listeners_.find(name);
  if (found == listeners_.end()) return false;
  auto& list = found->second;
  auto it = std::find_if(list.begin(), list.end(), [id](const auto& e) { return e->id == id; });
  if (it == list.end()) return false;
  // A dispatch under way holds its own copy of the list; the flag keeps it from calling this one.
  (*it)->removed = true;
  list.erase(it);
  if (list.empty()) listeners_.erase(found);
  return true;
}

void global_events::dispatch_event(const std::string& name, const nlohmann::json& payload) {
  auto found = listeners_.find(name);
  if (found == listeners_.end()) return;
  nlohmann::json event = {{"name", name}};
  if (payload.is_object())
    for (const auto& [key, value] : payload.items()) event[key] = value;
  const std::vector<std::shared_ptr<entry>> snapshot = found->second;
  for (const auto& e : snapshot)
    if (!e->removed && e->fn) e->fn(event);
}

}  // namespace game
