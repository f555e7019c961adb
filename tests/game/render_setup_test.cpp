/*
 * Tests how the content area is derived from a screen's pixel size: its width and height in units,
 * the tall-screen and large-aspect flags, the stretch for narrow content and the device pixels per
 * unit. The render_setup tests need no running app. The last test starts an app on a named profile
 * and applies the tall_phone fixes to a rectangle, once where they take effect and once where they
 * must change nothing.
 */
#include "game/lib/render_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "game/lib/render.h"
#include "game/lib/tall_phone.h"
#include "platform/app.h"
#include "tests/game/test_app.h"

namespace {

platform::DeviceProfile device(int pixel_width, int pixel_height, const char* architecture = "") {
  platform::DeviceProfile profile;
  profile.name = "test";
  profile.pixel_width = pixel_width;
  profile.pixel_height = pixel_height;
  profile.platform = "android";
  profile.architecture = architecture;
  return profile;
}

struct ContentArea {
  const char* shape;
  platform::DeviceProfile device;
  double width, height;
  bool iphone_x, large_aspect;
  // Stretch from the content width back to 400 units, or 0 when the aspect is not large: at 2:1 it
  // is 400 / 356, about 1.124.
  double x_scale;
};

TEST(RenderSetup, ContentAreaFollowsTheScreenShape) {
  // In the cases up to an aspect of 1.5 the height is 600 and the width follows, as in 600 * 308 /
  // 420 = 440. At 1.6 and 16:9 the width is 400 and the height grows, to 712; from 2:1 the height
  // stays 712 and the width shrinks.
  const ContentArea cases[] = {
      {"3:4 tablet", device(1536, 2048), 450, 600, false, false, 0},
      {"exactly 1.5", device(1000, 1500), 400, 600, false, false, 0},
      {"1.6", device(1000, 1600), 400, 640, false, false, 0},
      {"16:9, 711.1 rounded up", device(1080, 1920), 400, 712, false, false, 0},
      {"2:1", device(1080, 2160), 356, 712, false, true, 400.0 / 356},
      // 2436 / 1125 prints as 2.165; no architecture report needed.
      {"2.165", device(1125, 2436), 712 / 1.957, 712, true, true, 400 / (712 / 1.957)},
      {"2.164", device(1000, 2164), 712 / 2.164, 712, false, true, 400 / (712 / 2.164)},
      // Edges that are whole numbers exactly stay so, though the aspect is not exact in binary.
      {"601 x 1300", device(601, 1300), 712.0 * 601 / 1300, 712, false, true,
       400.0 * 1300 / 712 / 601},
      {"308 x 420", device(308, 420), 440, 600, false, false, 0},
  };
  for (const ContentArea& c : cases) {
    SCOPED_TRACE(c.shape);
    const game::render_setup setup(c.device);
    EXPECT_NEAR(setup.compute_content_width(), c.width, 1e-9);
    EXPECT_EQ(setup.compute_content_height(), c.height);
    EXPECT_EQ(setup.is_iphone_x, c.iphone_x);
    EXPECT_EQ(setup.is_large_aspect, c.large_aspect);
    EXPECT_NEAR(setup.large_aspect_x_scale, c.x_scale, 1e-9);
  }
}

// The aspect is compared after rounding to three decimals: 2.1654 and 2.16451 become 2.165 and
// match, 2.1656 becomes 2.166 and does not. A matching architecture is enough by itself, even at
// 16:9.
TEST(RenderSetup, TallScreenIsKnownByArchitectureOrByItsPrintedAspect) {
  struct Case {
    double aspect;
    const char* architecture;
    bool iphone_x;
  } cases[] = {
      {16.0 / 9, "iPhone10,3", true},
      {16.0 / 9, "iPhone10,6", true},
      {16.0 / 9, "iPhone10,4", false},
      {2.1654, "arm64-v8a", true},
      {2.1656, "arm64-v8a", false},
      {2.1644, "", false},
      {2.16451, "", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(game::render_setup::detect_iphone_x(c.aspect, c.architecture), c.iphone_x)
        << c.aspect << " " << c.architecture;
}

// The smaller of the two pixel-to-unit ratios is taken: 1080 / 400 = 2.7 against 1920 / 712, about
// 2.697.
TEST(RenderSetup, ScaleFactorIsDevicePixelsPerContentUnitAcross) {
  // 16:9 is a little wider than 400 by 712: the height decides the scale.
  EXPECT_DOUBLE_EQ(game::render_setup(device(1080, 1920)).get_scale_factor(), 1920.0 / 712);
  EXPECT_DOUBLE_EQ(game::render_setup(device(1536, 2048)).get_scale_factor(), 1536.0 / 450);
  // The tall screen reaches past the content area above and below; the width decides.
  EXPECT_NEAR(game::render_setup(device(1125, 2436)).get_scale_factor(), 1125 / (712 / 1.957),
              1e-9);
}

TEST(TallPhone, FixesStretchAndShiftOnlyTheTallScreen) {
  struct Case {
    const char* fix;
    void (game::tall_phone::*apply)(platform::DisplayObject&) const;
    double tall_y;  // y after the fix on the tall screen, from 100
  };
  // Full-screen height 825.694 (screen height less its negative top origin) over the safe
  // area's 712.121 on the tall-phone profile.
  const double y_scale = 1.1594856948;
  // Half of the height added by the stretch: (825.694 - 712.121) / 2 is about 56.787.
  const double y_delta = 56.7865780957;
  const Case cases[] = {
      {"scale only", &game::tall_phone::iphone_x_fix_scale_only, 100},
      {"scale and shift up", &game::tall_phone::iphone_x_fix_scale_shiftup, 100 - y_delta},
      {"table", &game::tall_phone::iphone_x_table_fix, 130},
  };
  for (const char* profile : {"tall_phone", "phone"}) {
    const game::testing::test_app on({.profile = profile});
    // Fetched after the app starts, since its is_iphone_x follows the profile in use.
    const game::tall_phone& fixes = game::tall_phone::instance();
    const bool tall = std::string(profile) == "tall_phone";
    EXPECT_EQ(fixes.is_iphone_x, tall);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(profile) + ", " + c.fix);
      platform::Rect object(10, 10);
      object.y = 100;
      object.y_scale = 2;
      (fixes.*c.apply)(object);
      EXPECT_NEAR(object.y_scale, tall ? 2 * y_scale : 2, 1e-6);
      EXPECT_NEAR(object.y, tall ? c.tall_y : 100, 1e-6);
      EXPECT_EQ(object.x_scale, 1);
      // A second fix stretches again.
      (fixes.*c.apply)(object);
      EXPECT_NEAR(object.y_scale, tall ? 2 * y_scale * y_scale : 2, 1e-6);
    }
  }
}

}  // namespace
