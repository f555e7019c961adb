#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/lib/render.h"
#include "platform/display.h"
#include "platform/transition.h"

namespace game {

// The work table under the model in the spa and at the makeup table: the desk top, one page of
// tools per item set laid side by side, and a row of dots that shows which set is in view. A
// quick swipe over the desk top brings the next or the previous set; a slow one springs back.
class desk final : public platform::Group {
 public:
  // Fills page `number` (from 1) of the item set `name`; the tools sit at their layout places.
  using page_builder =
      std::function<void(platform::Group& page, int number, const std::string& name)>;

  static constexpr double default_slide_min_speed = 3;
  static constexpr double page_spacing_screens = 1.25;
  static constexpr double dot_spacing = 14;
  static constexpr double dots_left_of_centre = 70;
  static constexpr double dots_above_bottom = 14;
  static constexpr double swipe_time_ms = 500;
  // On the tall screen with insets the pages are narrowed and lowered a little.
  static constexpr double tall_page_x_scale = 0.96;
  static constexpr double tall_page_shift_down = 10;

  // Builds the desk top ("table" of the makeup document), the pages in order and the dots, with
  // the first set in view and its dot active.
  desk(std::vector<std::string> item_names, const page_builder& draw_desk_item);

  const std::vector<std::string> item_names;
  int current_item_set_index = 1;
  std::string current_itemset_name;
  double slide_min_speed = default_slide_min_speed;
  std::shared_ptr<layout_image> desk_top;
  std::shared_ptr<platform::Group> desk_items_group;
  std::shared_ptr<platform::Group> low_nav_group;
  // Runs when a swipe has changed the set in view, before the pages slide to it.
  std::function<void()> on_item_set_changed;

  // The distance from one page to the next: a quarter screen of gap between them.
  double page_spacing() const;
  // Slides the pages so that the set in view is on screen.
  void slide_to_current(double time_ms);

  // The dots.
  void set_active_state(int dot, bool active);
  void active_current_index();

  // The desk top's touch listener and its steps.
  bool desk_menu_slide(const platform::TouchEvent& event);
  void move_menu_items(double touch_x);
  void finish_slide();

 private:
  struct dot_pair {
    std::shared_ptr<layout_image> active, inactive;
  };
  void draw_lower_nav();

  std::vector<dot_pair> dots_;
  std::optional<double> last_x_;
  std::optional<double> speed_;
  enum class direction { none, left, right } direction_ = direction::none;
  platform::TransitionHandle slide_;
};

}  // namespace game
