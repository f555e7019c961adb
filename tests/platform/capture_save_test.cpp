/*
 * Renders small scenes and checks pictures taken of the screen or of one object, both in memory
 * and after a save. Saved files are loaded back through SDL_image, so the check covers size and
 * colour as another program would see them. Tests that write start from a fresh pictures folder.
 * The scenes are built so that the expected pixel sizes follow from content size times scale.
 */
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/data.h"
#include "platform/internal/render_context.h"
#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;

struct LoadedPicture {
  int width = 0, height = 0;
  Color centre;
};

// Gives a zero size when the file cannot be loaded, so the size checks fail rather than the
// helper.
LoadedPicture load_back(const std::filesystem::path& path) {
  SDL_Surface* raw = IMG_Load(path.string().c_str());
  if (!raw) return {};
  // Brings PNG and JPEG to one layout with the bytes in the order red, green, blue, alpha on any
  // host.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  // Rows are stepped by `pitch`, not width times 4, because a surface may pad its rows.
  const auto* p = static_cast<const Uint8*>(s->pixels) + (s->h / 2) * s->pitch + (s->w / 2) * 4;
  LoadedPicture out{s->w, s->h, {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f}};
  SDL_FreeSurface(s);
  return out;
}

TEST(Capture, ScreenshotHasTheDevicePixelSizeAsPngOrJpeg) {
  // The scale is 90 / 45 = 2, so the content is 142 pixels high and 18 of the 160 are left for the
  // bars. The picture must include them.
  auto app = make_app(90, 160, 45, 71);  // letterboxed vertically
  const auto root = fresh_folder(Folder::pictures);
  auto r = std::make_shared<Rect>(45, 71);
  r->fill = red;
  r->x = 22.5;
  r->y = 35.5;
  app->stage().insert(r);
  // A file that merely looks like a half-written picture is someone else's and stays as it is.
  std::filesystem::create_directories(root / "sub");
  std::ofstream(root / "sub" / "shot.png.part") << "keep";
  for (const char* name : {"shot.png", "shot.jpeg"}) {
    ASSERT_TRUE(app->save_screenshot(root / "sub" / name)) << name;
    const LoadedPicture loaded = load_back(root / "sub" / name);
    EXPECT_EQ(loaded.width, 90) << name;
    EXPECT_EQ(loaded.height, 160) << name;
    // The wider tolerance is for JPEG, which does not keep colours exactly.
    EXPECT_TRUE(near_colour(loaded.centre, red, 0.05f)) << name;
  }
  // Lists the whole folder, so a temporary file left by a save would show up as an extra name.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root / "sub"))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"shot.jpeg", "shot.png", "shot.png.part"}));
  EXPECT_EQ(read_file(root / "sub" / "shot.png.part"), "keep");
}

// A window is drawn into at its own size; a screenshot of it still has the device's pixels.
TEST(Capture, WindowedFramesFillTheWindowAndShotsHaveTheDevicePixelSize) {
  AppOptions options;
  options.device.pixel_width = 90;
  options.device.pixel_height = 160;
  options.content_width = 45;
  options.content_height = 80;
  // Half of 90 x 160 makes a 45 x 80 window, the same number of pixels as content units.
  options.window_scale = 0.5;
  App app(options);
  auto left = std::make_shared<Rect>(22.5, 80);
  left->anchor_x = left->anchor_y = 0;
  left->fill = red;
  auto right = std::make_shared<Rect>(22.5, 80);
  right->anchor_x = right->anchor_y = 0;
  right->x = 22.5;
  right->fill = blue;
  right->set_mask(Mask::solid(1, 1));  // masks draw through scratch layers of the window's size
  // Stretches the 1 x 1 mask over the whole rectangle: 22.5 x 80, centred on half of that, 11.25
  // and 40.
  right->mask_x = 11.25, right->mask_y = 40, right->mask_scale_x = 22.5, right->mask_scale_y = 80;
  app.stage().insert(left);
  app.stage().insert(right);

  app.step();

  // The window as a frame leaves it, read before it is shown.
  RenderContext& context = *app.backend().context;
  // Draws once more without showing the frame, so its pixels can still be read from the target.
  app.backend().compose(app.stage());
  ASSERT_EQ(context.target_width(), 45);
  ASSERT_EQ(context.target_height(), 80);
  const Capture window(45, 80, 45, 80, context.read_pixels({0, 0, 45, 80}));
  EXPECT_TRUE(near_colour(window.pixel(5, 40), red));
  EXPECT_TRUE(near_colour(window.pixel(40, 40), blue));

  const Capture shot = screen(app);
  EXPECT_EQ(shot.pixel_width(), 90);
  EXPECT_EQ(shot.pixel_height(), 160);
  EXPECT_TRUE(near_colour(shot.pixel(10, 80), red));
  EXPECT_TRUE(near_colour(shot.pixel(80, 80), blue));
  // Close to the top edge: a mask layer still sized for the window would not reach all of the
  // larger picture.
  EXPECT_TRUE(near_colour(shot.pixel(80, 2), blue));
}

TEST(Capture, ObjectIsCutToItsBoundsWithTransparencyAround) {
  auto app = make_app();
  const auto root = fresh_folder(Folder::pictures);
  auto group = std::make_shared<Group>();
  group->x = 10;
  group->y = 10;
  auto body = std::make_shared<Rect>(20, 10);
  // With this anchor the body covers 0 to 20 by 0 to 10. The dot of radius 2 at its corner reaches
  // 22 and 12, which makes the bounds 22 x 12.
  body->anchor_x = body->anchor_y = 0;
  body->fill = {0, 1, 0, 0.5f};
  auto dot = std::make_shared<Circle>(2);
  dot->fill = red;
  dot->x = 20;
  dot->y = 10;
  group->insert(body);
  group->insert(dot);
  app->stage().insert(group);
  const auto shot = capture_object(*app, *group);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->pixel_width(), 44);  // 22 x 12 units at scale 2
  EXPECT_EQ(shot->pixel_height(), 24);
  EXPECT_NEAR(shot->content_width(), 22, 1e-9);
  EXPECT_TRUE(near_colour(shot->pixel(10, 10), {0, 1, 0, 0.5f}));
  // Pixel (42, 2) is about unit (21, 1): inside the common bounds but covered by neither shape.
  EXPECT_TRUE(near_colour(shot->pixel(42, 2), transparent));  // right of the body, above the dot

  ASSERT_TRUE(shot->save(root / "head.png"));
  const LoadedPicture loaded = load_back(root / "head.png");
  EXPECT_EQ(loaded.width, 44);
  // The centre is about unit (11, 6), in the body and clear of the dot. Green stays at 1 beside an
  // alpha of 0.5; multiplied by alpha it would read 0.5.
  EXPECT_TRUE(near_colour(loaded.centre, {0, 1, 0, 0.5f}));  // straight alpha in the file
}

TEST(Capture, PhotoLibraryGetsNewNamesAndNeverOverwrites) {
  auto app = make_app();
  const auto root = fresh_folder(Folder::pictures);
  set_photo_library_folder(root / "library");  // not there yet: the first save makes it
  const auto shot = capture_screen(*app);
  ASSERT_TRUE(shot);
  const auto first = save_to_photo_library(*shot);
  // The same picture again straight away, when a name built from the time alone could repeat.
  const auto second = save_to_photo_library(*shot);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_TRUE(std::filesystem::exists(*first));
  EXPECT_TRUE(std::filesystem::exists(*second));
  EXPECT_EQ(first->parent_path(), root / "library");
}

}  // namespace
}  // namespace platform
