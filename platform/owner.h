#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"

namespace platform {

// Whom a callback that runs later belongs to. Timers, listeners, events, network completions and
// plugin callbacks all take one; nothing is scheduled without it.
//  - The owner is held weakly and never kept alive by its callbacks.
//  - A display object owns while it lives and is not removed from the display tree; any other
//    state (a game module, a plugin) while it lives; an App service while the service lives.
//  - Once the owner is gone its callbacks retire: they never run again and are dropped, without
//    any "cancelled" notice, as a transition ends with its object. Callbacks therefore need no
//    weak capture of their own: one owned by `this` may capture `this`.
//  - An owner made from an empty pointer, or from an object no shared_ptr holds, is gone from
//    the start.
class Owner {
 public:
  template <class T>
  Owner(const std::shared_ptr<T>& state) : life_(state) {  // NOLINT: every owner converts
    if constexpr (std::is_base_of_v<DisplayObject, T>) object_ = state.get();
  }
  template <class T>
  Owner(const std::weak_ptr<T>& state) : Owner(state.lock()) {}           // NOLINT
  Owner(const DisplayObject& object) : Owner(object.weak_from_this()) {}  // NOLINT
  Owner(const App::Service& service) : life_(service.lifetime()) {}       // NOLINT

  bool alive() const {
    const auto held = life_.lock();
    return held && !(object_ && object_->is_removed());
  }

 private:
  std::weak_ptr<const void> life_;
  // Read only while life_ still locks, so it never dangles.
  const DisplayObject* object_ = nullptr;
};

// `fn` made to do nothing once the owner has gone: for a single callback kept until something
// finishes (a transfer, a plugin's listener).
template <class... Args>
std::function<void(Args...)> owned(Owner owner, std::function<void(Args...)> fn) {
  return [owner = std::move(owner), fn = std::move(fn)](Args... args) {
    if (owner.alive()) fn(std::forward<Args>(args)...);
  };
}

// Listeners that each have an owner, as the input, system and game events keep them. A listener
// added or removed while listeners are being called is not called in that round; one whose owner
// is gone is never called and is dropped.
template <class Signature>
class OwnedListeners {
 public:
  using Id = std::uint64_t;
  using Listener = std::function<Signature>;

  void add(Id id, Owner owner, Listener fn) {
    drop_retired();
    entries_.push_back(std::make_shared<Entry>(Entry{id, std::move(owner), std::move(fn)}));
  }
  // False when no listener has the id.
  bool remove(Id id) {
    auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const auto& e) { return e->id == id; });
    if (it == entries_.end()) return false;
    (*it)->removed = true;
    entries_.erase(it);
    return true;
  }
  // The listeners still to be called: not removed, their owners there.
  std::size_t size() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [](const auto& e) { return !e->removed && e->owner.alive(); }));
  }
  // Calls `call(listener)` for each, oldest or newest first, until one returns true; true then.
  template <class Call>
  bool deliver(bool newest_first, Call&& call) {
    drop_retired();
    auto round = entries_;
    if (newest_first) std::reverse(round.begin(), round.end());
    for (const auto& e : round) {
      if (e->removed || !e->owner.alive()) continue;
      auto fn = e->fn;  // it may remove itself while it runs
      if (call(fn)) return true;
    }
    drop_retired();
    return false;
  }

 private:
  struct Entry {
    Id id;
    Owner owner;
    Listener fn;
    bool removed = false;
  };
  void drop_retired() {
    std::erase_if(entries_, [](const auto& e) {
      if (e->owner.alive()) return false;
      e->removed = true;
      return true;
    });
  }
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace platform
