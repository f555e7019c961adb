/*
 * Checks painting and erasing of picture layers by comparing captured pixels with colours worked
 * out from the stamp positions. SetUp writes the pictures, brushes, masks and layout records into
 * a scratch folder before the app starts, since the layout is loaded right after. A test makes a
 * layer, calls paint or erase, steps the app so that the queued stamp is drawn, and then samples
 * the layer, the whole screen or a saved file. Saving, hibernating and the registry of layers by
 * image name are tested through the same steps.
 */
#include "game/lib/painted_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>

#include "game/lib/helper_library.h"
#include "platform/capture.h"
#include "tests/game/test_app.h"
#include "tests/platform/render_test_support.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using platform::Color;
using platform::Folder;
using platform::testing::ScratchFolder;

using platform::testing::black;
using platform::testing::blue;
using platform::testing::green;
using platform::testing::near_colour;
using platform::testing::red;
using platform::testing::transparent;
using platform::testing::white;
using platform::testing::write_png;
using platform::testing::write_solid_png;

// Width and height from a PNG's header.
std::pair<int, int> png_size(const fs::path& path) {
  // A PNG begins with an 8-byte signature and the 8-byte length and type of its first chunk, so
  // the width is at 16 and the height at 20. A file that cannot be read leaves the zeros and gives
  // 0 x 0.
  std::ifstream in(path, std::ios::binary);
  std::uint8_t header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const auto number = [&](int at) {
    // Big-endian: the bytes 0, 0, 0, 80 give 80.
    return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
  };
  return {number(16), number(20)};
}

