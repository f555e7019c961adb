/*
 * Moves numeric properties of display objects from start to end values over time, in one or more
 * passes. to and from store a shared state in a TransitionSet and hand back a weak handle; each
 * tick then reads the start values once the delay is over, writes eased values, and runs the
 * repeat or completion callback at the end of a pass. Cancelling marks the state stopped, and the
 * sweep at the end of a tick drops it. TransitionService ties one set to the app's clock and frame
 * hook, and the free functions use the current app's set.
 */
#include "platform/transition.h"

#include <algorithm>
#include <utility>

#include "platform/log.h"
#include "platform/timer.h"
#include "platform/unhandled_error.h"

namespace platform {

namespace detail {
struct TransitionState {
  std::weak_ptr<DisplayObject> object;
  PropertyTargets targets;  // until the start values are read
  TransitionParams params;
  double begin_ms;  // when the current pass began (the first one after the delay)
  bool started = false;
  TransitionPass pass;
  // Completed, cancelled and orphaned transitions all end as stopped; they differ only in which
  // callback ran, if one did.
  enum class Status { running, stopped } status = Status::running;

  // The object while it can still be moved; a transition of a removed object stops for good.
  std::shared_ptr<DisplayObject> live_object() {
    // Not a pure query: finding the object gone stops the transition, even when asked through
    // TransitionHandle::active.
    auto o = object.lock();
    if (o && !o->is_removed()) return o;
    status = Status::stopped;
    return nullptr;
  }
};
}  // namespace detail

namespace {

using detail::TransitionState;
using Status = TransitionState::Status;

void write_value(DisplayObject& object, const std::string& property, double value) {
  if (double* field = object.numeric_property(property)) {
    *field = value;
    // Called after the value is stored, so the object can react to the new value.
    object.numeric_property_changed(property);
  }
}

// If the object is gone, live_object stops the transition and on_cancel is not run.
void cancel_state(TransitionState& state) {
  if (state.status != Status::running || !state.live_object()) return;
  // Set before on_cancel, so cancelling again from inside that callback does nothing.
  state.status = Status::stopped;
  if (state.params.on_cancel) state.params.on_cancel();
}

// Names the object cannot animate are dropped here, each with one console line.
PropertyTargets known_properties(DisplayObject& object, PropertyTargets targets) {
  std::erase_if(targets, [&object](const auto& target) {
    if (object.numeric_property(target.first)) return false;
    console("transition: unknown property \"" + target.first + "\" ignored");
    return true;
  });
  return targets;
}

}  // namespace

PropertyPass* TransitionPass::find(std::string_view property) {
  auto it = std::find_if(properties.begin(), properties.end(),
                         [property](const PropertyPass& p) { return p.property == property; });
  return it == properties.end() ? nullptr : &*it;
}

void TransitionHandle::cancel() {
  if (auto state = state_.lock()) cancel_state(*state);
}

bool TransitionHandle::active() const {
  auto state = state_.lock();
  return state && state->status == Status::running && state->live_object();
}

TransitionHandle TransitionSet::to(const std::shared_ptr<DisplayObject>& object,
                                   PropertyTargets targets, TransitionParams params) {
  if (!object) {
    console("transition: no object to move");
    return {};
  }
  // A negative time or delay counts as 0, and a negative iteration count becomes 0, which means
  // forever.
  params.time_ms = std::max(params.time_ms, 0.0);
  params.delay_ms = std::max(params.delay_ms, 0.0);
  params.iterations = std::max(params.iterations, 0);
  auto state = std::make_shared<TransitionState>();
  state->object = object;
  state->targets = known_properties(*object, std::move(targets));
  // The delay has to be read before params is moved into the state below.
  state->begin_ms = now() + params.delay_ms;
  state->params = std::move(params);
  transitions_.push_back(state);
  return TransitionHandle(state);
}

TransitionHandle TransitionSet::from(const std::shared_ptr<DisplayObject>& object,
                                     PropertyTargets starts, TransitionParams params) {
  // Passed on so that the null object is reported in one place.
  if (!object) return to(object, {}, std::move(params));
  PropertyTargets targets = known_properties(*object, std::move(starts));
  for (auto& [property, value] : targets) {
    // known_properties has just dropped the names for which numeric_property gives null, so the
    // result can be dereferenced. If x is 100 and its start is 0, x becomes 0 now and 100 becomes
    // the target. The object keeps the start value through any delay.
    const double current = *object->numeric_property(property);
    write_value(*object, property, value);
    value = current;
  }
  return to(object, std::move(targets), std::move(params));
}

template <class Pred>
void TransitionSet::cancel_where(Pred pred) {
  // Collected first: an on_cancel may start or cancel transitions.
  std::vector<std::shared_ptr<TransitionState>> matching;
  for (const auto& t : transitions_) {
    if (t->status == Status::running && pred(*t)) matching.push_back(t);
  }
  // cancel_state checks the status again, so a transition already cancelled by an earlier
  // on_cancel in this loop is not told twice.
  for (const auto& t : matching) cancel_state(*t);
}

void TransitionSet::cancel_tagged(std::string_view tag) {
  cancel_where([tag](const TransitionState& t) { return t.params.tag == tag; });
}

void TransitionSet::cancel_of(const DisplayObject* object) {
  cancel_where([object](const TransitionState& t) { return t.object.lock().get() == object; });
}

void TransitionSet::cancel_all() {
  cancel_where([](const TransitionState&) { return true; });
}

void TransitionSet::tick(double now_ms) {
  ticking_ = true;
  tick_ms_ = now_ms;
  // Those started by callbacks of this tick are left for the next one.
  for (std::size_t i = 0, n = transitions_.size(); i < n; ++i) {
    // Held by copy and reached by index, because a callback may start a transition and make the
    // vector reallocate.
    const std::shared_ptr<TransitionState> t = transitions_[i];
    if (t->status != Status::running) continue;
    const auto object = t->live_object();
    // The object is checked before the delay, so a transition whose object is gone stops even
    // while it is still waiting.
    if (!object || now_ms + kTimeSlackMs < t->begin_ms) continue;
    if (!t->started) {
      t->started = true;
      t->pass.number = 1;
      for (const auto& [property, end] : t->targets) {
        // Read only now, so movement during the delay is taken into account. Later passes reuse
        // these values instead of reading the object again.
        t->pass.properties.push_back({property, *object->numeric_property(property), end});
      }
      t->targets.clear();
    }
    const TransitionParams& params = t->params;
    const double pass_end_ms = t->begin_ms + params.time_ms;
    if (now_ms + kTimeSlackMs < pass_end_ms) {
      // A time of 0 never gets here, as its pass ends at its beginning, so there is no division by
      // zero. With begin 1000, time 500 and now 1250 the fraction is 0.5; linear easing from 10 to
      // 30 then writes 20.
      const double eased = ease(params.easing, (now_ms - t->begin_ms) / params.time_ms);
      for (const auto& p : t->pass.properties) {
        write_value(*object, p.property, p.start + (p.end - p.start) * eased);
      }
      continue;
    }
    // Writes the end values themselves, so no rounding from the easing remains, and does so before
    // the callbacks can look at the object.
    for (const auto& p : t->pass.properties) write_value(*object, p.property, p.end);
    if (params.iterations > 0 && t->pass.number >= params.iterations) {
      // Stopped before on_complete, so cancelling from inside it does not run on_cancel as well.
      t->status = Status::stopped;
      if (params.on_complete) run_guarded(params.on_complete);
      continue;
    }
    // The next pass keeps the cadence unless a whole pass was missed (passes shorter than a frame).
    t->begin_ms = now_ms + kTimeSlackMs < pass_end_ms + params.time_ms ? pass_end_ms : now_ms;
    // With 3 iterations on_repeat sees numbers 2 and 3, and the end of pass 3 runs on_complete.
    // The object rests at the end values for this frame; the next pass first writes at a later
    // tick.
    ++t->pass.number;
    if (params.on_repeat) run_guarded([&] { params.on_repeat(t->pass); });
  }
  // Transitions started by this tick's callbacks are running and so stay in the set.
  std::erase_if(transitions_, [](const auto& t) { return t->status != Status::running; });
  ticking_ = false;
}

TransitionService::TransitionService(App& app)
    : app_(app),
      set_(app.clock()),
      hook_(app.add_frame_hook(FramePhase::transitions,
                               [this](double now_ms) { set_.tick(now_ms); })) {}

TransitionService::~TransitionService() {
  // The hook captures this, so it must be removed before the set is destroyed.
  app_.remove_hook(hook_);
}

namespace {
TransitionSet& app_transitions() {
  return App::current().service<TransitionService>().set();
}
}  // namespace

TransitionHandle transition_to(const std::shared_ptr<DisplayObject>& object,
                               PropertyTargets targets, TransitionParams params) {
  return app_transitions().to(object, std::move(targets), std::move(params));
}

TransitionHandle transition_from(const std::shared_ptr<DisplayObject>& object,
                                 PropertyTargets starts, TransitionParams params) {
  return app_transitions().from(object, std::move(starts), std::move(params));
}

void cancel_transition(TransitionHandle& handle) {
  handle.cancel();
  handle = {};
}

void cancel_transitions_tagged(std::string_view tag) {
  app_transitions().cancel_tagged(tag);
}

// Matches by address. Transitions on a removed object are stopped too, but without on_cancel.
void cancel_transitions_of(const DisplayObject* object) {
  app_transitions().cancel_of(object);
}

void cancel_all_transitions() {
  app_transitions().cancel_all();
}

}  // namespace platform
