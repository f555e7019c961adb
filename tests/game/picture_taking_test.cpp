/*
 * Checks the photo dialog over a scene of two plain colours, so that single pixels of a saved
 * picture tell what was in it. Opening the dialog saves a preview without the menu; tapping
 * btn_picture.png closes the dialog, brings the menu back and only then saves the photo. The
 * fixture sends photos to a scratch folder and counts calls of on_dialog_closed, while the tests
 * advance the app's clock by hand between taps and checks.
 */
#include "game/shared/scenes/picture_taking.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/lib/helper_library.h"
#include "platform/capture.h"
#include "platform/files.h"
#include "platform/native.h"
#include "platform/system_info.h"
#include "tests/game/dialog_test_support.h"
#include "tests/game/effects_test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;

// A blue scene with a red bar where the top menu would be.
class menu_scene final : public platform::Scene {
 public:
  void create(const nlohmann::json&) override {
    auto backdrop = std::make_shared<platform::Rect>(2000, 2000);
    backdrop->fill = {0, 0, 1, 1};
    view->insert(backdrop);
    // Inserted after the backdrop and so drawn over it: hiding the menu turns its pixels blue.
    menu = std::make_shared<platform::Rect>(2000, 60);
    menu->y = menu_y;
    menu->fill = {1, 0, 0, 1};
    view->insert(menu);
  }
  static constexpr double menu_y = 40;
  std::shared_ptr<platform::Rect> menu;
};

class PictureTakingTest : public ::testing::Test {
 protected:
  PictureTakingTest() {
    testing::use_built_dialogs();
    // The same scratch folder serves as photo library and as pictures folder, so a saved photo can
    // be both counted by files_in() and read back through Folder::pictures.
    platform::set_photo_library_folder(photos.path());
    platform::set_folder_root(platform::Folder::pictures, photos.path());
    auto& scenes = fixture.app->service<platform::SceneManager>();
    scenes.register_scene("scenes.show", [] { return std::make_shared<menu_scene>(); });
    scenes.go_to("scenes.show");
    scene = std::static_pointer_cast<menu_scene>(scenes.get_scene("scenes.show"));
    // Names the menu as a control outside the dialog, which the dialog hides for the preview and
    // shows again on closing.
    params->external_controls["top_menu"] = scene->menu;
    // The dialog is a singleton that outlives the fixture, so each new fixture has to replace the
    // callback, which points into the one before.
    picture_taking::instance().on_dialog_closed = [this] { ++closed; };
  }

