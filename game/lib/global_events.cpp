/*
 * Keeps a list of listeners per event name and calls the matching list when that name is
 * dispatched. Registering hands back an id, and removal needs both that id and the same name. A
 * dispatch builds one record and passes it by reference to the listeners, so they share it without
 * a copy.
 */
#include "game/lib/global_events.h"

#include "platform/modules.h"

namespace game {

std::size_t global_events::listener_count() const {
  std::size_t count = 0;
  for (const auto& [name, listeners] : listeners_) count += listeners.size();
  return count;
}

global_events& global_events::instance() {
  return platform::module_instance<global_events>(module_name);
}

global_events::listener_id global_events::register_event(const std::string& name,
                                                         platform::Owner owner, listener fn) {
  // One counter serves all names, so an id is not reused under another name.
  const listener_id id = next_id_++;
  listeners_[name].add(id, std::move(owner), std::move(fn));
  return id;
}

bool global_events::remove_event(const std::string& name, listener_id id) {
  // A name's list stays once made: a dispatch under way may be walking it.
  auto found = listeners_.find(name);
  return found != listeners_.end() && found->second.remove(id);
}

void global_events::dispatch_event(const std::string& name, const nlohmann::json& payload) {
  auto found = listeners_.find(name);
  if (found == listeners_.end()) return;
  nlohmann::json event = {{"name", name}};
  // A payload that is not an object adds no fields; the listeners then get the name alone.
  if (payload.is_object())
    for (const auto& [key, value] : payload.items()) event[key] = value;
  found->second.deliver(false, [&event](const listener& fn) {
    fn(event);
    return false;
  });
}

}  // namespace game
