#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "game/lib/dialogs.h"
#include "platform/display.h"
#include "platform/scene.h"

namespace game {

// What the caller hands the picture dialog: the display objects that must not show in the
// preview (the top menu puts its group under "top_menu"). The dialog writes the preview's size
// back into it.
struct picture_dialog_params {
  std::map<std::string, std::weak_ptr<platform::DisplayObject>> external_controls;
  double tmp_shot_width = 0;
  double tmp_shot_height = 0;
};

struct shot_size {
  double width = 0;
  double height = 0;
};

// The photo dialog: a clean preview of the scene (no top menu, no banner backdrop) in a framed
// dialog; "save" puts a photo of the scene as the player then sees it into the photo library a
// moment after the dialog has gone, "rate" opens the store's rating page.
class picture_taking : public std::enable_shared_from_this<picture_taking> {
 public:
  static constexpr const char* module_name = "shared.scenes.picture_taking";
  static constexpr const char* scene_name = "shared.scenes.picture_taking";
  static constexpr const char* document = "picture_taking";
  static constexpr double photo_delay = 1000;
  static picture_taking& instance();

  picture_taking();

  std::shared_ptr<picture_dialog_params> dialog_params;
  // In the picture folder; read back through the image variants, as the game's own images are.
  const std::string save_shot_name;
  const std::string load_shot_name = "lumoragamesllcgametmpshot.jpeg";
  // Run when the photo or rate button closes the dialog.
  std::function<void()> on_dialog_closed;

  void show_dialog(std::shared_ptr<picture_dialog_params> params);

  // The overlay's handlers; its view goes with the overlay.
  void create(platform::Group& view);
  void hide(platform::ScenePhase phase);

  // The buttons' actions.
  void take_picture_tap();
  void rate_tap();
  void cancel_picture_taking();

  // The whole screen at full device resolution into `save_shot_name`, as a JPEG of the best
  // quality; nothing when the capture or the file failed.
  std::optional<shot_size> save_screenshot_tmp();
  void capture_photo();
  // The screen as it is now into the photo library; the path of the photo.
  std::optional<std::filesystem::path> take_screenshot();

  static void make_external_controls_invisible(const picture_dialog_params& params);
  static void make_external_controls_visible(const picture_dialog_params& params);

 private:
  void close(bool by_action);

  dialog_buttons buttons_;
};

}  // namespace game
