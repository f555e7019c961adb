/*
 * Captures the screen with chosen controls hidden, shows the result as a preview in a dialog, and
 * answers the buttons with a delayed photo, the rating page or a plain close. The single module
 * instance holds the state: show_dialog stores the params and captures before it opens the
 * overlay, create then reads the file and its size, and hide brings the controls back. The photo
 * is a second capture, made by a timer after the tap, not a copy of the preview.
 */
#include "game/shared/scenes/picture_taking.h"

#include <algorithm>

#include "game/lib/ads_library.h"
#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/helper_library.h"
#include "game/lib/parental_gate.h"
#include "game/lib/render.h"
#include "game/shared/marketing.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/modules.h"

namespace game {

namespace {

// Holds no state of its own: a new one is built by the registered factory, while the params and
// buttons stay in the module instance.
class picture_taking_scene final : public platform::Scene {
 public:
  void create(const nlohmann::json&) override { picture_taking::instance().create(*view); }
  void hide(platform::ScenePhase phase, const nlohmann::json&) override {
    picture_taking::instance().hide(phase);
  }
};

}  // namespace

picture_taking& picture_taking::instance() {
  return platform::module_instance<picture_taking>(module_name);
}

// The suffix goes before the extension, so "@2x" would make the name end in "@2x.jpeg". Apart from
// the suffix the name must match `load_shot_name`, or the preview would not be found.
picture_taking::picture_taking()
    : save_shot_name("lumoragamesllcgametmpshot" + platform::App::current().image_suffix() +
                     ".jpeg") {}

// Null params become an empty set, so the dereferences below hold. When the capture fails, the
// sizes stay as the caller passed them.
void picture_taking::show_dialog(std::shared_ptr<picture_dialog_params> params) {
  dialog_params = params ? std::move(params) : std::make_shared<picture_dialog_params>();
  make_external_controls_invisible(*dialog_params);
  ads_library& ads = ads_library::instance();
  ads.hide_ads();
  ads.set_banner_background_invisible();
  // Captured before the overlay opens, or the dialog would appear in its own preview.
  if (const std::optional<shot_size> size = save_screenshot_tmp()) {
    dialog_params->tmp_shot_width = size->width;
    dialog_params->tmp_shot_height = size->height;
  }
  ads.set_banner_background_visible();
  platform::App::current().service<platform::SceneManager>().register_scene(
      scene_name, [] { return std::make_shared<picture_taking_scene>(); });
  dialogs::instance().open_dialog(scene_name);
}

void picture_taking::create(platform::Group& view) {
  // The module instance outlives the overlay, so the buttons of the previous opening are dropped
  // first.
  buttons_ = dialog_buttons();
  const std::shared_ptr<platform::Group> panel = dialogs::create_panel(view);

  // The preview takes the place of the layout's picture, as large as fits there undistorted: a
  // tablet's screen is wider than a phone's. Without a readable file the place stays empty.
  auto picture = std::make_shared<platform::Group>();
  if (std::optional<nlohmann::json> info = render::instance().get_image_info(document, "picture")) {
    picture->x = (*info)["center_x_nopad"].get<double>();
    picture->y = (*info)["center_y_nopad"].get<double>();
    double width = helper_library::get_typed_value(*info, "img_width_px", 0.0);
    double height = helper_library::get_typed_value(*info, "img_height_px", 0.0);
    if (dialog_params && dialog_params->tmp_shot_width > 0 && dialog_params->tmp_shot_height > 0) {
      // The smaller ratio wins, so neither side leaves the box: an 800 by 400 shot in a 400 by 300
      // box gives min(0.5, 0.75) and becomes 400 by 200. A shot smaller than the box is enlarged.
      const double fit =
          std::min(width / dialog_params->tmp_shot_width, height / dialog_params->tmp_shot_height);
      width = dialog_params->tmp_shot_width * fit;
      height = dialog_params->tmp_shot_height * fit;
    }
    auto preview = std::make_shared<platform::Image>(helper_library::instance().SaveDirectory,
                                                     load_shot_name, width, height);
    if (preview->loaded()) picture->insert(preview);
  }
  panel->insert(picture);

  // Turns a member function into a tap handler that looks the instance up at the tap and captures
  // no reference to the view.
  const auto act = [](void (picture_taking::*tap)()) {
    return [tap] {
      (instance().*tap)();
      return false;
    };
  };
  buttons_.add(dialogs::add_to_panel(*panel, "dialogs_common", "btn_close"),
               act(&picture_taking::cancel_picture_taking));
  buttons_.add(dialogs::add_to_panel(*panel, document, "btn_picture"),
               act(&picture_taking::take_picture_tap));
  buttons_.add(dialogs::add_to_panel(*panel, document, "btn_cancel"),
               act(&picture_taking::cancel_picture_taking));
  buttons_.add(dialogs::add_to_panel(*panel, document, "btn_rate"), act(&picture_taking::rate_tap));
}

void picture_taking::hide(platform::ScenePhase phase) {
  if (phase == platform::ScenePhase::did && dialog_params)
    make_external_controls_visible(*dialog_params);
}

// A cancel hands over an empty function, so the dialog closes without running `on_dialog_closed`.
void picture_taking::close(bool by_action) {
  dialogs::instance().close_dialog(by_action ? on_dialog_closed : std::function<void()>());
}

void picture_taking::take_picture_tap() {
  ads_library::instance().show_banner();
  audio_library::instance().play_audio("picture");
  // Only starts a timer, so the close below is still requested before the capture.
  capture_photo();
  close(true);
}

void picture_taking::rate_tap() {
  close(true);
  ads_library::instance().show_banner();
  // The rating and its analytics event both sit in the callback, so neither happens until the gate
  // calls it.
  parental_gate::before_leaving([] {
    marketing::instance().handle_rate_game();
    analytics_library::instance().log_event("rate", "picture_dialog_rate_button");
  });
}

void picture_taking::cancel_picture_taking() {
  ads_library::instance().show_banner();
  close(false);
}

std::optional<shot_size> picture_taking::save_screenshot_tmp() {
  // The last preview goes first, so that a failed capture shows an empty place, not an old photo.
  const platform::Folder folder = helper_library::instance().SaveDirectory;
  platform::delete_file(folder, save_shot_name);
  const std::optional<platform::Capture> shot = platform::capture_screen(platform::App::current());
  if (!shot) return std::nullopt;
  const std::optional<std::filesystem::path> path = platform::resolve(folder, save_shot_name);
  // Without a path the save is not tried; either failure leaves the caller without a size.
  if (!path || !shot->save_jpeg(*path, 1)) {
    platform::log(platform::Severity::warning, "Unable to save the preview " + save_shot_name);
    return std::nullopt;
  }
  // Only the ratio of the two matters to the preview, since create scales them to the layout's
  // box.
  return shot_size{shot->content_width(), shot->content_height()};
}

void picture_taking::capture_photo() {
  // By the time it fires the dialog has gone and the top menu is back, as the player sees it.
  platform::timer(weak_from_this(), photo_delay,
                  [this](const platform::TimerEvent&) { take_screenshot(); });
}

// The banner backdrop is hidden just for the capture and returns whatever the outcome. A failed
// capture and a failed save both leave `photo` empty and share one warning.
std::optional<std::filesystem::path> picture_taking::take_screenshot() {
  ads_library& ads = ads_library::instance();
  ads.set_banner_background_invisible();
  std::optional<std::filesystem::path> photo;
  if (const std::optional<platform::Capture> shot =
          platform::capture_screen(platform::App::current()))
    photo = platform::save_to_photo_library(*shot, ".jpeg");
  ads.set_banner_background_visible();
  if (!photo) platform::log(platform::Severity::warning, "Unable to save the photo");
  return photo;
}

// The map holds weak pointers, so a control destroyed in the meantime is skipped.
void picture_taking::make_external_controls_invisible(const picture_dialog_params& params) {
  for (const auto& [name, control] : params.external_controls)
    if (auto object = control.lock()) object->visible = false;
}

// Earlier visibility is not remembered: a control that is still alive turns visible even if it was
// hidden before the dialog opened.
void picture_taking::make_external_controls_visible(const picture_dialog_params& params) {
  for (const auto& [name, control] : params.external_controls)
    if (auto object = control.lock()) object->visible = true;
}

}  // namespace game
