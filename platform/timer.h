#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/app.h"
#include "platform/clock.h"
#include "platform/owner.h"

namespace platform {

// A time this close before a due time counts as reached: frames fall at k*1000/60 ms, and
// adding those up carries rounding.
inline constexpr double kTimeSlackMs = 1e-3;

namespace detail {
struct TimerState;
}

// A weak handle on a timer: cheap to copy, never keeps the timer alive. A default-constructed
// handle is inactive; cancelling twice, or after the last firing, is harmless.
class TimerHandle {
 public:
  TimerHandle() = default;
  void cancel();
  // Still to fire: not cancelled, not through its iterations, and its owner still there.
  bool active() const;

 private:
  friend class TimerQueue;
  explicit TimerHandle(std::weak_ptr<detail::TimerState> state) : state_(std::move(state)) {}
  std::weak_ptr<detail::TimerState> state_;
};

struct TimerEvent {
  int count;       // firings so far including this one, from 1
  double time_ms;  // the frame time of this firing
  TimerHandle timer;
};

using TimerCallback = std::function<void(const TimerEvent&)>;

// Timers fired by an explicit tick: the app ticks one per frame, tests tick their own.
//  - A timer fires at the first tick at or after its due time, at most once per tick.
//  - The next due time is the previous due time plus the delay, so a 25 ms timer fires four
//    times in 100 ms at 60 fps. A timer that has fallen a whole delay behind (delays shorter
//    than a frame) is measured from its firing instead, so it never builds a backlog.
//  - A timer started during a tick counts from that tick's time and first fires at a later tick.
//  - Several timers due at one tick fire in order of due time, then of starting.
//  - Every timer has an owner (platform/owner.h): once it is gone the timer never fires again.
class TimerQueue {
 public:
  explicit TimerQueue(const Clock& clock) : clock_(clock) {}
  // `iterations` 0 or negative: fires until cancelled. A negative delay counts as 0.
  TimerHandle start(Owner owner, double delay_ms, TimerCallback fn, int iterations = 1);
  void tick(double now_ms);
  // Timers not yet through (cancelled ones are dropped at the next tick).
  std::size_t size() const { return timers_.size(); }

 private:
  double now() const { return ticking_ ? tick_ms_ : clock_.now_ms(); }

  const Clock& clock_;
  std::vector<std::shared_ptr<detail::TimerState>> timers_;
  std::uint64_t next_order_ = 0;
  bool ticking_ = false;
  double tick_ms_ = 0;
};

// The app's timers, ticked in FramePhase::timers.
class TimerService final : public App::Service {
 public:
  explicit TimerService(App& app);
  ~TimerService() override;
  TimerQueue& queue() { return queue_; }

 private:
  App& app_;
  TimerQueue queue_;
  App::HookId hook_;
};

// Starts a timer on the current app. `iterations` 0 or negative: forever, or until the owner goes.
TimerHandle timer(Owner owner, double delay_ms, TimerCallback fn, int iterations = 1);
// Cancels and clears the handle.
void cancel_timer(TimerHandle& handle);

}  // namespace platform
