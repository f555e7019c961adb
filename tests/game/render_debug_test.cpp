#include "game/lib/render_debug.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "platform/data.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/system_info.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using Phase = platform::TouchEvent::Phase;
using testing::test_app;

// The inspect layout on the stage: sky and backdrop directly, the star inside a plain group
// beside a plain rectangle.
class RenderDebugTest : public ::testing::Test {
 protected:
  // Save writes the document back where it came from: a copy of the fixtures.
  explicit RenderDebugTest(const char* profile = "phone")
      : fixture({.data = "effects", .writable_data = true, .profile = profile}) {
    helper_library::instance().preload_json("inspect");
    render& r = render::instance();
    sky = r.new_positioned_image("inspect", "sky");
    star = r.new_positioned_image("inspect", "star");
    stage().insert(sky);
    holder->insert(star);
    holder->insert(plain);
    stage().insert(holder);
  }
  platform::Stage& stage() { return fixture.app->stage(); }
  void press(double x, double y, int moves = 0) {
    auto& input = fixture.app->service<platform::Input>();
    input.inject_touch(Phase::began, 0, x, y);
    for (int i = 0; i < moves; ++i) input.inject_touch(Phase::moved, 0, x, y);
    input.inject_touch(Phase::ended, 0, x, y);
  }
  double width() { return fixture.app->metrics().content_width; }

  test_app fixture;
  const platform::testing::ScratchFolder& resources = fixture.resources;
  std::shared_ptr<layout_image> sky, star;
  std::shared_ptr<platform::Group> holder = std::make_shared<platform::Group>();
  std::shared_ptr<platform::Rect> plain = std::make_shared<platform::Rect>(10, 10);
  render_debug& inspector = render_debug::instance();
};

TEST_F(RenderDebugTest, WalkEntersEveryChildButListsOnlyLayoutImagesWhenAsked) {
  using list = std::vector<std::shared_ptr<platform::DisplayObject>>;
  EXPECT_EQ(render_debug::get_all_stage_objects(stage(), true), (list{sky, star}));
  EXPECT_EQ(render_debug::get_all_stage_objects(stage(), false), (list{sky, holder, star, plain}));
}

TEST_F(RenderDebugTest, NextAndPrevWrapAroundTheCollectedObjects) {
  inspector.init("inspect");
  ASSERT_EQ(inspector.all_objects.size(), 2u);
  EXPECT_EQ(inspector.selected(), sky);
  EXPECT_EQ(inspector.info_lines().front(), "file: sky.png");
  const double x = width() - 50;
  press(x, 50);  // Prev from the first
  EXPECT_EQ(inspector.selected(), star);
  EXPECT_EQ(inspector.info_lines().front(), "file: star.png");
  press(x, 20);  // Next from the last
  EXPECT_EQ(inspector.selected(), sky);
  press(x, 20);
  EXPECT_EQ(inspector.selected(), star);

  // Every object, shapes outlined in red while selected and given back their own stroke after.
  plain->stroke_width = 3;
  inspector.init("inspect", false);
  ASSERT_GE(inspector.all_objects.size(), 4u);  // the scene manager's layers are groups too
  for (std::size_t i = 0; i < inspector.all_objects.size() && inspector.selected() != plain; ++i)
    inspector.select_next();
  ASSERT_EQ(inspector.selected(), plain);
  EXPECT_EQ(plain->stroke_width, 1);
  EXPECT_EQ(plain->stroke.r, 1);
  inspector.select_next();
  EXPECT_EQ(plain->stroke_width, 3);
}

