/*
 * Follows a picture's name to a file, a decoded surface and a texture that is shared. The first
 * two tests cover the choice between a plain file and its @2x and @4x variants, first by suffix
 * alone and then by looking at rendered pixels. The others cover which files are decoded at all,
 * what a failed load draws, and when a texture already loaded is used again. Each test writes its
 * own pictures into a fresh folder, which the code under test reads as Folder::resource.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/internal/render_context.h"
#include "platform/log.h"
#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;

TEST(ImageVariants, SuffixChoiceWithFallback) {
  const auto app = make_app();
  const auto root = fresh_folder();
  for (const char* file :
       {"all.png", "all@2x.png", "all@4x.png", "two.png", "two@2x.png", "base.png", "only4@4x.png"})
    write_solid_png(root / "img" / file, 1, 1, white);
  struct Case {
    const char* name;
    const char* suffix;
    const char* expected;  // nullptr: none
  } cases[] = {
      {"img/all.png", "", "all.png"},       {"img/all.png", "@2x", "all@2x.png"},
      {"img/all.png", "@4x", "all@4x.png"}, {"img/two.png", "@4x", "two@2x.png"},
      {"img/base.png", "@4x", "base.png"},  {"img/base.png", "@2x", "base.png"},
      {"img/only4.png", "", nullptr},       {"img/missing.png", "@2x", nullptr},
      {"../img/all.png", "", nullptr},
  };
  for (const Case& c : cases) {
    const auto found = find_image_file(Folder::resource, c.name, c.suffix);
    if (!c.expected) {
      EXPECT_FALSE(found) << c.name << c.suffix;
      continue;
    }
    ASSERT_TRUE(found) << c.name << c.suffix;
    EXPECT_EQ(found->filename(), c.expected) << c.name << c.suffix;
  }
  // The suffix goes before the extension. The dot in the folder name "a.b" must not be taken for
  // the start of one.
  EXPECT_EQ(with_suffix("a.b/sky", "@2x"), "a.b/sky@2x");
  EXPECT_EQ(with_suffix("a/sky.jpg", "@4x"), "a/sky@4x.jpg");
}

// Each variant a different colour, so the pixels say which one the app picked.
TEST(ImageVariants, AppPicksByContentScaleAndShowsAtContentSize) {
  const auto root = fresh_folder();
  write_solid_png(root / "pic.png", 4, 4, red);
  write_solid_png(root / "pic@2x.png", 8, 8, green);
  write_solid_png(root / "pic@4x.png", 16, 16, blue);
  struct Case {
    int pixels;  // device is square, content 50 x 50
    // The scale is pixels / 50, so the change to @2x lies above 70 / 50 = 1.4 and no higher than
    // 75 / 50 = 1.5.
    Color expected;
  } cases[] = {{70, red}, {75, green}, {150, blue}};  // scales 1.4, 1.5, 3
  for (const Case& c : cases) {
    auto app = make_app(c.pixels, c.pixels, 50, 50);
    auto image = std::make_shared<Image>(Folder::resource, "pic.png", 20, 10);
    ASSERT_TRUE(image->loaded());
    image->x = image->y = 25;
    app->stage().insert(image);
    const Capture shot = screen(*app);
    // The image is 20 x 10 around (25, 25), so it covers x from 15 to 35 and y from 20 to 30. The
    // points at 34 and 36, and at y 31, lie either side of those edges, which shows that the
    // file's own 4, 8 or 16 pixels do not set the size shown.
    EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 25, 25), c.expected)) << c.pixels;
    EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 25, 31), black)) << c.pixels;
    EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 34, 25), c.expected)) << c.pixels;
    EXPECT_TRUE(near_colour(pixel_at_content(shot, *app, 36, 25), black)) << c.pixels;
  }
}

TEST(ImageLoading, MissingOrCorruptDrawsNothingAndOneTextureServesAll) {
  const auto root = fresh_folder();
  write_solid_png(root / "ok.png", 2, 2, white);
  std::ofstream(root / "corrupt.png") << "not a picture";
  auto app = make_app();
  // Both failures are intended, so their messages are kept off the console.
  set_console_enabled(false);
  auto missing = std::make_shared<Image>(Folder::resource, "nothing.png", 50, 50);
  auto corrupt = std::make_shared<Image>(Folder::resource, "corrupt.png", 50, 50);
  set_console_enabled(true);
  EXPECT_FALSE(missing->loaded());
  EXPECT_FALSE(corrupt->loaded());
  missing->x = missing->y = corrupt->x = corrupt->y = 25;
  app->stage().insert(missing);
  app->stage().insert(corrupt);
  app->step();
  // Both failed images cover this point, so anything drawn in their place would show.
  EXPECT_TRUE(near_colour(pixel_at_content(screen(*app), *app, 25, 25), black));

  auto first = load_texture(Folder::resource, "ok.png");
  auto second = load_texture(Folder::resource, "ok.png");
  ASSERT_TRUE(first);
  // The first is still held while the second is loaded, so this shows sharing between live users
  // and says nothing about a texture that was let go.
  EXPECT_EQ(first.get(), second.get());
}

// Downloaded or damaged pictures reach the decoder only as PNG or JPEG of at most 4096 pixels a
// side: the decoder allocates a declared frame before it reads a pixel. (Files cut short are
// replayed from the fuzzers' findings.)
TEST(ImageLoading, OnlyPngAndJpegPicturesOfAGameSizeAreDecoded) {
  const auto root = fresh_folder();
  write_solid_png(root / "small.png", 3, 2, white);
  write_solid_png(root / "wide.png", 4097, 1, white);
  write_solid_png(root / "widest_taken.png", 4096, 1, white);
  // One pixel over the limit in height, as wide.png is in width; 4096 itself is still accepted.
  SDL_Surface* pixels = SDL_CreateRGBSurfaceWithFormat(0, 1, 4097, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_EQ(IMG_SaveJPG(pixels, (root / "tall.jpg").c_str(), 90), 0) << IMG_GetError();
  SDL_FreeSurface(pixels);
  pixels = SDL_CreateRGBSurfaceWithFormat(0, 5, 7, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_EQ(IMG_SaveJPG(pixels, (root / "small.jpg").c_str(), 90), 0) << IMG_GetError();
  // The same 5 x 7 surface as small.jpg, which loads, so the format is what gets this file
  // refused.
  ASSERT_EQ(SDL_SaveBMP(pixels, (root / "small.bmp").c_str()), 0) << SDL_GetError();
  SDL_FreeSurface(pixels);

  struct Case {
    const char* file;
    int width, height;  // 0: refused
  } cases[] = {
      {"small.png", 3, 2}, {"widest_taken.png", 4096, 1}, {"small.jpg", 5, 7}, {"wide.png", 0, 0},
      {"tall.jpg", 0, 0},  {"small.bmp", 0, 0},
  };
  for (const Case& c : cases) {
    SDL_Surface* loaded = load_surface(root / c.file);
    if (c.width == 0) {
      EXPECT_EQ(loaded, nullptr) << c.file;
      continue;
    }
    EXPECT_NE(loaded, nullptr) << c.file << ": " << SDL_GetError();
    // Goes on with the next case, so one failure does not hide the others. A surface that did load
    // belongs to this test and is freed below.
    if (!loaded) continue;
    EXPECT_EQ(loaded->w, c.width) << c.file;
    EXPECT_EQ(loaded->h, c.height) << c.file;
    SDL_FreeSurface(loaded);
  }
}

TEST(ImageLoading, RewrittenFileIsReadAgain) {
  const auto root = fresh_folder();
  auto app = make_app();
  write_solid_png(root / "saved.png", 2, 2, red);
  auto before = load_texture(Folder::resource, "saved.png");
  write_solid_png(root / "saved.png", 3, 3, green);  // a picture the game saved anew
  // Both writes can fall within one tick of the file's clock, so the time is moved on by a second
  // to make the change visible.
  std::filesystem::last_write_time(
      root / "saved.png",
      std::filesystem::last_write_time(root / "saved.png") + std::chrono::seconds(1));
  auto after = load_texture(Folder::resource, "saved.png");
  ASSERT_TRUE(before && after);
  // "before" is still held, so its address cannot have been given to the new texture, and
  // different pointers do mean a second load.
  EXPECT_NE(before.get(), after.get());
  EXPECT_EQ(after->pixel_width, 3);
}

}  // namespace
}  // namespace platform
