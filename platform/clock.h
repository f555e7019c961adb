#pragma once

#include <cstdint>

namespace platform {

// The one time source for timers, transitions, particles and frame pacing. Milliseconds.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now_ms() const = 0;
};

// Wall time since construction, for play.
class RealClock final : public Clock {
 public:
  RealClock();
  double now_ms() const override;

 private:
  std::int64_t start_ns_;
};

// Time that moves only when told to; tests and headless runs.
class VirtualClock final : public Clock {
 public:
  double now_ms() const override { return now_ms_; }
  void set(double ms) { now_ms_ = ms; }
  void advance(double ms) { now_ms_ += ms; }

 private:
  double now_ms_ = 0;
};

}  // namespace platform