TEST_F(RenderDebugTest, ArrowsNudgeOneUnitAtATimeAndSaveWritesThePercentagesBack) {
  inspector.init("inspect");
  inspector.select_next();
  ASSERT_EQ(inspector.selected(), star);
  const double x0 = star->x, y0 = star->y;
  press(width() - 110, 50, 2);  // ">": every move of the touch nudges, and its end once more
  press(width() - 130, 75);     // the turned "^": down
  EXPECT_EQ(star->x, x0 + 3);
  EXPECT_EQ(star->y, y0 + 1);
  const double x_perc = render_debug::get_percent_x(star->x);
  const double y_perc = render_debug::get_percent_y(star->y);
  EXPECT_EQ(star->center_x_perc, x_perc);
  EXPECT_EQ(star->center_y_perc, y_perc);
  const std::vector<std::string> info = inspector.info_lines();
  ASSERT_EQ(info.size(), 7u);
  EXPECT_EQ(info[5], "width: 40");

  ::testing::internal::CaptureStdout();
  press(width() - 50, 80);  // Save
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Layout saved to " + (resources / "json" / "inspect.json").string() + "\n");
  const auto saved = platform::json_read_file(resources / "json" / "inspect.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["star.png"]["center_x_perc"], x_perc);
  EXPECT_EQ((*saved)["star.png"]["center_y_perc"], y_perc);
  EXPECT_EQ((*saved)["sky.png"]["center_x_perc"], 50);

  // Reset puts the object back but leaves the table as nudged.
  press(45, 80);
  EXPECT_EQ(star->x, x0);
  EXPECT_EQ(star->y, y0);
  const nlohmann::json* table = helper_library::instance().get_scene_table("inspect");
  EXPECT_EQ((*table)["star.png"]["center_x_perc"], x_perc);

  press(45, 50);  // Bottom
  EXPECT_EQ(inspector.panel->y, fixture.app->metrics().content_height - 100);
  press(45, 20 + inspector.panel->y);  // Top
  EXPECT_EQ(inspector.panel->y, 0);
}

TEST_F(RenderDebugTest, PanelSpansTheScreenRatherThanTheContentArea) {
  // 1080 x 1920 shows a little more than the 400 units of content across.
  const platform::ScreenMetrics& m = fixture.app->metrics();
  ASSERT_GT(m.screen_width - m.content_width, 0.4);
  const double left = m.screen_origin_x, right = m.screen_origin_x + m.screen_width;
  inspector.init("inspect");
  const platform::Bounds band = inspector.panel->children().front()->content_bounds();
  EXPECT_NEAR(band.minx, left, 1e-9);
  EXPECT_NEAR(band.maxx, right, 1e-9);
  std::vector<double> next_x;
  for (const auto& child : inspector.panel->children()) {
    const auto* button = dynamic_cast<const platform::Group*>(child.get());
    if (!button || button->num_children() != 2) continue;
    const auto* label = dynamic_cast<const platform::Text*>(button->children()[1].get());
    if (label && label->text() == "Next") next_x.push_back(button->local_to_content({0, 0}).x);
  }
  ASSERT_EQ(next_x.size(), 1u);
  EXPECT_NEAR(next_x.front(), right - 50, 1e-9);
}

TEST_F(RenderDebugTest, DebuggerStartsOnlyInTheSimulatorAndWithoutAShell) {
  const std::string pid = std::to_string(getpid());
  // Without a shell the ";" is part of the file name; a shell would end the command there.
  const std::string touches = "touch " + (resources / "debugger_{pid};x").string();
  struct Case {
    bool simulator;
    std::string command;
    const char* printed;
    bool ran;
  };
  const Case cases[] = {
      {false, touches, "", false},
      {true, touches, "Started debug\n", true},
      {true, "/nonexistent/debugger {pid}", "render_debug: the debugger did not start\n", false},
      {true, "   ", "render_debug: the debugger did not start\n", false},
  };
  const fs::path marker = resources / ("debugger_" + pid + ";x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + (c.simulator ? " in the simulator" : ""));
    fs::remove(marker);
    fixture.app->settings().set("development.debugger_command", c.command);
    fixture.app->system_info().simulator = c.simulator;
    fixture.take_log();
    inspector.enable_debug();
    EXPECT_EQ(fixture.take_log(), c.printed);
    // The debugger runs beside the game: wait for it to have done its work, however busy the
    // machine; the bound only ends a debugger that hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (c.ran && !fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fs::exists(marker), c.ran);
  }
}

TEST_F(RenderDebugTest, FollowsTheSceneTheGameSettlesOn) {
  class inspect_scene : public platform::Scene {
   public:
    void create(const nlohmann::json&) override {
      if (auto image = render::instance().new_positioned_image("inspect", "backdrop"))
        view->insert(image);
    }
  };
  auto& scenes = fixture.app->service<platform::SceneManager>();
  scenes.register_scene("scenes.inspect", [] { return std::make_shared<inspect_scene>(); });
  inspector.follow_scenes();
  scenes.go_to("scenes.inspect", platform::SceneEffect::fade, 200);
  fixture.app->advance(100);
  EXPECT_FALSE(inspector.panel);
  fixture.app->advance(150);
  ASSERT_TRUE(inspector.panel);
  EXPECT_EQ(inspector.scene_name, "inspect");
  EXPECT_EQ(inspector.all_objects.size(), 3u);
  EXPECT_EQ(inspector.panel->parent(), &scenes.top_layer());
}

TEST_F(RenderDebugTest, TextureUsageCountsEachPictureOnce) {
  // The backdrop is 1024 x 512 pixels: 2 MB of texture however often it is shown.
  const double small = render_debug::get_vram_usage_mb();
  for (int i = 0; i < 2; ++i) stage().insert(render::instance().new_image("inspect", "backdrop"));
  EXPECT_DOUBLE_EQ(render_debug::get_vram_usage_mb(), small + 2);
}

class RenderDebugTabletTest : public RenderDebugTest {
 protected:
  RenderDebugTabletTest() : RenderDebugTest("tablet") {}
};

TEST_F(RenderDebugTabletTest, PercentagesUseTheActualContentSizeAndTheSlightlyLargerDivisor) {
  ASSERT_NEAR(fixture.app->metrics().screen_width, 450, 1e-9);
  EXPECT_EQ(render_debug::get_percent_x(225), 50);
  // The renderer puts 50 % at 299.75 here; read back with 7.125 it comes out a little under.
  EXPECT_EQ(render_debug::get_percent_y(299.75), 49.96);
  inspector.init("inspect");
  EXPECT_EQ(inspector.info_lines()[3], "x perc: 50");
}

}  // namespace
}  // namespace game