// Three 40 x 40 images of the document "painted" centred on (50, 56) of a 100 x 112.5 content
// area at scale 2 ("@2x"): the layer covers 30..70 across and 36..76 down. The brush prints a
// 10 x 10 square; "masked" shows only its left half through its paint mask. "wide", a green
// design of the same slot, is 60 x 40 (20..80 across).
class PaintedImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path images = resources / "images";
    write_solid_png(images / "painted" / "mist.png", 40, 40, red);
    write_solid_png(images / "painted" / "second.png", 40, 40, green);
    write_solid_png(images / "painted" / "masked.png", 40, 40, blue);
    write_solid_png(images / "brushes" / "brush@2x.png", 20, 20, white);
    write_solid_png(images / "brushes" / "brush.png", 10, 10, white);  // for scale 1
    // The mask has two pixels a unit, so its 40 white columns are the 20 units from 30 to 50 on
    // the screen.
    write_png(images / "painted_paint_mask" / "masked@2x.png", 80, 80,
              [](int x, int) { return x < 40 ? white : black; });
    write_solid_png(images / "painted" / "wide.png", 60, 40, green);
    write_png(images / "painted" / "gradient@2x.png", 80, 80, gradient);
    // Opaque grey, so the brush's strength lies in its brightness and not in its alpha.
    write_png(images / "brushes" / "soft@2x.png", 20, 20, [](int x, int y) {
      const float v = soft_brush(x, y);
      return Color{v, v, v, 1};
    });
    const fs::path layout = resources / "json" / "painted.json";
    // The records from the test data are kept and extended. The input stream is closed by the end
    // of this statement, before the same file is opened for writing.
    nlohmann::json records = nlohmann::json::parse(std::ifstream(layout));
    records["wide.png"] = {
        {"img_width_px", 60}, {"img_height_px", 40}, {"center_x_perc", 50}, {"center_y_perc", 50}};
    records["gradient.png"] = {
        {"img_width_px", 40}, {"img_height_px", 40}, {"center_x_perc", 50}, {"center_y_perc", 50}};
    std::ofstream(layout) << records.dump();
    start(2);
  }

  // Can be called again within a test to go on at another scale; the app is replaced, while the
  // pictures folder and its files stay.
  void start(int scale) {
    pixels_per_unit = scale;
    fixture.restart([&](testing::test_app_options& options) {
      options.app.device.name = "test";
      options.app.device.pixel_width = 100 * scale;
      // Rounds to whole pixels: 112.5 becomes 113 at scale 1 and 225 at scale 2.
      options.app.device.pixel_height = static_cast<int>(112.5 * scale + 0.5);
      options.app.content_width = 100;
      options.app.content_height = 112.5;
    });
    helper_library& helper = helper_library::instance();
    // Sends the save folder to a scratch folder, where tests can look at written pictures and put
    // their own.
    platform::set_folder_root(helper.SaveDirectory, pictures.path());
    ASSERT_TRUE(helper.preload_json("painted"));
  }

  // Returns null for an image that cannot be made. The last argument is the radius of the eraser.
  std::shared_ptr<painted_layer> make(const char* image_name) {
    auto layer = module().new_painted_image("painted", image_name, "brush.png", 6);
    if (layer) app->stage().insert(layer);
    return layer;
  }

  static painted_image& module() { return painted_image::instance(); }

  // "gradient" at "@2x": red across, green down, every other 8-pixel column half transparent.
  static Color gradient(int x, int y) {
    // The pixel at (0, 0) is {0, 0, 0.5, 1}; from x = 8 to 15 alpha is 0.5, and at 16 it is 1
    // again.
    return {x / 79.0f, y / 79.0f, 0.5f, x % 16 < 8 ? 1.0f : 0.5f};
  }
  // "soft" at "@2x": 20 x 20 pixels fading from white at the centre to black 9 pixels out, so its
  // outermost pixels are black and how the renderer treats the picture's edge does not matter.
  static float soft_brush(int x, int y) {
    // Zero outside the picture, so the blending in the soft stamp test may ask for neighbours
    // beyond the edge.
    if (x < 0 || y < 0 || x >= 20 || y >= 20) return 0;
    const double d = std::hypot(x + 0.5 - 10, y + 0.5 - 10) / 9;
    // Rounded to 8 bits, as the PNG stores it. Pixel (10, 10) is 0.71 from the centre, which gives
    // 0.921 and is stored as 235; pixel (0, 10) is 9.51 away and clamps to 0.
    return static_cast<float>(std::round(255 * std::clamp(1 - d, 0.0, 1.0)) / 255);
  }

  // What the layer shows at a screen point, mask included.
  Color at(const painted_layer& layer, double x, double y) {
    const std::optional<platform::Capture> shot = platform::capture_object(*app, layer);
    // Matches no real colour, so a failed capture fails the comparison instead of passing as
    // transparent.
    if (!shot) return {-1, -1, -1, -1};
    const platform::Bounds b = layer.content_bounds();
    // The capture starts at the layer's corner: at scale 2 the screen point (50, 56) is pixel (40,
    // 40).
    return shot->pixel(static_cast<int>((x - b.minx) * pixels_per_unit),
                       static_cast<int>((y - b.miny) * pixels_per_unit));
  }

  // A picture of the picture folder, shown where the layer is, at a screen point.
  Color file_pixel(const std::string& name, double x, double y) {
    // Shown at 40 x 40 units around the same centre as the layers, so a screen point means the
    // same spot in the file as in at().
    platform::Image picture(helper_library::instance().SaveDirectory, name, 40, 40);
    if (!picture.loaded()) return {-1, -1, -1, -1};
    picture.x = 50;
    picture.y = 56;
    const std::optional<platform::Capture> shot = platform::capture_object(*app, picture);
    if (!shot) return {-1, -1, -1, -1};
    return shot->pixel(static_cast<int>((x - 30) * pixels_per_unit),
                       static_cast<int>((y - 36) * pixels_per_unit));
  }

  Color screen_at(double x, double y) {
    // Captures everything drawn, which is the way to see whether a stamp spills over the layer's
    // edge.
    const std::optional<platform::Capture> shot = platform::capture_screen(*app);
    if (!shot) return {-1, -1, -1, -1};
    return shot->pixel(static_cast<int>(x * pixels_per_unit),
                       static_cast<int>(y * pixels_per_unit));
  }

  // The data has to be writable because SetUp adds pictures and rewrites the layout.
  testing::test_app fixture{{.data = "painted", .writable_data = true}};
  ScratchFolder& resources = fixture.resources;
  ScratchFolder pictures;
  // Refers to the optional and not to the app inside it, so it stays good when restart() puts in a
  // new app.
  std::optional<platform::App>& app = fixture.app;
  int pixels_per_unit = 2;
};

