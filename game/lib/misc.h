#pragma once

#include <memory>
#include <string_view>

#include "platform/display.h"
#include "platform/unhandled_error.h"

namespace game {

// The return-to-store button of a game inside a host app; empty outside one.
class lumora_store_button final : public platform::Group {
 public:
  // The touch area, never shown; the caller gives it its touch handler.
  std::shared_ptr<platform::Circle> background;
};

// Small hooks the game's screens share.
class misc : public std::enable_shared_from_this<misc> {
 public:
  static constexpr const char* module_name = "lib.misc";
  static misc& instance();

  static constexpr double store_button_radius = 140;
  static constexpr double store_button_margin = 30;
  static constexpr double store_button_pulse_ms = 1000;
  static constexpr double store_button_pulse_scale = 1.1;
  // Where a fatal signal leaves its report in the support folder.
  static constexpr const char* crash_report_file_name = "crash_report.txt";

  // `horizontal` "left" or "right", `vertical` "top" or "bottom".
  std::shared_ptr<lumora_store_button> show_lumora_store_button(std::string_view horizontal,
                                                                std::string_view vertical);
  // The more-games button, scaled by `scale`, centred on the layout entry, opening the list
  // when tapped; `dont_restore_banner` keeps the banner hidden after the list closes.
  std::shared_ptr<platform::Group> draw_more_games_button(std::string_view document,
                                                          std::string_view key, double scale,
                                                          bool dont_restore_banner);
  bool more_games_tap(const platform::TapEvent& event);

  // Hears the platform's unhandled errors from now on and installs the crash reporter.
  void attach_unhandled_exception_handler();
  // Prints and reports an error that carries a message; always answers that it was handled, so
  // the game goes on.
  bool unhandled_error_function(const platform::UnhandledError& error);
  // Sends the report a crashed earlier run left, once, through the error reporter.
  void send_crash_report();

  // On the Apple store, hands the rate prompt to the platform's own review dialog through the
  // native helper plugin, which decides whether it shows; without the plugin nothing happens.
  void show_ingame_review_popup();

 private:
  bool handler_attached_ = false;
};

}  // namespace game
