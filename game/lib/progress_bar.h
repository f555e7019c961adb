#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/display.h"
#include "platform/transition.h"

namespace game {

// A rounded bar with a percentage label. An animated refresh moves at the pace at which values
// arrive, and a bar that reaches 100 says so with "on_progress_bar_complete".
class progress_bar final : public platform::Group {
 public:
  static constexpr const char* complete_event = "on_progress_bar_complete";
  // The first refresh of a bar, which has no earlier one to measure against.
  static constexpr double first_refresh_ms = 100;

  static std::shared_ptr<progress_bar> get_instance();

  std::string bar_id;
  std::shared_ptr<platform::Rect> outline;
  std::shared_ptr<platform::Rect> bar;
  std::shared_ptr<platform::Text> bar_text;
  double current_percent = 0;
  double total_width = 0;

  // Pacing statistics.
  int num_refreshes = 0;
  double total_time = 0;
  double average_time = 0;
  // Survives reset, so the first refresh after one is paced by the refresh before it.
  std::optional<double> last_time;

  void create_bar(std::string id, double at_x, double at_y, double bar_width, double bar_height,
                  double corner_radius, std::string font, double font_size);
  void reset();
  void set_outline(const std::string& stroke_color, double stroke_width,
                   const std::string& fill_color);
  void set_bar_color(const std::string& color);
  void set_font_color(const std::string& color);
  void set_text(const std::string& text, std::optional<double> font_size = std::nullopt);
  void set_percent_text(double value);
  static double fix_percent(double value);
  double get_current_percent() const { return current_percent; }

  void refresh(double value);
  void refresh_instant(double value);
  void cancel_update();

 private:
  double target_width(double value) const { return total_width / 100 * value; }

  std::string font_;
  double font_size_ = 0;
  platform::TransitionHandle update_;
};

}  // namespace game
