/*
 * Drives an ad network plugin that shows test ads inside an App, and checks its events, its layout
 * and the taps it blocks. Loads are answered after a set latency as the App advances, and events
 * reach the listener given to init in a later step, not inside the call. The fixture puts a large
 * tappable rectangle in the scene layer to count taps that get past an ad, and finds the ads by
 * name in the top layer.
 */
#include "platform/input.h"
#include "platform/scene.h"
#include "plugin_test_support.h"

namespace plugins {
namespace {

using nlohmann::json;
using platform::testing::near_colour;
using platform::testing::pixel_at_content;

struct AdNetworkStandInTest : testing::PluginTest {
  std::shared_ptr<platform::AdNetworkPlugin> ads;
  std::vector<json> events;
  int taps_behind = 0;

  void SetUp() override {
    testing::PluginTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one has to stop by itself
    // before it uses the app.
    if (IsSkipped()) return;
    set("plugins.ad_network", true);
    set("ad_stand_in.latency_ms", 300);
    ads = platform::find_plugin<platform::AdNetworkPlugin>("ad_network");
    ASSERT_NE(ads, nullptr);
    ads->init(app->stage(), [this](const json& e) { events.push_back(e); }, {});
    auto game = std::make_shared<platform::Rect>(2000, 2000);
    game->fill = {0.2f, 0.6f, 0.2f, 1};
    game->on_tap = [this](const platform::TapEvent&) { return ++taps_behind, true; };
    app->service<platform::SceneManager>().scene_layer().insert(game);
  }

