/*
 * Checks ease() against known points on its curves, then checks that the curves meet 0 and 1
 * exactly. The table also covers progress outside 0 to 1.
 */
#include "platform/easing.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// The in-out curves are sampled on both sides of the middle, where the formula changes:
// in_out_quad gives 2 * 0.25 * 0.25 = 0.125 at 0.25 and 1 - 0.125 = 0.875 at 0.75.
TEST(Easing, CurvesMatchTheirShapes) {
  struct Case {
    Easing easing;
    double t;
    double expected;
  } cases[] = {
      {Easing::linear, 0.3, 0.3},
      {Easing::in_sine, 0.5, 0.29289321881},
      {Easing::out_sine, 0.5, 0.70710678119},
      {Easing::in_out_sine, 0.25, 0.14644660941},
      {Easing::in_out_sine, 0.5, 0.5},
      {Easing::in_quad, 0.5, 0.25},
      {Easing::out_quad, 0.5, 0.75},
      {Easing::in_out_quad, 0.25, 0.125},
      {Easing::in_out_quad, 0.75, 0.875},
      {Easing::in_cubic, 0.5, 0.125},
      {Easing::out_cubic, 0.5, 0.875},
      {Easing::in_out_cubic, 0.25, 0.0625},
      {Easing::in_out_cubic, 0.75, 0.9375},
      {Easing::out_bounce, 1 / 2.75, 1.0},  // first touch-down
      {Easing::out_bounce, 0.5, 0.765625},
      {Easing::out_bounce, 0.9, 0.988125},
      {Easing::in_expo, 0.5, 0.03125},
      {Easing::out_expo, 0.5, 0.96875},
      {Easing::out_back, 0.5, 1.0876975},  // overshoots before settling
      {Easing::in_quad, -1, 0},            // progress is clamped
      {Easing::out_back, 2, 1},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ease(c.easing, c.t), c.expected, 1e-9)
        << static_cast<int>(c.easing) << " at " << c.t;
  }
}

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
  // Relies on out_back being the last enumerator; a curve added after it would be skipped.
  for (int e = 0; e <= static_cast<int>(Easing::out_back); ++e) {
    // Compared exactly: the plain exponential would start at 2^-10, not 0.
    EXPECT_EQ(ease(static_cast<Easing>(e), 0), 0) << e;
    EXPECT_EQ(ease(static_cast<Easing>(e), 1), 1) << e;
  }
}

}  // namespace
}  // namespace platform
