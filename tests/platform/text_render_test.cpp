/*
 * Checks how text is laid out and drawn by putting it on a grey stage, capturing the screen and
 * looking for pixels of given colours. The window has two device pixels per content unit, so pixel
 * positions are halved before they are compared with sizes and bounds. The fixture copies a font
 * into a fresh folder first, and one test names a font that is absent to see how that is reported.
 */
#include <gtest/gtest.h>

#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;

struct TextTest : ::testing::Test {
  std::filesystem::path root = fresh_folder();
  std::unique_ptr<App> app = make_app(200, 200, 100, 100);

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(copy_system_font(root / "fonts/sans.ttf"));
    // Mid grey fails the red, light and dark tests alike, so what those tests find comes from the
    // text and not from its background.
    auto backdrop = std::make_shared<Rect>(100, 100);
    backdrop->fill = {0.5f, 0.5f, 0.5f, 1};
    backdrop->x = backdrop->y = 50;
    app->stage().insert(backdrop);
  }
  // Device rows within the text's box where some pixel matches.
  struct Rows {
    // Stays at -1 when no row matches, so callers must check first before comparing rows.
    int first = -1, last = -1;
  };
  // One matching pixel settles a row, so the inner loop stops there. Rows are visited from the
  // top, which leaves last at the lowest match; gaps between the two are not recorded.
  static Rows rows_matching(const Capture& shot, const std::function<bool(Color)>& match) {
    Rows rows;
    for (int y = 0; y < shot.pixel_height(); ++y)
      for (int x = 0; x < shot.pixel_width(); ++x)
        if (match(shot.pixel(x, y))) {
          if (rows.first < 0) rows.first = y;
          rows.last = y;
          break;
        }
    return rows;
  }
  static int count(const Capture& shot, const std::function<bool(Color)>& match) {
    int n = 0;
    for (int y = 0; y < shot.pixel_height(); ++y)
      for (int x = 0; x < shot.pixel_width(); ++x) n += match(shot.pixel(x, y));
    return n;
  }
};

// These three tests are strict, so edge pixels blended with the grey are not counted. Blue is not
// looked at, which is enough for the colours in these scenes.
bool is_red(Color c) {
  return c.r > 0.9f && c.g < 0.1f;
}
bool is_light(Color c) {
  return c.r > 0.9f && c.g > 0.9f;
}
bool is_dark(Color c) {
  return c.r < 0.1f && c.g < 0.1f;
}

// Without a wrap width the text's width follows its glyphs; with one it is the wrap width itself,
// even if the line is shorter. A width of 90 centred on 50 ends at 95, where right-aligned ink
// must stop.
TEST_F(TextTest, DrawsInItsColourAtContentSizeAndAlignsInItsWrapWidth) {
  auto text = std::make_shared<Text>("Salon", "fonts/sans.ttf", 12);
  text->color = red;
  text->x = text->y = 50;
  app->stage().insert(text);
  EXPECT_GT(text->width(), 20);
  EXPECT_LT(text->width(), 50);
  EXPECT_NEAR(text->height(), 14, 3);  // rendered at 24 px, shown at 12 units
  const Capture shot = screen(*app);
  EXPECT_GT(count(shot, is_red), 50);
  const Bounds b = text->content_bounds();
  for (int y = 0; y < shot.pixel_height(); ++y)
    for (int x = 0; x < shot.pixel_width(); ++x)
      if (is_red(shot.pixel(x, y))) {
        // The margin of 0.5 units is one device pixel, which allows for rounding at the edge of
        // the bounds.
        ASSERT_GE(x / 2.0, b.minx - 0.5);
        ASSERT_LE(x / 2.0, b.maxx + 0.5);
      }

  text->wrap_width = 90;
  text->align = TextAlign::right;
  EXPECT_EQ(text->width(), 90);
  const Capture right = screen(*app);
  int rightmost = 0;
  for (int y = 0; y < right.pixel_height(); ++y)
    for (int x = 0; x < right.pixel_width(); ++x)
      if (is_red(right.pixel(x, y))) rightmost = std::max(rightmost, x);
  EXPECT_NEAR(rightmost / 2.0, 95, 2);  // box from 5 to 95
}

// The text is not put on the stage, so its height has to be measured on request. The single-line
// height is taken before the wrap width is set; more than 2.5 times that means at least three
// lines. The wrap width is still 40 for "short", which fits on one line.
TEST_F(TextTest, WrapsIntoMoreLinesAndFollowsTextChanges) {
  auto text = std::make_shared<Text>("one two three four five six", "fonts/sans.ttf", 10);
  const double one_line = text->height();
  text->wrap_width = 40;
  EXPECT_GT(text->height(), 2.5 * one_line);
  text->set_text("short");
  const double short_height = text->height();
  EXPECT_NEAR(short_height, one_line, 1);
}

// Light must reach lower than the red letters and dark must start higher, which is why last rows
// are compared for one and first rows for the other.
TEST_F(TextTest, EmbossedHasLightBelowAndDarkAbove) {
  auto text = std::make_shared<Text>("HHH", "fonts/sans.ttf", 16);
  text->color = red;
  text->embossed = true;
  text->x = text->y = 50;
  app->stage().insert(text);
  const Capture shot = screen(*app);
  const Rows red_rows = rows_matching(shot, is_red);
  const Rows light_rows = rows_matching(shot, is_light);
  const Rows dark_rows = rows_matching(shot, is_dark);
  // Needed before the comparisons: a colour that is absent gives -1, and a missing dark edge would
  // then pass as lying above the red.
  ASSERT_GE(red_rows.first, 0);
  ASSERT_GE(light_rows.first, 0);
  ASSERT_GE(dark_rows.first, 0);
  EXPECT_GT(light_rows.last, red_rows.last);
  EXPECT_LT(dark_rows.first, red_rows.first);
}

TEST_F(TextTest, MissingFontDrawsNothingAndSaysSoOnce) {
  auto text = std::make_shared<Text>("Salon", "fonts/none.ttf", 12);
  text->color = red;
  text->x = text->y = 50;
  app->stage().insert(text);
  // Logging is captured from before the first step, and the missing font may be reported only once
  // across that step and the capture after it.
  const auto said = keep_log(*app);
  app->step();
  const Capture shot = screen(*app);
  EXPECT_EQ(count(shot, is_red), 0);
  EXPECT_EQ(std::count(said->begin(), said->end(), '\n'), 1) << *said;
  EXPECT_NE(said->find("fonts/none.ttf"), std::string::npos);
}

}  // namespace
}  // namespace platform
