/*
 * Gives the game's screens two ready-made buttons and passes errors, crashes and the rate prompt
 * on to the services that deal with them. An unhandled error goes to error_reporter while the game
 * runs, whereas a crash leaves a file that send_crash_report picks up in a later run. The
 * more-games button carries its banner choice on itself until the tap, when more_games_tap copies
 * it to helper_library.
 */
#include "game/lib/misc.h"

#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/effects.h"
#include "game/lib/error_reporter.h"
#include "game/lib/helper_library.h"
#include "game/lib/particle_effects.h"
#include "game/lib/render.h"
#include "game/shared/more_games_button.h"
#include "game/shared/scenes/more_games.h"
#include "platform/app.h"
#include "platform/crash_report.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/plugins.h"

namespace game {

misc& misc::instance() {
  return platform::module_instance<misc>(module_name);
}

std::shared_ptr<lumora_store_button> misc::show_lumora_store_button(std::string_view horizontal,
                                                                    std::string_view vertical) {
  auto button = std::make_shared<lumora_store_button>();
  // Outside a host the group goes back with background still null, so a caller has to test it
  // before adding a touch handler.
  if (!helper_library::instance().is_container()) return button;
  const render& r = render::instance();
  // Dividing brings the radius to content units: with an image_divisor of 2 the 140 becomes 70.
  const double radius = store_button_radius / r.image_divisor;
  if (auto sparkles =
          particle_effects::new_emitter_shared("shared/particle_effects/", "return_to_store.json"))
    button->insert(sparkles);
  button->background = std::make_shared<platform::Circle>(radius);
  button->background->visible = false;
  // Keeps the circle open to touches although it is not drawn.
  button->background->hit_testable = true;
  button->insert(button->background);
  if (auto image = render::instance().new_image("store_misc", "return_to_store")) {
    image->x = image->y = 0;
    button->insert(image);
  }
  // Pulses for as long as the button is on screen; the timer ends with the group.
  effects::instance().scale_and_return_animation(button, store_button_pulse_ms,
                                                 store_button_pulse_scale);
  // With a radius of 70 the edge is 70 / 2 - 2 + 30 = 63, so the group's origin sits 63 units in
  // from both chosen sides. A word other than "right" means left, and one other than "bottom"
  // means top.
  const double edge = radius / 2 - 2 + store_button_margin;
  button->x = horizontal == "right" ? r.content_width - edge : edge;
  button->y = vertical == "bottom" ? r.content_height - edge : edge;
  return button;
}

std::shared_ptr<platform::Group> misc::draw_more_games_button(std::string_view document,
                                                              std::string_view key, double scale,
                                                              bool dont_restore_banner) {
  std::shared_ptr<more_games_button_group> button = more_games_button::instance().draw_button();
  button->x_scale = button->y_scale = scale;
  render::instance().position_group(*button, document, key);
  button->dont_restore_banner = dont_restore_banner;
  button->on_tap = [](const platform::TapEvent& event) {
    return misc::instance().more_games_tap(event);
  };
  return button;
}

bool misc::more_games_tap(const platform::TapEvent& event) {
  // Stored before the dialog opens, so the choice is in place by the time the list closes. A
  // target of another type leaves the flag at its earlier value.
  if (const auto* button = dynamic_cast<const more_games_button_group*>(event.target))
    helper_library::instance().dont_restore_banner = button->dont_restore_banner;
  audio_library::instance().play_audio("top_menu_item_tap");
  more_games::open_dialog();
  analytics_library::instance().log_event("top_nav_menu", "more_games_tapped");
  return true;
}

void misc::attach_unhandled_exception_handler() {
  // A second registration would report the same error twice.
  if (handler_attached_) return;
  handler_attached_ = true;
  platform::App::current().service<platform::UnhandledErrors>().add_handler(
      weak_from_this(),
      [this](const platform::UnhandledError& error) { return unhandled_error_function(error); });
  const helper_library& helper = helper_library::instance();
  // Build and version are read at this moment, so both must be set in helper_library before the
  // call.
  platform::install_crash_handler(platform::Folder::support, crash_report_file_name,
                                  helper.store_build + " " + helper.version);
}

bool misc::unhandled_error_function(const platform::UnhandledError& error) {
  if (error.message.empty()) return true;
  platform::console("Handling the unhandled error " + error.message +
                    " stack: " + error.stack_trace);
  error_reporter::instance().send_error(error.message, error.stack_trace);
  return true;
}

void misc::send_crash_report() {
  // Folder and name must match those given to install_crash_handler, or the report is not found.
  const std::optional<platform::CrashReport> report =
      platform::take_crash_report(platform::Folder::support, crash_report_file_name);
  if (!report) return;
  platform::console("Sending the report of the last run's crash: " + report->message);
  error_reporter::instance().send_error(report->message, report->stack_trace);
}

void misc::show_ingame_review_popup() {
  if (!helper_library::instance().is_apple) return;
  if (auto review = platform::find_plugin<platform::ReviewPlugin>(platform::review_plugin_name))
    review->review_popup();
}

}  // namespace game