  std::shared_ptr<platform::DisplayObject> shown(const std::string& name) {
    for (const auto& child : app->service<platform::SceneManager>().top_layer().children())
      if (child->name == name) return child;
    return nullptr;
  }
  void tap(double x, double y) {
    auto& input = app->service<platform::Input>();
    input.inject_touch(platform::TouchEvent::Phase::began, 0, x, y);
    input.inject_touch(platform::TouchEvent::Phase::ended, 0, x, y);
  }
  static json event(const char* type, const char* phase) {
    return {{"type", type}, {"phase", phase}};
  }
  static json error(const char* type, const char* response) {
    return {{"type", type}, {"phase", "error"}, {"response", response}};
  }
};

TEST_F(AdNetworkStandInTest, InterstitialLoadAnswersAfterTheLatencyWithTheConfiguredFill) {
  struct Case {
    bool fill;
    const char* failing;
    json answer;
  };
  // The third case has fill on and still fails: failing_calls is a comma-separated list, and
  // load_i is found behind show_b. The first case leaves an ad loaded, so the second also shows
  // that a failed load leaves none.
  const Case cases[] = {
      {true, "", event("interstitial", "loaded")},
      {false, "", error("interstitial", "No fill")},
      {true, "show_b, load_i", error("interstitial", "Injected error")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.dump());
    set("ad_stand_in.fill", c.fill);
    set("ad_stand_in.failing_calls", c.failing);
    events.clear();
    ads->load_i("unit");
    // With a latency of 300 ms there is no answer at 250 and exactly one at 350.
    app->advance(250);
    EXPECT_TRUE(events.empty());
    app->advance(100);
    EXPECT_EQ(events, std::vector<json>{c.answer});
    EXPECT_EQ(ads->is_loaded_i(), c.fill && !*c.failing);
  }
}

TEST_F(AdNetworkStandInTest, InterstitialCoversTheGameUntilClosed) {
  ads->show_i();  // nothing loaded yet
  app->step();
  EXPECT_EQ(events, std::vector<json>{error("interstitial", "No interstitial loaded")});
  ads->load_i("unit");
  app->advance(400);
  events.clear();

  ads->show_i();
  // Showing uses up the loaded ad and puts the overlay up at once, while the shown event waits for
  // the next step.
  EXPECT_FALSE(ads->is_loaded_i());
  ASSERT_NE(shown("test ad interstitial"), nullptr);
  EXPECT_TRUE(events.empty()) << "an event inside the call";
  app->step();
  EXPECT_EQ(events, std::vector<json>{event("interstitial", "shown")});
  platform::testing::screen(*app).save(root / "interstitial.png");

  tap(187, 333);
  EXPECT_EQ(taps_behind, 0);
  const auto& m = app->metrics();
  // The spot that closes the ad lies 28 units in from the top right corner of the safe area. The
  // overlay goes at once and its event follows a step later, after which the same centre tap
  // reaches the game.
  tap(m.safe_origin_x + m.safe_width - 28, m.safe_origin_y + 28);
  EXPECT_EQ(shown("test ad interstitial"), nullptr);
  app->step();
  EXPECT_EQ(events.back(), event("interstitial", "closed"));
  tap(187, 333);
  EXPECT_EQ(taps_behind, 1);
}

TEST_F(AdNetworkStandInTest, BannerShowsLabelledAtItsEdgeOnceLoaded) {
  ads->show_b("unit", "banner", "center", "bottom");
  app->advance(250);
  EXPECT_EQ(shown("test ad banner"), nullptr);
  EXPECT_FALSE(ads->get_banner_height());
  app->advance(100);
  EXPECT_EQ(events, std::vector<json>{event("banner", "loaded")});
  ASSERT_NE(shown("test ad banner"), nullptr);

  // 320 x 50 points at 750 / 360 pixels a point, reported in pixels off iOS.
  const double density = 750.0 / 360;
  EXPECT_DOUBLE_EQ(ads->get_display_density(), density);
  EXPECT_DOUBLE_EQ(*ads->get_banner_width(), 320 * density);
  EXPECT_DOUBLE_EQ(*ads->get_banner_height(), 50 * density);
  EXPECT_EQ(ads->get_device_type(), "phone");
  const platform::Bounds b = shown("test ad banner")->content_bounds();
  EXPECT_NEAR(b.maxy, 667, 0.5);
  // 320 points are 666.7 pixels, and at 2 pixels to a content unit that is 333.3 units.
  EXPECT_NEAR(b.width(), 320 * density / 2, 1.5);  // content scale 2, stroke aside
  EXPECT_NEAR((b.minx + b.maxx) / 2, 187.5, 0.5);

  const platform::Capture shot = platform::testing::screen(*app);
  shot.save(root / "banner.png");
  // Four units in from the bottom left corner is plain background, clear of the outline and the
  // label.
  EXPECT_TRUE(
      near_colour(pixel_at_content(shot, *app, b.minx + 4, b.maxy - 4), {0.15f, 0.15f, 0.2f, 1}));
  int yellow = 0;
  // Multiplying by 2 turns content units into pixels. The count of yellowish pixels stands for the
  // label, whose text is not read here.
  for (int y = int(b.miny * 2); y < int(b.maxy * 2); ++y)
    for (int x = int(b.minx * 2) + 4; x < int(b.maxx * 2) - 4; ++x) {
      const platform::Color c = shot.pixel(x, y);
      yellow += c.r > 0.8f && c.g > 0.6f && c.b < 0.3f;
    }
  EXPECT_GT(yellow, 200) << "no TEST AD label";

  tap(187.5, b.maxy - 10);
  EXPECT_EQ(taps_behind, 0) << "the banner let a tap through";
  ads->hide_b();
  EXPECT_EQ(shown("test ad banner"), nullptr);
}

TEST_F(AdNetworkStandInTest, BannerLoadIsDroppedWhenHiddenAndFailsWhenToldTo) {
  ads->show_b("unit", "smart_banner", "right", "top");
  app->advance(100);
  // Hidden at 100 ms, before the answer due at 300: the pending load is dropped, and by 500 ms
  // neither an event nor a banner has come.
  ads->hide_b();
  app->advance(400);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(shown("test ad banner"), nullptr);

  set("ad_stand_in.failing_calls", "show_b");
  ads->show_b("unit", "smart_banner", "right", "top");
  app->advance(400);
  EXPECT_EQ(events, std::vector<json>{error("banner", "Injected error")});
  EXPECT_EQ(shown("test ad banner"), nullptr);
}

TEST_F(AdNetworkStandInTest, SmartBannerSpansTheScreenAndIosCountsInPoints) {
  // Another phone in the same world: settings and folders carry over.
  platform::AppOptions options = app->options();
  // The plugin and the old App go first, since assigning a new App straight to the pointer would
  // construct it while the old one still lived. The new App then needs the plugins registered
  // again.
  ads.reset();
  app.reset();
  options.device.pixel_width = 1170;
  options.device.pixel_height = 2532;
  options.device.platform = options.system.platform = "ios";
  options.content_width = 450;
  options.content_height = 712;
  options.headless = true;
  app = std::make_unique<platform::App>(options);
  register_stand_in_plugins();
  auto ios_ads = platform::find_plugin<platform::AdNetworkPlugin>("ad_network");
  ASSERT_TRUE(ios_ads);
  ios_ads->init(app->stage(), [](const json&) {}, {});
  ios_ads->set_banner_padding(44, 34);
  ios_ads->show_b("unit", "smart_banner", "center", "top");
  app->advance(400);
  // This gives 3.25 pixels to a point. On iOS the sizes come back in points, so the full width
  // reads 360 and not 1170.
  const double density = 1170.0 / 360;
  EXPECT_DOUBLE_EQ(*ios_ads->get_banner_width(), 360);
  EXPECT_DOUBLE_EQ(*ios_ads->get_banner_height(), 50);
  const auto& m = app->metrics();
  const platform::Bounds b = shown("test ad banner")->content_bounds();
  EXPECT_NEAR(b.width(), m.screen_width, 1);
  // The padding is in points: 44 of them are 143 pixels, which the content scale turns into
  // content units.
  EXPECT_NEAR(b.miny, m.screen_origin_y + 44 * density / m.content_scale, 1);
}

}  // namespace
}  // namespace plugins
