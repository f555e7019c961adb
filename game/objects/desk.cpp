/*
 * Turns swipes over the desk top into changes of the item set in view. The pages hang side by side
 * in one group, so moving that group's x moves them together. During a touch each move shifts the
 * group and records distance and direction; the release uses the last of these to choose the set,
 * then slides the group to that set's place. Set and dot numbers start at 1, while the vectors
 * behind them start at 0.
 */
#include "game/objects/desk.h"

#include <cmath>

#include "game/lib/audio_library.h"
#include "game/lib/tall_phone.h"
#include "platform/app.h"
#include "platform/input.h"

namespace game {

namespace {

constexpr const char* desk_document = "makeup";

}  // namespace

desk::desk(std::vector<std::string> names, const page_builder& draw_desk_item)
    : item_names(std::move(names)) {
  if (!item_names.empty()) current_itemset_name = item_names.front();
  render& layout = render::instance();
  const tall_phone& fixes = tall_phone::instance();

  desk_top = layout.new_positioned_image(desk_document, "table");
  desk_items_group = std::make_shared<platform::Group>();
  for (std::size_t i = 0; i < item_names.size(); ++i) {
    auto page = std::make_shared<platform::Group>();
    // With a full screen width of 320 the spacing is 400, so the pages lie at 0, 400 and 800.
    page->x = page_spacing() * static_cast<double>(i);
    if (fixes.is_iphone_x) {
      page->x_scale = tall_page_x_scale;
      page->y = tall_page_shift_down;
    }
    draw_desk_item(*page, static_cast<int>(i) + 1, item_names[i]);
    desk_items_group->insert(page);
  }

  if (desk_top) {
    fixes.iphone_x_table_fix(*desk_top);
    // The desk top is what a swipe lands on: the tools lie above it and take their own touches.
    desk_top->on_touch = [this](const platform::TouchEvent& event) {
      return desk_menu_slide(event);
    };
    insert(desk_top);
  }
  insert(desk_items_group);
  draw_lower_nav();
  // In each pair the inactive image was inserted last and lies in front, so just the first dot has
  // to be turned. With no item sets there is no dot and the call does nothing.
  set_active_state(1, true);
}

double desk::page_spacing() const {
  return page_spacing_screens * render::instance().bounds_full.width;
}

void desk::slide_to_current(double time_ms) {
  slide_.cancel();
  // Set 3 at a spacing of 400 gives x = -800, which brings the page lying at 800 to 0.
  slide_ = platform::transition_to(desk_items_group,
                                   {{"x", -page_spacing() * (current_item_set_index - 1)}},
                                   {.time_ms = time_ms});
}

void desk::draw_lower_nav() {
  const render& layout = render::instance();
  low_nav_group = std::make_shared<platform::Group>();
  low_nav_group->x = layout.bounds_full.cx - dots_left_of_centre;
  // Measured from the bottom of the safe area: the full-screen record's maxy lies below the
  // screen's edge when the screen reaches above the content area, and the tall phone's bottom
  // inset belongs to its home bar.
  low_nav_group->y = layout.bounds_main.maxy - dots_above_bottom;
  render& images = render::instance();
  for (std::size_t i = 1; i <= item_names.size(); ++i) {
    auto pair = std::make_shared<platform::Group>();
    dot_pair dot{images.new_image(desk_document, "circle_active"),
                 images.new_image(desk_document, "circle_inactive")};
    for (const auto& image : {dot.active, dot.inactive}) {
      if (!image) continue;
      image->x = dot_spacing * static_cast<double>(i);
      pair->insert(image);
    }
    // Stored even when an image is missing, so that dot n stays at index n - 1.
    dots_.push_back(std::move(dot));
    low_nav_group->insert(pair);
  }
  insert(low_nav_group);
}

// Both images stay in place; the state shows by which one is in front.
void desk::set_active_state(int dot, bool active) {
  if (dot < 1 || dot > static_cast<int>(dots_.size())) return;
  const dot_pair& pair = dots_[static_cast<std::size_t>(dot - 1)];
  const std::shared_ptr<layout_image>& front = active ? pair.active : pair.inactive;
  if (front && front->parent())
    static_cast<platform::Group*>(front->parent())->to_front(front.get());
}

void desk::active_current_index() {
  for (int i = 1; i <= static_cast<int>(dots_.size()); ++i)
    set_active_state(i, i == current_item_set_index);
}

bool desk::desk_menu_slide(const platform::TouchEvent& event) {
  auto& input = platform::App::current().service<platform::Input>();
  using Phase = platform::TouchEvent::Phase;
  switch (event.phase) {
    case Phase::began:
      input.set_focus(desk_top.get(), event.id);
      break;
    case Phase::moved:
      // The first move has nothing to compare with, so it sets the starting point and counts as a
      // distance of 0.
      if (!last_x_) {
        input.set_focus(desk_top.get(), event.id);
        last_x_ = event.x;
      }
      move_menu_items(event.x);
      break;
    case Phase::ended:
    case Phase::cancelled:
      input.set_focus(nullptr, event.id);
      // Must run before the resets below, since it reads the speed of the last move.
      finish_slide();
      last_x_.reset();
      speed_.reset();
      break;
  }
  return true;
}

void desk::move_menu_items(double touch_x) {
  // The finger takes the pages from wherever a slide has brought them.
  slide_.cancel();
  // Positive when the finger goes left: from 200 to 190 gives 10, and the pages move 10 to the
  // left.
  const double d = last_x_.value_or(touch_x) - touch_x;
  speed_ = std::abs(d);
  if (d > 0) direction_ = direction::left;
  if (d < 0) direction_ = direction::right;
  desk_items_group->x -= d;
  last_x_ = touch_x;
}

void desk::finish_slide() {
  const int count = static_cast<int>(item_names.size());
  // Speed is the distance of the last move alone. With the default limit of 3, a long drag whose
  // last move covers 2 springs back; a tap without a move has no speed at all.
  const bool quick = speed_ && *speed_ > slide_min_speed;
  int next = current_item_set_index;
  if (quick && direction_ == direction::right && current_item_set_index > 1) --next;
  if (quick && direction_ == direction::left && current_item_set_index < count) ++next;
  if (next != current_item_set_index) {
    current_item_set_index = next;
    current_itemset_name = item_names[static_cast<std::size_t>(next - 1)];
    // The index and the name are already the new ones when the callback runs.
    if (on_item_set_changed) on_item_set_changed();
    audio_library::instance().play_audio("desk_swipe");
    active_current_index();
  }
  // Also runs when the set is unchanged: this is what springs the pages back after a slow drag or
  // at either end of the row.
  slide_to_current(swipe_time_ms);
}

}  // namespace game
