/*
 * Turns linear progress into shaped progress with one closed formula per curve and no state
 * between calls. ease() settles both ends first, so the formulas and the bounce helper only have
 * to be right in between.
 */
#include "platform/easing.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Four parabolas of equal steepness that meet at height 1. At t = 2/d the second gives n *
// (0.5/d)² + 0.75 = 0.25 + 0.75, and the third starts from 0.0625 + 0.9375.
double out_bounce(double t) {
  constexpr double n = 7.5625;
  constexpr double d = 2.75;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5 / d;
    return n * t * t + 0.75;
  }
  if (t < 2.5 / d) {
    t -= 2.25 / d;
    return n * t * t + 0.9375;
  }
  t -= 2.625 / d;
  return n * t * t + 0.984375;
}

}  // namespace

double ease(Easing easing, double t) {
  using std::numbers::pi;
  // Exact ends, which the formulas below only approach through rounding.
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  switch (easing) {
    case Easing::linear:
      return t;
    case Easing::in_sine:
      return 1 - std::cos(t * pi / 2);
    case Easing::out_sine:
      return std::sin(t * pi / 2);
    case Easing::in_out_sine:
      return (1 - std::cos(t * pi)) / 2;
    case Easing::in_quad:
      return t * t;
    case Easing::out_quad:
      return 1 - (1 - t) * (1 - t);
    case Easing::in_out_quad:
      return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Easing::in_cubic:
      return t * t * t;
    case Easing::out_cubic:
      return 1 - std::pow(1 - t, 3);
    case Easing::in_out_cubic:
      return t < 0.5 ? 4 * t * t * t : 1 - 4 * std::pow(1 - t, 3);
    case Easing::out_bounce:
      return out_bounce(t);
    case Easing::in_expo:
      return std::pow(2, 10 * (t - 1));
    case Easing::out_expo:
      return 1 - std::pow(2, -10 * t);
    case Easing::out_back: {
      constexpr double s = 1.70158;
      const double u = t - 1;
      // Since u starts at -1, the curve starts at 1 + (-(s + 1) + s) = 0.
      return 1 + u * u * ((s + 1) * u + s);
    }
  }
  // Reached only by a value outside the enum.
  return t;
}

}  // namespace platform