TEST_F(PaintedImageTest, StampShowsTheBaseImageOnlyUnderTheBrush) {
  auto layer = make("mist");
  ASSERT_TRUE(layer);
  EXPECT_EQ(layer->content_bounds().minx, 30);
  EXPECT_EQ(layer->content_bounds().miny, 36);
  app->step();
  EXPECT_TRUE(near_colour(at(*layer, 50, 56), transparent));

  layer->paint(40, 46);
  app->step();
  layer->paint(60, 66);
  app->step();
  EXPECT_TRUE(near_colour(at(*layer, 40, 46), red));
  EXPECT_TRUE(near_colour(at(*layer, 60, 66), red));
  // The stamps cover 35..45 by 41..51 and 55..65 by 61..71. These points lie two units beside and
  // below the first, between the two, and in a far corner.
  for (auto [x, y] : {std::pair{47.0, 46.0}, {40.0, 53.0}, {50.0, 56.0}, {33.0, 70.0}})
    EXPECT_TRUE(near_colour(at(*layer, x, y), transparent)) << x << ", " << y;
  // One base image and one eraser serve every stamp.
  EXPECT_EQ(layer->retained().size(), 2u);
}

// Every pixel of overlapping soft stamps, worked out: the picture times the brush, laid over the
// strokes before it. The brush texels land one to a device pixel; the last stamp sits half a
// pixel off the pixel grid, where the renderer blends neighbouring texels in equal parts.
TEST_F(PaintedImageTest, SoftStampsLayThePictureTimesTheBrushOverTheEarlierStrokes) {
  auto layer = module().new_painted_image("painted", "gradient", "soft.png", 6);
  ASSERT_TRUE(layer);
  app->stage().insert(layer);
  // Brush centres in layer pixels: the layer's top-left corner is at (30, 36), two pixels a unit.
  const platform::Point centres[] = {{40, 40}, {46, 44}, {30.5, 49.5}};
  for (const platform::Point c : centres) {
    // Turns layer pixels into screen units: the centre (40, 40) becomes (50, 56), and (30.5, 49.5)
    // becomes (45.25, 60.75).
    layer->paint(30 + c.x / 2, 36 + c.y / 2);
    app->step();
  }
  // The brush at a pixel centre: texels blended by their distance, as a filtering renderer does.
  const auto brush_at = [](platform::Point centre, int x, int y) {
    // Position in the brush counted from the centre of its first texel. For centre 40, x = 30
    // gives 0, so one texel counts in full; for centre 30.5 it gives 9.5, so texels 9 and 10 count
    // half each.
    const double u = x + 0.5 - (centre.x - 10) - 0.5, v = y + 0.5 - (centre.y - 10) - 0.5;
    // floor and not a plain cast, which would turn -0.5 into 0 and take the wrong neighbour at the
    // left and top edges.
    const int u0 = static_cast<int>(std::floor(u)), v0 = static_cast<int>(std::floor(v));
    const double fu = u - u0, fv = v - v0;
    return (1 - fv) * ((1 - fu) * soft_brush(u0, v0) + fu * soft_brush(u0 + 1, v0)) +
           fv * ((1 - fu) * soft_brush(u0, v0 + 1) + fu * soft_brush(u0 + 1, v0 + 1));
  };

  const std::optional<platform::Capture> shot = platform::capture_object(*app, *layer);
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->pixel_width(), 80);
  ASSERT_EQ(shot->pixel_height(), 80);
  int wrong = 0, shown = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) {
      const Color c = gradient(x, y);
      // Premultiplied, as strokes add up.
      double want[4] = {0, 0, 0, 0};
      for (const platform::Point centre : centres) {
        const double a = c.a * brush_at(centre, x, y);
        const double stamp[4] = {c.r * a, c.g * a, c.b * a, a};
        // The new stamp covers what is below it: a stamp of alpha 0.5 over an earlier 0.4 gives
        // 0.5 + 0.4 * 0.5 = 0.7.
        for (int i = 0; i < 4; ++i) want[i] = stamp[i] + want[i] * (1 - a);
      }
      const Color got = shot->pixel(x, y);
      // The capture gives plain colours, so they are multiplied by alpha first. Otherwise almost
      // transparent pixels, whose colour hardly matters, could fail the comparison.
      const double have[4] = {got.r * got.a, got.g * got.a, got.b * got.a, got.a};
      shown += want[3] > 0.1;
      // Up to 3 steps of 255 are allowed for rounding. A wrong pixel is reported for its first bad
      // channel only, and the test gives up after five.
      for (int i = 0; i < 4; ++i)
        if (std::abs(have[i] - want[i]) > 3.0 / 255) {
          ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << i << ": " << have[i]
                        << ", expected " << want[i];
          if (++wrong == 5) return;
          break;
        }
    }
  // Makes sure the stamps covered a fair area, so that the comparison is not mostly between empty
  // pixels.
  EXPECT_GT(shown, 400);
}

