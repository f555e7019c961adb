/*
 * Checks how dialogs opens and closes an overlay above a running scene. Two small scenes stand in
 * for the game's own: one fills the view, the other draws a cover and a panel, and both note their
 * taps in one shared log. The tests move the clock to set times to look at a slide halfway and at
 * its end, then tap to see which scene receives the touch.
 */
#include "game/lib/dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/lib/effects.h"
#include "platform/capture.h"
#include "tests/game/effects_test_app.h"

namespace game {
namespace {

using testing::effects_app;

// A scene whose whole view is a tap target that notes its taps.
class tap_scene : public platform::Scene {
 public:
  explicit tap_scene(std::vector<std::string>& log) : log_(log) {}
  void create(const nlohmann::json&) override {
    auto backdrop = std::make_shared<platform::Rect>(2000, 2000);
    backdrop->on_tap = [this](const platform::TapEvent&) {
      log_.push_back(name() + " tapped");
      return true;
    };
    view->insert(backdrop);
  }

 private:
  std::vector<std::string>& log_;
};

// A dialog as the game draws them: the grey cover and a small panel in the middle.
class panel_dialog : public platform::Scene {
 public:
  explicit panel_dialog(std::vector<std::string>& log) : log_(log) {}
  void create(const nlohmann::json&) override {
    effects::instance().create_screen_cover(*view);
    auto panel =
        std::make_shared<platform::Image>(platform::Folder::resource, "images/panel.png", 300, 200);
    // Centred here, the 300 by 200 panel spans 50 to 350 across and 256 to 456 down. A tap at 20,
    // 40 therefore misses it and one at 200, 356 hits its middle.
    panel->x = 200;
    panel->y = 356;
    panel->on_tap = [this](const platform::TapEvent&) {
      log_.push_back("panel tapped");
      return true;
    };
    view->insert(panel);
  }

 private:
  std::vector<std::string>& log_;
};

class DialogsTest : public ::testing::Test {
 protected:
  DialogsTest() {
    // Both scenes must be registered before they are opened by name. The factories pass on the
    // fixture's log by reference, so taps on either scene land in one list in order.
    scenes.register_scene("scenes.makeup", [this] { return std::make_shared<tap_scene>(log); });
    scenes.register_scene("shared.scenes.confirm",
                          [this] { return std::make_shared<panel_dialog>(log); });
    scenes.go_to("scenes.makeup");
  }

  effects_app fixture;
  platform::SceneManager& scenes = fixture.app->service<platform::SceneManager>();
  std::vector<std::string> log;
};

TEST_F(DialogsTest, DialogSlidesInFromTheLeftOverItsCoverWhichSwallowsTaps) {
  dialogs& d = dialogs::instance();
  ASSERT_TRUE(d.open_dialog("shared.scenes.confirm"));
  EXPECT_EQ(scenes.overlay_name(), "shared.scenes.confirm");
  auto dialog = scenes.get_scene("shared.scenes.confirm");
  fixture.advance_to(200);
  EXPECT_TRUE(scenes.in_effect());
  // Halfway through the slide the view is still left of its resting place at 0.
  EXPECT_LT(dialog->view->x, 0);
  fixture.advance_to(400);
  EXPECT_FALSE(scenes.in_effect());
  EXPECT_EQ(dialog->view->x, 0);

  fixture.tap(20, 40);  // on the cover, beside the panel
  fixture.tap(200, 356);
  // A single entry proves both points: the first tap reached neither the panel nor the scene
  // below.
  EXPECT_EQ(log, std::vector<std::string>{"panel tapped"});

  // White scene under the 0.45 grey cover; the panel's own colour in the middle.
  std::optional<platform::Capture> shot = platform::capture_screen(*fixture.app);
  ASSERT_TRUE(shot);
  const platform::Color covered = fixture.pixel(*shot, 20, 40);
  // The cover is a grey of 0.8 at 0.45 opacity, so white becomes 0.55 * 1 + 0.45 * 0.8 = 0.91.
  EXPECT_NEAR(covered.r, 1 - 0.45 * 0.2, 0.02);
  EXPECT_NEAR(covered.g, covered.r, 0.01);
  const platform::Color panel = fixture.pixel(*shot, 200, 356);
  EXPECT_NEAR(panel.g, 245 / 255.0, 0.02);
  EXPECT_NEAR(panel.b, 250 / 255.0, 0.02);
  shot->save_png(std::filesystem::path(SALON_TEST_OUTPUT) / "dialogs_test_dialog.png");
}

TEST_F(DialogsTest, ClosingRunsTheCloseHandlerFirstThenSlidesOutToTheRight) {
  dialogs& d = dialogs::instance();
  d.open_dialog("shared.scenes.confirm");
  fixture.advance_to(400);
  // Held here so that the view can still be read during the slide out.
  auto dialog = scenes.get_scene("shared.scenes.confirm");
  std::string overlay_when_called;
  d.close_dialog([&] { overlay_when_called = scenes.overlay_name(); });
  // No time has passed since the call, so the handler ran inside close_dialog, while the dialog
  // was still the overlay.
  EXPECT_EQ(overlay_when_called, "shared.scenes.confirm");
  fixture.advance_to(600);
  EXPECT_GT(dialog->view->x, 0);
  fixture.advance_to(800);
  EXPECT_EQ(scenes.overlay_name(), "");
  // The closed dialog is removed, not just hidden.
  EXPECT_FALSE(scenes.get_scene("shared.scenes.confirm"));

  d.close_dialog();  // nothing open: harmless
  // The same point the cover swallowed in the test above now reaches the scene, so the cover went
  // with its dialog.
  fixture.tap(20, 40);
  EXPECT_EQ(log, std::vector<std::string>{"scenes.makeup tapped"});
}

}  // namespace
}  // namespace game
