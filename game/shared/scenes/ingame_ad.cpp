/*
 * Shows a downloaded advert picture as a full-screen scene with a close button. Opening checks the
 * file and the configuration, tries to load the picture, stores the opener's callback and goes to
 * the scene, which has to be registered beforehand. A tap on the picture passes the link check and
 * the parental gate before the store opens. A tap on the button plays a bounce and then runs the
 * stored callback, which has to lead the player on, since closing does not itself change the
 * scene. Callback and bounce live in the module, and the scene's tap handlers reach it through a
 * weak reference.
 */
#include "game/shared/scenes/ingame_ad.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "game/lib/analytics_library.h"
#include "game/lib/dialogs.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/effects.h"
#include "game/lib/helper_library.h"
#include "game/lib/parental_gate.h"
#include "game/lib/render.h"
#include "game/lib/tall_phone.h"
#include "platform/app.h"
#include "platform/modules.h"
#include "platform/native.h"
#include "platform/owner.h"
#include "platform/scene.h"

namespace game {

namespace {

constexpr const char* category = "ingame_ad";
constexpr const char* error_category = "ingame_ad_error";
// The breaks a configuration may name for the advert; with another name can_show_ad answers false.
constexpr std::array<std::string_view, 5> ad_points = {"home", "spa", "makeup", "dressup", "show"};
constexpr std::array<const char*, 3> backdrops = {"home", "makeup", "dressup"};

platform::SceneManager& scenes() {
  return platform::App::current().service<platform::SceneManager>();
}

std::string store_url() {
  return helper_library::get_typed_value<std::string>(
      dynamic_config::instance().get_value("ingame_ad", nullptr), "store_url", "");
}

// The picture's file name, when it names a plain file of the support folder that is there.
std::optional<std::string> picture_file_name() {
  const std::optional<std::string> name = dynamic_config::instance().get_ingame_ad_filename();
  // The name is downloaded, so it must pass as a plain file name before the support folder is
  // searched for it.
  if (!name || !dynamic_config::is_local_file_name(*name) ||
      !helper_library::file_exists(*name, platform::Folder::support))
    return std::nullopt;
  return name;
}

// A random salon backdrop under the screen cover, the advert group scaled into the main area.
class ingame_ad_scene final : public platform::Scene {
 public:
  void create(const nlohmann::json&) override {
    render& layout = render::instance();
    if (auto background = layout.new_random_backdrop(backdrops)) {
      tall_phone::instance().iphone_x_fix_scale_only(*background);
      view->insert(background);
    }
    effects::instance().create_screen_cover(*view);

    // The frame gives the advert its place and size, and the picture and the scale below are
    // worked out from it. Without it the scene stays at backdrop and cover.
    auto frame = layout.new_positioned_image(ingame_ad::layout, "ad_picture", true);
    if (!frame) return;
    const double width = frame->width(), height = frame->height();
    const double left = frame->x - width / 2, top = frame->y - height / 2;
    frame->alpha = 0.1;
    auto group = std::make_shared<platform::Group>();
    group->name = "ingame ad";
    group->insert(frame);
    const auto owner = ingame_ad::instance().weak_from_this();
    if (auto picture = ingame_ad::new_ad_picture(width, height)) {
      picture->x = frame->x;
      picture->y = frame->y;
      picture->on_tap = [owner](const platform::TapEvent&) {
        if (const auto ad = owner.lock()) ad->handle_ad_tap();
        return true;
      };
      group->insert(picture);
    }
    if (auto button = layout.new_positioned_image_other_key("dialogs_common", "btn_close",
                                                            ingame_ad::layout, "btn_close", true)) {
      button->on_tap = [owner](const platform::TapEvent& event) {
        if (const auto ad = owner.lock()) ad->close(event.target->shared_from_this());
        return true;
      };
      group->insert(button);
    }
    // The frame's top left corner becomes the group's origin, which is scaled about.
    for (const auto& child : group->children()) {
      // With a frame 200 wide centred at x = 160, left is 60: the frame's centre moves to 100 and
      // its left edge to 0. The picture and the button shift by the same amount and keep their
      // places relative to it.
      child->x -= left;
      child->y -= top;
    }
    const bounds& main = layout.bounds_main;
    // The smaller ratio fits the frame both ways, and taking 0.25 off leaves a margin. A 300 by
    // 200 frame in a 480 by 320 area has the ratio 1.6 and so the scale 1.35; it is drawn 405 by
    // 270, which puts the group 37.5 from the left and 25 from the top.
    const double scale = std::min(main.width / width, main.height / height) - 0.25;
    group->x_scale = group->y_scale = scale;
    group->x = main.minx + (main.width - width * scale) / 2;
    group->y = main.miny + (main.height - height * scale) / 2;
    view->insert(group);
  }

