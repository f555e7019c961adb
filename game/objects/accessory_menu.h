#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/lib/render.h"
#include "platform/display.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace game {

// One entry of the list: an item of a series, or the stop item that takes the category off.
class accessory_item final : public platform::Group {
 public:
  std::string accessory_name;
  int accessory_number = 0;  // from 1; 0 for the stop item
  bool is_stop_item = false;
  std::shared_ptr<layout_image> image;
  // Taken anywhere on its picture's box, not only where the picture is opaque.
  bool hit(platform::Point content_point) const override;
};

// The scrolling list, moved as one piece.
class accessory_items final : public platform::Group {
 public:
  // Its on-screen edges limit the scrolling.
  std::shared_ptr<layout_image> accessory_menu_frame;
  std::optional<double> last_touch_coord;
  std::optional<double> max_speed;
  std::string direction;
  bool is_moving = false;
  platform::TimerHandle moving_timer;
  platform::TransitionHandle spring_back;
  // A drag anywhere over the list reaches it, whichever item lies under the finger.
  bool hit(platform::Point content_point) const override;
};

// The masked window the list scrolls in.
class accessory_window final : public platform::Group {
 public:
  std::shared_ptr<layout_image> accessory_menu_frame;
  std::shared_ptr<accessory_items> items() const;
};

// The whole panel: frame and window.
class accessory_panel final : public platform::Group {
 public:
  std::string menu_state = "closed";
  double original_x = 0, original_y = 0;
  platform::TransitionHandle accessory_show_transition;
  platform::TransitionHandle accessory_hide_transition;
};

// The sliding panel at the right edge of the makeup and dress-up scenes listing one series of
// items. One at a time: each scene builds its own when it is made.
class accessory_menu {
 public:
  static constexpr const char* module_name = "objects.accessory_menu";
  static accessory_menu& instance();

  using tap_handler = std::function<void(accessory_item&)>;

  struct options {
    // Where the list window sits between the frame's left edge and the screen's right edge.
    double items_x_adj_perc = 0.7;
  };

  static constexpr int max_series_items = 200;
  static constexpr double touch_divisor = 3.9;
  static constexpr double edge_inset = 35;
  static constexpr double spring_extra = 20;
  static constexpr double spring_time_ms = 200;
  static constexpr int glide_ticks = 350;
  static constexpr double glide_period_ms = 2;
  static constexpr double slide_time_ms = 350;
  static constexpr double slide_extra = 20;
  static constexpr double first_item_offset = -140;
  static constexpr double item_gap = 40;
  static constexpr double fit_margin = 60;
  static constexpr double items_x = -10;
  static constexpr double stop_item_gap = 10;

  std::optional<std::string> cur_accessory_name;
  std::shared_ptr<accessory_panel> menu_group;
  std::shared_ptr<accessory_window> frame_group;

  // Lets go of the last panel drawn.
  void forget_menu();
  // The same when that panel lies in the view: a scene calls it as it goes, so that its panel goes
  // with it while a panel the next scene has drawn stays.
  void forget_menu_of(const platform::Group& view);
  // The panel, closed (off-screen to the right); nullptr without its frame image.
  std::shared_ptr<accessory_panel> draw_side_menu(const options& opts);
  std::shared_ptr<accessory_window> draw_side_menu_frame(const options& opts);
  // What a category tap does; true when the caller must now load that series.
  bool open_close_menu(const std::string& series);
  void load_accessories(std::string_view document, const std::string& series,
                        const tap_handler& on_tap, bool with_stop_item);
  void clear_accessories();
  void open_menu();
  void hide_menu();

  static int get_series_count(std::string_view document, std::string_view series);
  static double get_series_total_height(std::string_view document, std::string_view series);
  static double get_accessory_max_height(std::string_view document, std::string_view series);

  // The list's touch listener.
  static bool side_menu_move(accessory_items& items, const platform::TouchEvent& event);
  // True when the list sprang back instead of moving.
  static bool move_menu_items(accessory_items& items, double touch_y);
  static void continue_accessory_movement(accessory_items& items, double touch_y);
  static void cancel_if_moving(accessory_items& items);

 private:
  std::shared_ptr<accessory_items> new_items_group() const;
  static void spring(accessory_items& items, double by);
};

}  // namespace game