TEST_F(PaintedImageTest, EachModeIgnoresTheOtherOperation) {
  auto layer = make("mist");
  layer->paint(50, 56);
  app->step();

  layer->set_erase();
  layer->paint(40, 46);
  app->step();
  EXPECT_TRUE(near_colour(at(*layer, 40, 46), transparent));

  layer->set_paint();
  layer->erase(50, 56);
  app->step();
  EXPECT_TRUE(near_colour(at(*layer, 50, 56), red));

  layer->set_erase();
  // The circle of radius 6 takes out (54, 56), which is 4 away. The point (45.2, 51.2) is about
  // 6.8 away but still inside the printed square 45..55 by 51..61, so it stays red.
  layer->erase(50, 56);
  app->step();
  EXPECT_TRUE(near_colour(at(*layer, 50, 56), transparent));
  EXPECT_TRUE(near_colour(at(*layer, 54, 56), transparent));
  // The square's corner lies outside the circle of radius 6.
  EXPECT_TRUE(near_colour(at(*layer, 45.2, 51.2), red));
}

TEST_F(PaintedImageTest, EdgeStampsAreCutByTheRectangleAndTheTransparencyMask) {
  auto plain = make("mist");
  auto masked = make("masked");
  // Only "masked" has a picture in the mask folder, so the other layer reports no mask.
  EXPECT_FALSE(plain->transparency_mask_file_name);
  EXPECT_EQ(masked->transparency_mask_file_name, "masked@2x.png");

  // This stamp covers 65..75 but the layer ends at 70, so 68 is painted and 72 keeps the black
  // background.
  plain->paint(70, 56);
  // Covers 45..55, of which the mask shows only the part left of 50.
  masked->paint(50, 56);
  app->step();
  EXPECT_TRUE(near_colour(screen_at(68, 56), red));
  EXPECT_TRUE(near_colour(screen_at(72, 56), black));
  EXPECT_TRUE(near_colour(at(*masked, 47, 56), blue));
  EXPECT_TRUE(near_colour(at(*masked, 53, 56), transparent));
}

TEST_F(PaintedImageTest, ChangeImageKeepsOrClearsTheEarlierStrokes) {
  struct Case {
    const char* image;
    bool refresh_first;
    Color earlier_stroke;
    Color centre;
  };
  for (const Case& c :
       {Case{"second", false, red, transparent}, Case{"second", true, transparent, green},
        // Another size: the strokes stay where they were on the screen.
        Case{"wide", false, red, transparent}, Case{"wide", true, transparent, green}}) {
    SCOPED_TRACE(std::string(c.image) + (c.refresh_first ? " with refresh" : " without refresh"));
    auto layer = make("mist");
    layer->paint(38, 44);
    app->step();
    layer->paint(62, 44);  // still queued when its image goes
    // Without refresh the red stroke at (38, 44) stays. With it that stroke goes and the new
    // picture shows at the centre. The stamp still queued at (62, 44) is dropped either way.
    ASSERT_TRUE(layer->change_image("painted", c.image, c.refresh_first));
    app->step();
    layer->paint(62, 68);
    app->step();

    EXPECT_EQ(layer->width(), std::string(c.image) == "wide" ? 60 : 40);
    EXPECT_TRUE(near_colour(at(*layer, 38, 44), c.earlier_stroke));
    EXPECT_TRUE(near_colour(at(*layer, 62, 44), transparent));
    EXPECT_TRUE(near_colour(at(*layer, 50, 56), c.centre));
    // Stamps made after the change print the new picture.
    EXPECT_TRUE(near_colour(at(*layer, 62, 68), green));

    EXPECT_EQ(layer->image_name, c.image);
    const auto live = module().all_painted_images();
    // The registry follows the change: the old name is free and the new one leads to the same
    // layer.
    EXPECT_EQ(live.count("mist"), 0u);
    EXPECT_EQ(live.at(c.image), layer);
    // The hibernate name still comes from the image the layer was created with.
    EXPECT_EQ(layer->image_name_hybernate, "mist_hybernate.png");
    // A failed change returns false and leaves the current image name in place.
    EXPECT_FALSE(layer->change_image("painted", "no_such_image", true));
    EXPECT_EQ(layer->image_name, c.image);
    // Frees the registered name, which the next case may need again.
    layer->remove_self();
  }
}

