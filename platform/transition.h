#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/easing.h"

namespace platform {

namespace detail {
struct TransitionState;
}

// One animated property of a pass.
struct PropertyPass {
  std::string property;
  double start = 0;
  double end = 0;
};

// The pass about to begin, handed to `on_repeat`; the values it leaves are kept for later
// passes too.
struct TransitionPass {
  int number = 0;                        // 2 for the first repeat
  std::vector<PropertyPass> properties;  // in the order given; unknown names left out
  PropertyPass* find(std::string_view property);
};

struct TransitionParams {
  double time_ms = 500;
  double delay_ms = 0;
  Easing easing = Easing::linear;
  std::string tag{};
  int iterations = 1;  // 0 or negative: forever
  std::function<void()> on_complete{};
  std::function<void(TransitionPass&)> on_repeat{};
  std::function<void()> on_cancel{};
};

using PropertyTargets = std::vector<std::pair<std::string, double>>;

// A weak handle on a transition. Inactive once it completed, was cancelled, or its object was
// removed or destroyed; cancelling an inactive one does nothing.
class TransitionHandle {
 public:
  TransitionHandle() = default;
  // Stops the transition where it is and runs its `on_cancel`.
  void cancel();
  bool active() const;

 private:
  friend class TransitionSet;
  explicit TransitionHandle(std::weak_ptr<detail::TransitionState> state)
      : state_(std::move(state)) {}
  std::weak_ptr<detail::TransitionState> state_;
};

// Property transitions advanced by an explicit tick: the app ticks one per frame, tests tick
// their own.
//  - The object is held weakly; once it is removed or destroyed its transitions stop silently,
//    without `on_complete` or `on_cancel`.
//  - Start values are read when the delay has passed. Every pass goes from its start to its end
//    values and its last frame writes the end values exactly; `on_repeat` runs between passes,
//    `on_complete` after the last pass's values are written.
//  - A transition started during a tick counts from that tick's time and first moves at a
//    later tick, so an `on_complete` may start the next leg on the same object.
//  - Unknown property names are left out with one console line.
class TransitionSet {
 public:
  explicit TransitionSet(const Clock& clock) : clock_(clock) {}
  TransitionHandle to(const std::shared_ptr<DisplayObject>& object, PropertyTargets targets,
                      TransitionParams params);
  // Puts the object at `starts` at once and transitions back to the values it had.
  TransitionHandle from(const std::shared_ptr<DisplayObject>& object, PropertyTargets starts,
                        TransitionParams params);
  void cancel_tagged(std::string_view tag);
  void cancel_of(const DisplayObject* object);
  void cancel_all();
  void tick(double now_ms);
  // Transitions not yet through (stopped ones are dropped at the next tick).
  std::size_t size() const { return transitions_.size(); }

 private:
  double now() const { return ticking_ ? tick_ms_ : clock_.now_ms(); }
  template <class Pred>
  void cancel_where(Pred pred);

  const Clock& clock_;
  std::vector<std::shared_ptr<detail::TransitionState>> transitions_;
  bool ticking_ = false;
  double tick_ms_ = 0;
};

// The app's transitions, ticked in FramePhase::transitions.
class TransitionService final : public App::Service {
 public:
  explicit TransitionService(App& app);
  ~TransitionService() override;
  TransitionSet& set() { return set_; }

 private:
  App& app_;
  TransitionSet set_;
  App::HookId hook_;
};

// Transitions on the current app. Targets name DisplayObject::numeric_property names.
TransitionHandle transition_to(const std::shared_ptr<DisplayObject>& object,
                               PropertyTargets targets, TransitionParams params);
TransitionHandle transition_from(const std::shared_ptr<DisplayObject>& object,
                                 PropertyTargets starts, TransitionParams params);
// Cancels and clears the handle.
void cancel_transition(TransitionHandle& handle);
void cancel_transitions_tagged(std::string_view tag);
void cancel_transitions_of(const DisplayObject* object);
void cancel_all_transitions();

}  // namespace platform
