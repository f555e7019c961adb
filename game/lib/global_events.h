#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/owner.h"

namespace game {

// Named app-wide events: whoever finishes something asynchronous announces it by name, and
// whoever registered for that name hears it, while its owner is there.
class global_events {
 public:
  static constexpr const char* module_name = "lib.global_events";
  static global_events& instance();

  // The record holds `name` and every field of the payload.
  using listener = std::function<void(const nlohmann::json& event)>;
  using listener_id = std::uint64_t;

  listener_id register_event(const std::string& name, platform::Owner owner, listener fn);
  // False when no such listener is registered under the name.
  bool remove_event(const std::string& name, listener_id id);
  // Every listener registered when the dispatch begins and not removed since is called before
  // this returns; one registered during the dispatch hears the next one.
  void dispatch_event(const std::string& name,
                      const nlohmann::json& payload = nlohmann::json::object());
  // The listeners of every name whose owners are still there.
  std::size_t listener_count() const;

 private:
  std::map<std::string, platform::OwnedListeners<void(const nlohmann::json&)>> listeners_;
  listener_id next_id_ = 1;
};

}  // namespace game
