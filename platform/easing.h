#pragma once

namespace platform {

// Curves that shape a transition's progress.
enum class Easing {
  linear,
  in_sine,
  out_sine,
  in_out_sine,
  in_quad,
  out_quad,
  in_out_quad,
  in_cubic,
  out_cubic,
  in_out_cubic,
  out_bounce,
  in_expo,
  out_expo,
  out_back,
};

// Eased progress for progress `t` from 0 to 1 (clamped); every curve gives exactly 0 and 1 there.
// out_back overshoots past 1 on the way.
double ease(Easing easing, double t);

}  // namespace platform
