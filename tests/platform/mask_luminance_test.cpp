#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "platform/log.h"
#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;

// A 20 x 20 mask: white on the left half, black on the right.
struct MaskTest : ::testing::Test {
  std::filesystem::path root = fresh_folder();
  std::unique_ptr<App> app = make_app();
  std::shared_ptr<Mask> mask;
  std::shared_ptr<Rect> object = std::make_shared<Rect>(40, 40);

  void SetUp() override {
    write_png(root / "half.png", 20, 20, [](int x, int) { return x < 10 ? white : black; });
    mask = Mask::load(Folder::resource, "half.png");
    ASSERT_TRUE(mask);
    object->fill = red;
    object->x = object->y = 25;
    object->set_mask(mask);
    app->stage().insert(object);
  }
  Color at(double x, double y) { return pixel_at_content(screen(*app), *app, 25 + x, 25 + y); }
};

TEST_F(MaskTest, WhiteShowsBlackHidesOutsideHides) {
  EXPECT_TRUE(near_colour(at(-5, 0), red));
  EXPECT_TRUE(near_colour(at(5, 0), black));
  EXPECT_TRUE(near_colour(at(-15, 0), black));  // object, but outside the mask
  EXPECT_TRUE(near_colour(at(0, -15), black));
}

TEST_F(MaskTest, MaskPositionScaleAndRotationFollowTheObject) {
  object->mask_x = 10;
  EXPECT_TRUE(near_colour(at(5, 0), red));
  EXPECT_TRUE(near_colour(at(15, 0), black));
  object->mask_x = 0;
  object->mask_scale_x = object->mask_scale_y = 2;
  EXPECT_TRUE(near_colour(at(-15, 15), red));
  EXPECT_TRUE(near_colour(at(5, 0), black));
  object->mask_scale_x = object->mask_scale_y = 1;
  object->mask_rotation = 180;
  EXPECT_TRUE(near_colour(at(5, 0), red));
  EXPECT_TRUE(near_colour(at(-5, 0), black));
  object->mask_rotation = 0;
  object->rotation = 180;  // the mask turns with its object
  EXPECT_TRUE(near_colour(at(5, 0), red));
  EXPECT_TRUE(near_colour(at(-5, 0), black));
}

// Inside the turned square everything shows, around it nothing: not even in the corners of the
// square's box, where no mask pixel lands.
TEST_F(MaskTest, TurnedMaskShowsExactlyItsSquare) {
  object->set_mask(Mask::solid(1, 1));
  object->mask_scale_x = object->mask_scale_y = 20;
  object->mask_rotation = 30;
  const Capture shot = screen(*app);
  const double turn = 30 * std::numbers::pi / 180;
  int wrong = 0, inside = 0, outside = 0;
  for (int py = 0; py < shot.pixel_height(); ++py)
    for (int px = 0; px < shot.pixel_width(); ++px) {
      // The pixel's centre in the square's own units, half a pixel of edge left alone.
      const double x = (px + 0.5) / 2 - 25, y = (py + 0.5) / 2 - 25;
      const double u = std::cos(turn) * x + std::sin(turn) * y;
      const double v = -std::sin(turn) * x + std::cos(turn) * y;
      const double reach = std::max(std::abs(u), std::abs(v));
      if (reach < 9.75) {
        ++inside;
        wrong += !near_colour(shot.pixel(px, py), red);
      } else if (reach > 10.25) {
        ++outside;
        wrong += !near_colour(shot.pixel(px, py), black);
      }
    }
  EXPECT_GT(inside, 1400);
  EXPECT_GT(outside, 5000);
  EXPECT_EQ(wrong, 0);
}

TEST_F(MaskTest, GroupsMaskAsAWholeAndKeepTheirBlendAndAlpha) {
  object->remove_mask();
  object->remove_self();
  auto group = std::make_shared<Group>();
  group->x = group->y = 25;
  for (int side : {-1, 1}) {
    auto half = std::make_shared<Rect>(20, 20);
    half->fill = side < 0 ? green : red;
    half->x = side * 10;
    group->insert(half);
  }
  group->set_mask(mask);
  group->mask_x = 5;
  group->alpha = 0.5;
  app->stage().insert(group);
  EXPECT_TRUE(near_colour(at(-2, 0), {0, 0.5f, 0, 1}));
  EXPECT_TRUE(near_colour(at(2, 0), {0.5f, 0, 0, 1}));
  EXPECT_TRUE(near_colour(at(8, 0), black));
  EXPECT_TRUE(near_colour(at(-8, 0), black));
}

// A masked object inside a masked group: the group's mask still applies to what is drawn after
// the inner one, and the inner mask to nothing else.
TEST_F(MaskTest, NestedMasksEachCutOnlyTheirOwnContent) {
  object->remove_self();
  auto group = std::make_shared<Group>();
  group->x = group->y = 25;
  group->set_mask(mask);  // shows x < 0 of the group
  group->mask_scale_x = group->mask_scale_y = 2;
  auto inner = std::make_shared<Rect>(20, 20);
  inner->fill = red;
  inner->x = inner->y = -10;  // x and y from -20 to 0
  inner->set_mask(mask);
  inner->mask_rotation = 90;  // shows its upper half
  group->insert(inner);
  auto after = std::make_shared<Rect>(40, 20);  // x from -20 to 20, y from 0 to 20
  after->fill = green;
  after->y = 10;
  group->insert(after);
  app->stage().insert(group);
  EXPECT_TRUE(near_colour(at(-15, -15), red));
  EXPECT_TRUE(near_colour(at(-15, -5), black));
  EXPECT_TRUE(near_colour(at(-10, 15), green));
  EXPECT_TRUE(near_colour(at(10, 15), black));
  EXPECT_TRUE(near_colour(at(5, -15), black));
}