TEST_F(PaintedImageTest, ChangeImageTmpShowsTheSavedPictureAndEachStampRedrawsIt) {
  // Blue on the left 40 of 80 pixels, which is 30..50 on the screen, and nothing on the right.
  write_png(pictures / "look.png", 80, 80, [](int x, int) { return x < 40 ? blue : transparent; });
  auto layer = make("mist");
  EXPECT_FALSE(layer->change_image_tmp("painted", "mist", "missing.png"));
  ASSERT_TRUE(layer->change_image_tmp("painted", "mist", "look.png"));
  app->step();
  EXPECT_TRUE(near_colour(at(*layer, 40, 56), blue));
  EXPECT_TRUE(near_colour(at(*layer, 60, 56), transparent));

  layer->set_erase();
  layer->erase(40, 56);
  app->step();
  EXPECT_TRUE(near_colour(at(*layer, 40, 56), transparent));

  layer->set_paint();
  // Painted far from the erased spot, and that spot is blue again all the same: in this state a
  // stamp brings back the whole saved picture.
  layer->paint(65, 70);
  app->step();
  EXPECT_TRUE(near_colour(at(*layer, 40, 56), blue));
  EXPECT_TRUE(near_colour(at(*layer, 60, 56), transparent));
  // The layer is registered under the image name it was given, not under the name of the saved
  // picture.
  EXPECT_EQ(module().all_painted_images().at("mist"), layer);
}

TEST_F(PaintedImageTest, SaveWritesTheLayerAsShownAtDevicePixels) {
  auto layer = make("masked");
  // Debug mode adds a marker to the stage, and the count below shows that save() takes it away
  // again.
  module().debug = true;
  layer->paint(45, 56);
  app->step();
  layer->paint(55, 56);
  app->step();
  EXPECT_EQ(app->stage().num_children(), 2u);  // the layer and the debug marker

  // An empty file name is refused.
  EXPECT_FALSE(layer->save("", false));
  ASSERT_TRUE(layer->save("look.png", false));
  EXPECT_EQ(app->stage().num_children(), 1u);
  // No partly written file may be left beside the finished one.
  EXPECT_FALSE(fs::exists(pictures / "look.png.part"));
  EXPECT_EQ(png_size(pictures / "look.png"), std::pair(80, 80));
  // The stamps cover 40..50 and 50..60, but the mask hides everything right of 50. The file must
  // leave that part out too, hence the painted point (58, 56), which stays transparent.
  for (auto [x, y] :
       {std::pair{44.0, 56.0}, {48.0, 52.0}, {53.0, 56.0}, {58.0, 56.0}, {35.0, 40.0}})
    EXPECT_TRUE(near_colour(file_pixel("look.png", x, y), at(*layer, x, y))) << x << ", " << y;
  EXPECT_TRUE(near_colour(file_pixel("look.png", 44, 56), blue));
  EXPECT_TRUE(near_colour(file_pixel("look.png", 58, 56), transparent));
}

TEST_F(PaintedImageTest, ALayerSavedBeforeItsFirstStampStillPaints) {
  auto layer = make("mist");
  // Saved before any frame has run, so the layer has drawn nothing yet; the file must be empty and
  // the layer still usable afterwards.
  ASSERT_TRUE(layer->save("empty.png", true));
  EXPECT_TRUE(near_colour(file_pixel("empty.png", 50, 56), transparent));
  app->step();
  layer->paint(50, 56);
  app->step();
  EXPECT_TRUE(near_colour(at(*layer, 50, 56), red));
}

