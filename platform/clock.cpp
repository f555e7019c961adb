/*
 * Measures elapsed time on the steady clock, so setting the system's date or time never makes
 * now_ms() jump or run backwards.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

namespace {
std::int64_t steady_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

RealClock::RealClock() : start_ns_(steady_ns()) {}

double RealClock::now_ms() const {
  return static_cast<double>(steady_ns() - start_ns_) / 1e6;
}

}  // namespace platform