TEST_F(MaskTest, MaskedEraserClearsOnlyWhereTheMaskShows) {
  object->remove_mask();
  auto eraser = std::make_shared<Rect>(40, 40);
  eraser->x = eraser->y = 25;
  eraser->blend_mode = BlendMode::clear;
  eraser->set_mask(mask);
  app->stage().insert(eraser);
  EXPECT_TRUE(near_colour(at(-5, 0), transparent));
  EXPECT_TRUE(near_colour(at(5, 0), red));
  EXPECT_TRUE(near_colour(at(-15, 0), red));
}

// A picture drawn pixel for pixel under an upright mask is multiplied apart from the renderer's
// layers (paint stamps are such draws). It must give what the renderer gives the same picture in
// a masked group: half texels of mask, faded, erasing, partly off the screen, a hair off whole
// pixels with the mask over the picture's edge.
TEST_F(MaskTest, APictureDrawnPixelForPixelGivesWhatAMaskedGroupOfItGives) {
  object->remove_self();
  write_png(root / "picture@2x.png", 40, 40, [](int x, int y) {
    return Color{x / 40.0f, y / 40.0f, 0.5f, 0.2f + (x + y) / 100.0f};
  });
  write_png(root / "ramp.png", 16, 12, [](int x, int y) {
    const float v = static_cast<float>((x * 7 + y * 3) % 16) / 15;
    return Color{v, v, v, 1};
  });
  const std::shared_ptr<Mask> ramp = Mask::load(Folder::resource, "ramp.png");
  ASSERT_TRUE(ramp);
  auto backdrop = std::make_shared<Rect>(50, 50);
  backdrop->fill = {0.2f, 0.6f, 0.9f, 1};
  backdrop->x = backdrop->y = 25;
  app->stage().insert(backdrop);

  // At a mask scale of 0.5 a texel lies on a pixel; at others the mask is stretched.
  struct Case {
    double mask_x, mask_y, mask_scale, alpha;
    BlendMode mode;
    double x, y;
  };
  const Case cases[] = {
      {0, 0, 0.5, 1, BlendMode::normal, 25, 25},
      {3.3, -2.15, 0.5, 1, BlendMode::normal, 25, 25},
      {1.25, 0.75, 0.5, 0.6, BlendMode::normal, 25, 25},
      {-4.4, 3.5, 0.5, 1, BlendMode::clear, 25, 25},
      {2.6, 1.1, 0.5, 1, BlendMode::normal, 3, 25},
      {-10, 0, 0.5, 1, BlendMode::normal, 25 - 1e-9, 25},
      {0, 10, 0.5, 1, BlendMode::normal, 25, 25 + 1e-9},
      {1.1, -0.3, 0.685, 1, BlendMode::normal, 25, 25},
  };
  for (const Case& c : cases) {
    const auto apply = [&](DisplayObject& masked) {
      masked.set_mask(ramp);
      masked.mask_x = c.mask_x;
      masked.mask_y = c.mask_y;
      masked.mask_scale_x = masked.mask_scale_y = c.mask_scale;
      masked.alpha = c.alpha;
      masked.blend_mode = c.mode;
      masked.x = c.x;
      masked.y = c.y;
    };
    auto picture = std::make_shared<Image>(Folder::resource, "picture.png", 20, 20);
    apply(*picture);
    app->stage().insert(picture);
    const Capture direct = screen(*app);
    picture->remove_self();

    auto group = std::make_shared<Group>();
    group->insert(std::make_shared<Image>(Folder::resource, "picture.png", 20, 20));
    apply(*group);
    app->stage().insert(group);
    const Capture grouped = screen(*app);
    group->remove_self();

    const Capture plain = screen(*app);
    int wrong = 0, changed = 0;
    for (int y = 0; y < direct.pixel_height(); ++y)
      for (int x = 0; x < direct.pixel_width(); ++x) {
        changed += !near_colour(grouped.pixel(x, y), plain.pixel(x, y), 0.05f);
        wrong += !near_colour(direct.pixel(x, y), grouped.pixel(x, y), 2.5f / 255);
      }
    EXPECT_EQ(wrong, 0) << "mask at " << c.mask_x << ", " << c.mask_y;
    EXPECT_GT(changed, 50) << "mask at " << c.mask_x << ", " << c.mask_y;
  }
}

TEST_F(MaskTest, HitTestMaskingOnlyWhenAsked) {
  const Point hidden{25 + 5, 25}, shown{25 - 5, 25}, outside{25 - 15, 25};
  EXPECT_TRUE(object->hit(hidden));
  object->is_hit_test_masked = true;
  EXPECT_FALSE(object->hit(hidden));
  EXPECT_FALSE(object->hit(outside));
  EXPECT_TRUE(object->hit(shown));
}

TEST(MaskLoading, MissingOrUnreadableGivesNothing) {
  const auto app = make_app();
  const auto root = fresh_folder();
  std::ofstream(root / "bad.png") << "nope";
  set_console_enabled(false);
  EXPECT_EQ(Mask::load(Folder::resource, "none.png"), nullptr);
  EXPECT_EQ(Mask::load(Folder::resource, "bad.png"), nullptr);
  EXPECT_EQ(Mask::load(Folder::resource, "../half.png"), nullptr);
  set_console_enabled(true);
}

}  // namespace
}  // namespace platform