TEST_F(PaintedImageTest, HibernateNamesCarryTheGameKeyAndTheSuffix) {
  struct Case {
    int scale;
    std::optional<std::string> game_key;
    const char* read_name;
    const char* written_name;
  };
  for (const Case& c : {
           Case{2, std::nullopt, "mist_hybernate.png", "mist_hybernate@2x.png"},
           Case{2, "ravella", "ravella_mist_hybernate.png", "ravella_mist_hybernate@2x.png"},
           Case{1, "ravella", "ravella_mist_hybernate.png", "ravella_mist_hybernate.png"},
       }) {
    // Each case starts a new app, since the "@2x" in the written name depends on the scale.
    start(c.scale);
    // Set before make(), because the names are compared as soon as the layer exists.
    helper_library::instance().current_container_game_key = c.game_key;
    SCOPED_TRACE(c.written_name);
    // Only this case's picture can be read back.
    for (const auto& earlier : fs::directory_iterator(pictures.path())) fs::remove(earlier);
    auto layer = make("mist");
    EXPECT_EQ(layer->image_name_hybernate, c.read_name);
    EXPECT_EQ(layer->image_name_hybernate_suffixed, c.written_name);
    layer->paint(40, 46);
    app->step();
    layer->paint(60, 66);
    app->step();
    EXPECT_TRUE(layer->serialize());
    EXPECT_TRUE(fs::exists(pictures / c.written_name));
    app->step();
    // The refresh after writing keeps only the last print; the picture read back has both.
    EXPECT_TRUE(near_colour(at(*layer, 40, 46), transparent));
    module().resume_all();
    // Goes 50 ms past the delay so that the restore has surely run.
    app->advance(painted_image::restore_delay_ms + 50);
    EXPECT_TRUE(near_colour(at(*layer, 40, 46), red));
  }
}

TEST_F(PaintedImageTest, SuspendAndResumeBringTheStrokesBackASecondLater) {
  auto layer = make("mist");
  auto gone = make("masked");
  layer->paint(40, 46);
  app->step();
  // Both layers get their stamp in the same frame, so one step draws them together.
  layer->paint(60, 66);
  gone->paint(45, 56);
  app->step();

  module().suspend_all();
  app->step();
  // The refresh after writing redraws only what the layer retains: its last print.
  EXPECT_TRUE(near_colour(at(*layer, 40, 46), transparent));
  EXPECT_TRUE(near_colour(at(*layer, 60, 66), red));
  EXPECT_TRUE(fs::exists(pictures / "masked_hybernate@2x.png"));

  module().resume_all();
  // Taken before the layer is removed, to show later that the pending restore added nothing to it.
  const std::size_t gone_retained = gone->retained().size();
  gone->remove_self();
  // Just short of the delay, so the strokes must still be missing; the next 100 ms pass it.
  app->advance(950);
  EXPECT_TRUE(near_colour(at(*layer, 40, 46), transparent));
  app->advance(100);
  EXPECT_TRUE(near_colour(at(*layer, 40, 46), red));
  EXPECT_TRUE(near_colour(at(*layer, 60, 66), red));
  EXPECT_EQ(gone->retained().size(), gone_retained);
  EXPECT_TRUE(gone->queued().empty());
}

TEST_F(PaintedImageTest, RegistryKeepsOneLiveLayerPerName) {
  auto first = make("mist");
  auto second = make("mist");
  ASSERT_TRUE(first && second);
  // The name is taken by the first layer, so the second stays unregistered but can still be
  // painted on.
  EXPECT_FALSE(module().register_image(second));
  // Unregistering a layer that does not hold the entry must not drop the one registered under the
  // same name.
  module().unregister_image(*second);
  auto live = module().all_painted_images();
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live.at("mist"), first);

  // Only the registered layer is hibernated.
  first->paint(40, 46);
  second->paint(60, 66);
  app->step();
  module().suspend_all();
  // The written file holds the first layer's stroke and not the second's, although both share the
  // file name.
  EXPECT_TRUE(near_colour(file_pixel("mist_hybernate@2x.png", 40, 46), red));
  EXPECT_TRUE(near_colour(file_pixel("mist_hybernate@2x.png", 60, 66), transparent));

  // Removing the registered layer frees its name, after which the second can take it.
  first->remove_self();
  EXPECT_TRUE(module().all_painted_images().empty());
  EXPECT_TRUE(module().register_image(second));
  EXPECT_EQ(module().all_painted_images().at("mist"), second);
  // An unknown image gives a null pointer and no layer.
  EXPECT_EQ(module().new_painted_image("painted", "no_such_image", "brush.png", 6), nullptr);
}

}  // namespace
}  // namespace game
