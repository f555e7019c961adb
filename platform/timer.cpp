/*
 * Keeps timers in a queue and fires those that are due when the app's timer phase ticks it.
 * Starting a timer stores shared state in the queue and returns a weak handle to it; cancelling
 * only marks that state done, and the next sweep at the end of a tick drops it. TimerService ties
 * one queue to an app's clock and frame hook.
 */
#include "platform/timer.h"

#include <algorithm>
#include <utility>

#include "platform/unhandled_error.h"

namespace platform {

namespace detail {
struct TimerState {
  Owner owner;
  double delay_ms;
  int iterations;  // 0: forever
  TimerCallback fn;
  std::uint64_t order;
  double due_ms;
  int count = 0;
  bool done = false;  // cancelled or through its iterations
};
}  // namespace detail

void TimerHandle::cancel() {
  if (auto state = state_.lock()) state->done = true;
}

bool TimerHandle::active() const {
  auto state = state_.lock();
  return state && !state->done && state->owner.alive();
}

TimerHandle TimerQueue::start(Owner owner, double delay_ms, TimerCallback fn, int iterations) {
  delay_ms = std::max(delay_ms, 0.0);
  auto state = std::make_shared<detail::TimerState>(
      detail::TimerState{std::move(owner), delay_ms, std::max(iterations, 0), std::move(fn),
                         next_order_++, now() + delay_ms});
  // The queue holds the lasting reference. Adding here during a tick is fine because callbacks run
  // from the separate due list.
  timers_.push_back(state);
  return TimerHandle(state);
}

void TimerQueue::tick(double now_ms) {
  ticking_ = true;
  tick_ms_ = now_ms;
  // Only timers due before the tick began fire, so one started by a callback waits a tick.
  std::vector<std::shared_ptr<detail::TimerState>> due;
  for (const auto& t : timers_) {
    if (!t->owner.alive()) t->done = true;
    if (!t->done && t->due_ms <= now_ms + kTimeSlackMs) due.push_back(t);
  }
  std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
    return a->due_ms != b->due_ms ? a->due_ms < b->due_ms : a->order < b->order;
  });
  for (const auto& t : due) {
    // Cancelled, or its owner removed, by an earlier callback of this tick.
    if (t->done || !t->owner.alive()) continue;
    ++t->count;
    if (t->iterations > 0 && t->count >= t->iterations) {
      // Marked before the callback runs, so the handle is already inactive during the last firing.
      t->done = true;
    } else {
      t->due_ms += t->delay_ms;
      // A 10 ms timer due at 20 but fired at 33.3 would next be due at 30, already past, so it
      // moves to 43.3. A zero delay fires once on each tick.
      if (t->due_ms <= now_ms + kTimeSlackMs) t->due_ms = now_ms + t->delay_ms;
    }
    if (t->fn) run_guarded([&] { t->fn(TimerEvent{t->count, now_ms, TimerHandle(t)}); });
  }
  std::erase_if(timers_, [](const auto& t) { return t->done; });
  ticking_ = false;
}

TimerService::TimerService(App& app)
    : app_(app),
      queue_(app.clock()),
      hook_(
          app.add_frame_hook(FramePhase::timers, [this](double now_ms) { queue_.tick(now_ms); })) {}

TimerService::~TimerService() {
  // The hook captures this, so it must go before the queue is destroyed.
  app_.remove_hook(hook_);
}

TimerHandle timer(Owner owner, double delay_ms, TimerCallback fn, int iterations) {
  return App::current().service<TimerService>().queue().start(std::move(owner), delay_ms,
                                                              std::move(fn), iterations);
}

void cancel_timer(TimerHandle& handle) {
  handle.cancel();
  handle = {};
}

}  // namespace platform