  void hide(platform::ScenePhase phase, const nlohmann::json&) override {
    // Removed only once it is off the screen, so that the next advert is built anew with the
    // picture of that time.
    if (phase == platform::ScenePhase::did) scenes().remove_scene(name());
  }
};

}  // namespace

ingame_ad& ingame_ad::instance() {
  return platform::module_instance<ingame_ad>(module_name);
}

void ingame_ad::register_scene() {
  scenes().register_scene(scene_name, [] { return std::make_shared<ingame_ad_scene>(); });
}

bool ingame_ad::can_show_ad() const {
  const dynamic_config& config = dynamic_config::instance();
  if (!picture_file_name() || !config.get_value("ingame_ad", nullptr).is_object()) return false;
  const nlohmann::json scene = config.get_ingame_ad_value("scene_name", nullptr);
  // The type is tested first because get<std::string>() throws on a value that is not a string.
  return scene.is_string() &&
         std::find(ad_points.begin(), ad_points.end(), scene.get<std::string>()) != ad_points.end();
}

bool ingame_ad::open_scene(std::function<void()> closed) {
  if (!can_show_ad()) return false;
  // A trial load: the size does not matter, as this picture is dropped at once and the scene loads
  // its own.
  if (!new_ad_picture(1, 1)) {
    analytics_library::instance().log_error(error_category, "cant_show_picture",
                                            {{"file_name", picture_file_name().value_or("")}});
    return false;
  }
  // Stored after the checks above, so an advert they refuse leaves an earlier callback in place.
  dialog_closed = std::move(closed);
  // Cleared so that a bounce still active from the last showing cannot make close ignore the first
  // tap.
  close_bounce_ = {};
  const dialogs& dialog = dialogs::instance();
  if (!scenes().go_to(scene_name, dialog.open_effect, dialog.open_time, {{"is_overlay", false}}))
    return false;
  analytics_library::instance().log_event(category, "showing_ad", {{"ad_url", store_url()}});
  return true;
}

void ingame_ad::handle_ad_tap() {
  const std::string url = store_url();
  if (!is_openable_store_url(url)) {
    analytics_library::instance().log_error(error_category, "refused_store_url");
    return;
  }
  // The link is captured by value: the one that passed the check is the one opened, even if the
  // configuration changes while the gate is up.
  parental_gate::before_leaving([url] {
    platform::open_url(url);
    analytics_library::instance().log_event(category, "game_tapped", {{"ad_url", url}});
  });
}

void ingame_ad::close(const std::shared_ptr<platform::DisplayObject>& button) {
  if (close_bounce_.active()) return;
  // The button starts a tenth larger and returns to its present scale, from 1.1 to 1 for an
  // unscaled one; the callback waits for the end of that.
  close_bounce_ = platform::transition_from(
      button, {{"x_scale", button->x_scale * 1.1}, {"y_scale", button->y_scale * 1.1}},
      {.time_ms = 200,
       .easing = platform::Easing::out_bounce,
       .on_complete = platform::owned(weak_from_this(), std::function<void()>([this] {
                                        // The callback may open the advert again and so replace
                                        // itself.
                                        if (auto closed = dialog_closed) closed();
                                      }))});
}

std::shared_ptr<platform::Image> ingame_ad::new_ad_picture(double width, double height) {
  const std::optional<std::string> name = picture_file_name();
  if (!name) return nullptr;
  auto picture = std::make_shared<platform::Image>(platform::Folder::support, *name, width, height);
  return picture->loaded() ? picture : nullptr;
}

// The part before the separator must equal a listed scheme as a whole, in upper or lower case:
// "HTTPS" passes, "http" does not. What follows the separator is not looked at.
bool ingame_ad::is_openable_store_url(std::string_view url) {
  static constexpr std::array<std::string_view, 4> schemes = {"https", "market", "itms-apps",
                                                              "amzn"};
  const std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold.
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

}  // namespace game