  // Directory order is unspecified, so the tests compare the names only where a single file is
  // expected.
  std::vector<std::string> files_in(const platform::testing::ScratchFolder& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Both lines must agree with the flag, so a mixed or dark colour fails whichever way it is
  // called.
  void expect_red_menu(const platform::Capture& shot, bool red) const {
    const platform::Color menu = fixture.pixel(shot, 200, menu_scene::menu_y);
    EXPECT_EQ(menu.r > 0.8 && menu.b < 0.2, red);
    EXPECT_EQ(menu.b > 0.8 && menu.r < 0.2, !red);
  }

  testing::effects_app fixture;
  platform::testing::ScratchFolder photos;
  std::shared_ptr<menu_scene> scene;
  std::shared_ptr<picture_dialog_params> params = std::make_shared<picture_dialog_params>();
  int closed = 0;
};

TEST_F(PictureTakingTest, ThePreviewLeavesTheMenuOutWhileThePhotoShowsIt) {
  picture_taking& dialog = picture_taking::instance();
  dialog.show_dialog(params);
  fixture.app->advance(400);
  EXPECT_FALSE(scene->menu->visible);
  EXPECT_EQ(params->tmp_shot_width, fixture.app->metrics().screen_width);
  EXPECT_EQ(params->tmp_shot_height, fixture.app->metrics().screen_height);
  const std::optional<platform::Capture> preview = testing::picture_as_screen(
      *fixture.app, helper_library::instance().SaveDirectory, dialog.save_shot_name);
  ASSERT_TRUE(preview);
  expect_red_menu(*preview, false);
  // Shown in the dialog undistorted, with the screen's proportions.
  const auto overlay =
      fixture.app->service<platform::SceneManager>().get_scene(picture_taking::scene_name);
  std::shared_ptr<platform::Image> shown;
  // Finds the preview by file name among the overlay's images, as the dialog has other pictures
  // too.
  for (const auto& object : render::get_child_objects(*overlay->view))
    if (auto image = std::dynamic_pointer_cast<platform::Image>(object);
        image && image->resolved_path().filename() == dialog.save_shot_name)
      shown = image;
  ASSERT_TRUE(shown);
  EXPECT_NEAR(shown->width() / shown->height(), params->tmp_shot_width / params->tmp_shot_height,
              1e-9);
  // Kept in the output folder for looking at; its contents are not checked.
  platform::capture_screen(*fixture.app)
      ->save_png(fs::path(SALON_TEST_OUTPUT) / "picture_taking_dialog.png");

  // Two taps within one bounce: one photo, one close.
  ASSERT_TRUE(testing::tap_member(*fixture.app, "btn_picture.png"));
  fixture.app->advance(100);
  ASSERT_TRUE(testing::tap_member(*fixture.app, "btn_picture.png"));
  // Now 600 ms after the first tap: the dialog has closed and the menu is back, but no photo
  // exists yet. It is taken once the dialog is out of the picture, within the next 600 ms.
  fixture.app->advance(100 + 400);
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(scene->menu->visible);
  EXPECT_TRUE(files_in(photos).empty());
  fixture.app->advance(600);
  const std::vector<std::string> taken = files_in(photos);
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_TRUE(taken[0].ends_with(".jpeg")) << taken[0];
  const std::optional<platform::Capture> photo =
      testing::picture_as_screen(*fixture.app, platform::Folder::pictures, taken[0]);
  ASSERT_TRUE(photo);
  expect_red_menu(*photo, true);
  // No dialog is left in it: the middle is the scene's own blue.
  EXPECT_GT(fixture.pixel(*photo, 200, 356).b, 0.8);
}

TEST_F(PictureTakingTest, OtherButtonsCloseWithoutAPhoto) {
  platform::SystemInfo system;
  system.platform = "android";
  system.target_store = "google";
  system.android_package_name = "google.free.salon.example";
  platform::install_system_info(system);
  helper_library::instance().appstore_config = {{"google_free", {{"rate_appid", "x"}}}};
  struct Case {
    const char* button;
    int closed;
    std::size_t opened_urls;
  };
  // Only btn_rate.png reports through on_dialog_closed; cancel and close leave the count at 0.
  const Case cases[] = {{"btn_cancel.png", 0, 0}, {"btn_close.png", 0, 0}, {"btn_rate.png", 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    closed = 0;
    picture_taking::instance().show_dialog(params);
    fixture.app->advance(400);
    ASSERT_TRUE(testing::tap_member(*fixture.app, c.button));
    // 2100 ms in all, well past the 1200 ms within which btn_picture.png gives its photo, so one
    // taken by mistake would have turned up.
    fixture.app->advance(200 + 400 + 1500);
    EXPECT_EQ(fixture.app->service<platform::SceneManager>().overlay_name(), "");
    EXPECT_EQ(closed, c.closed);
    EXPECT_TRUE(scene->menu->visible);
    EXPECT_TRUE(files_in(photos).empty());
  }
  // Counted over all three cases: the rate button opened one page, and the other two opened none.
  ASSERT_EQ(platform::opened_urls().size(), 1u);
  EXPECT_NE(platform::opened_urls()[0].find("google.free.salon.example"), std::string::npos);
  // Each opening replaced the one preview.
  EXPECT_EQ(files_in(fixture.temporary),
            std::vector<std::string>{picture_taking::instance().save_shot_name});
}

TEST_F(PictureTakingTest, AnUnreadablePreviewLeavesTheFrameEmptyAndTheButtonsWork) {
  // A folder under the preview's name keeps the file from being written or read there.
  fs::create_directories(fixture.temporary / picture_taking::instance().save_shot_name);
  picture_taking::instance().show_dialog(params);
  fixture.app->advance(400);
  ASSERT_TRUE(testing::tap_member(*fixture.app, "btn_picture.png"));
  fixture.app->advance(200 + 1000);
  EXPECT_EQ(closed, 1);
  // The photo goes to its own folder, so it is still saved when the preview failed.
  EXPECT_EQ(files_in(photos).size(), 1u);
}

}  // namespace
}  // namespace game
