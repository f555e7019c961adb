/*
 * Builds a sliding side panel and scrolls a list of pictures inside its masked window. A category
 * tap goes to open_close_menu; when that returns true, the caller calls load_accessories, which
 * swaps in a fresh list and lays it out from the layout document. Touches on the list go through
 * side_menu_move to move_menu_items, and lifting the finger starts a timed glide that feeds
 * made-up finger positions through the same function. The drag and glide state lives on the list
 * itself, so a new list starts at rest. The module holds the current panel and window until
 * forget_menu lets them go.
 */
#include "game/objects/accessory_menu.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "game/lib/helper_library.h"
#include "game/lib/render_setup.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/modules.h"

namespace game {

namespace {

constexpr const char* frame_document = "makeup";
constexpr const char* frame_key = "accessory_menu_frame";
constexpr const char* frame_mask = "accessory_menu_frame_mask.png";
// The mask is moved 10 up from the window's origin and squeezed to 96% of its height.
constexpr double frame_mask_y = -10;
constexpr double frame_mask_scale_y = 0.96;

bool inside(const platform::Bounds& b, platform::Point p) {
  return p.x >= b.minx && p.x <= b.maxx && p.y >= b.miny && p.y <= b.maxy;
}

std::string item_key(std::string_view series, int number) {
  return std::string(series) + "_accessory_" + std::to_string(number);
}

// The layout heights of the series' items in order, up to the first missing number.
std::vector<double> series_heights(std::string_view document, std::string_view series) {
  // Numbers must run without a gap: with items 1, 2 and 4 in the layout, only two heights come
  // back. An unknown document gives an empty list, and an item without a height counts as 0 but
  // still keeps its place.
  std::vector<double> heights;
  const nlohmann::json* table = helper_library::instance().get_scene_table(document);
  if (!table) return heights;
  for (int number = 1; number <= accessory_menu::max_series_items; ++number) {
    const std::optional<std::string> member = render::member_name(*table, item_key(series, number));
    if (!member) break;
    heights.push_back(helper_library::get_typed_value((*table)[*member], "img_height_px", 0.0));
  }
  return heights;
}

std::shared_ptr<accessory_item> new_item(std::shared_ptr<layout_image> image,
                                         const std::string& series, int number,
                                         const accessory_menu::tap_handler& on_tap) {
  auto item = std::make_shared<accessory_item>();
  item->accessory_name = series;
  item->accessory_number = number;
  // The item keeps its own pointer before the image is moved into the group, since
  // load_accessories reads the drawn height through it. Centring the image at 0,0 makes the item's
  // position the centre of its picture.
  item->image = image;
  image->anchor_x = image->anchor_y = 0.5;
  image->x = image->y = 0;
  item->insert(std::move(image));
  item->on_tap = [on_tap](const platform::TapEvent& event) {
    if (on_tap) on_tap(static_cast<accessory_item&>(*event.target));
    return true;
  };
  return item;
}

}  // namespace

bool accessory_item::hit(platform::Point content_point) const {
  return inside(content_bounds(), content_point);
}

bool accessory_items::hit(platform::Point content_point) const {
  // An empty list takes no touches, whatever its bounds.
  return num_children() > 0 && inside(content_bounds(), content_point);
}

std::shared_ptr<accessory_items> accessory_window::items() const {
  // The list is expected to be the window's first child; a first child of another type gives
  // nullptr.
  return children().empty() ? nullptr
                            : std::dynamic_pointer_cast<accessory_items>(children().front());
}

accessory_menu& accessory_menu::instance() {
  return platform::module_instance<accessory_menu>(module_name);
}

std::shared_ptr<accessory_items> accessory_menu::new_items_group() const {
  auto items = std::make_shared<accessory_items>();
  // The list carries the frame itself because the touch functions are static and measure the
  // scroll limits against it.
  items->accessory_menu_frame = frame_group ? frame_group->accessory_menu_frame : nullptr;
  items->on_touch = [](const platform::TouchEvent& event) {
    return side_menu_move(static_cast<accessory_items&>(*event.target), event);
  };
  return items;
}

std::shared_ptr<accessory_window> accessory_menu::draw_side_menu_frame(const options& opts) {
  render& renderer = render::instance();
  auto frame = renderer.new_positioned_image(frame_document, frame_key);
  if (!frame) return nullptr;
  const render_setup& setup = render_setup::instance();
  if (setup.is_large_aspect) {
    // Widen to the left, keeping the right edge where the layout puts it.
    frame->x_scale = setup.large_aspect_x_scale;
    // Scaling grows the frame evenly to both sides, so it moves left by half the growth: a width
    // of 100 at scale 1.2 gains 20 and shifts by 10.
    frame->x -= frame->width() * (setup.large_aspect_x_scale - 1) / 2;
  }

  auto window = std::make_shared<accessory_window>();
  window->accessory_menu_frame = frame;
  // Read after the widening, so the window follows the frame's final left edge. With that edge at
  // 900, a screen width of 1000 and a share of 0.7, the window lands at 970.
  const double frame_left = frame->content_bounds().minx;
  const double screen_width = platform::App::current().metrics().content_width;
  window->x = frame_left + (screen_width - frame_left) * opts.items_x_adj_perc;
  window->y = frame->y;
  if (auto mask = renderer.new_mask(frame_document, frame_mask)) {
    window->set_mask(std::move(mask));
    window->mask_y = frame_mask_y;
    window->mask_scale_y = frame_mask_scale_y;
    window->is_hit_test_masked = true;
  }
  // Must be set before new_items_group, which takes the frame from it.
  frame_group = window;
  window->insert(new_items_group());
  return window;
}

void accessory_menu::forget_menu() {
  cur_accessory_name.reset();
  menu_group.reset();
  frame_group.reset();
}

void accessory_menu::forget_menu_of(const platform::Group& view) {
  // Climbs from the panel through its parents until it meets the view. It returns at once on a
  // match, because forgetting the panel may free the objects being walked. Without a panel the
  // loop does not run.
  for (const platform::DisplayObject* at = menu_group.get(); at; at = at->parent())
    if (at == &view) return forget_menu();
}

std::shared_ptr<accessory_panel> accessory_menu::draw_side_menu(const options& opts) {
  forget_menu();
  auto window = draw_side_menu_frame(opts);
  if (!window) return nullptr;
  auto panel = std::make_shared<accessory_panel>();
  panel->insert(window->accessory_menu_frame);
  panel->insert(window);
  // The resting place is recorded before hide_menu starts moving the panel, since open_menu slides
  // back to exactly this x.
  panel->original_x = panel->x;
  panel->original_y = panel->y;
  menu_group = panel;
  hide_menu();
  return panel;
}

void accessory_menu::open_menu() {
  if (!menu_group) return;
  platform::console("MENU OPEN CALLED");
  accessory_panel& panel = *menu_group;
  panel.menu_state = "open";
  // Both slides are cancelled first, so that an unfinished one does not pull x against the new
  // one.
  platform::cancel_transition(panel.accessory_hide_transition);
  platform::cancel_transition(panel.accessory_show_transition);
  panel.accessory_show_transition =
      platform::transition_to(menu_group, {{"x", panel.original_x}}, {.time_ms = slide_time_ms});
}

void accessory_menu::hide_menu() {
  if (!menu_group) return;
  platform::console("MENU HIDE CALLED");
  accessory_panel& panel = *menu_group;
  panel.menu_state = "closed";
  platform::cancel_transition(panel.accessory_show_transition);
  platform::cancel_transition(panel.accessory_hide_transition);
  // The target counts from the panel's present x, while open_menu returns to the fixed original_x.
  // The state already reads "closed" while the slide is still running.
  panel.accessory_hide_transition = platform::transition_to(
      menu_group, {{"x", panel.x + panel.width() + slide_extra}}, {.time_ms = slide_time_ms});
}

bool accessory_menu::open_close_menu(const std::string& series) {
  if (!menu_group) return false;
  if (menu_group->menu_state == "open") {
    // With the panel open on one series, a tap on the same series closes it and returns false; a
    // tap on another keeps it open and returns true, so only the list is reloaded. A closed panel
    // opens for either.
    if (!cur_accessory_name || *cur_accessory_name == series) {
      hide_menu();
      return false;
    }
    cur_accessory_name = series;
    if (auto items = frame_group->items()) cancel_if_moving(*items);
    platform::console("Menu opend reloading items");
    return true;
  }
  cur_accessory_name = series;
  open_menu();
  return true;
}

void accessory_menu::clear_accessories() {
  if (!frame_group) return;
  if (auto old = frame_group->items()) {
    // The glide timer works on the old list by reference, so it is stopped before that list is
    // removed.
    cancel_if_moving(*old);
    old->remove_self();
  }
  // Index 0 puts the new list where items() looks for it.
  frame_group->insert(0, new_items_group());
}

void accessory_menu::load_accessories(std::string_view document, const std::string& series,
                                      const tap_handler& on_tap, bool with_stop_item) {
  if (!frame_group || !frame_group->accessory_menu_frame) return;
  // Also guarantees that items() finds a list on the next line.
  clear_accessories();
  accessory_items& items = *frame_group->items();
  const std::vector<double> heights = series_heights(document, series);
  const auto count = static_cast<double>(heights.size());
  const double total_height = std::accumulate(heights.begin(), heights.end(), 0.0);
  const double tallest = heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
  const double frame_height = frame_group->accessory_menu_frame->height();
  // Three items of 100 need 300 + 120 + 60 = 480. A frame of 600 holds them, so they are spread
  // (600 - 60) / 3 = 180 apart; in a frame of 400 each step is the drawn height plus 40, and the
  // list scrolls.
  const bool fits = total_height + count * item_gap + fit_margin <= frame_height;

  render& renderer = render::instance();
  // Half the tallest item is added because items are placed by their centres: with a tallest of
  // 100 the first one sits at -90. An empty series skips the loop, so the division by count never
  // sees zero.
  double y = first_item_offset + tallest / 2;
  for (int number = 1; number <= static_cast<int>(heights.size()); ++number) {
    auto image = renderer.new_image(document, item_key(series, number));
    if (!image) break;
    auto item = new_item(std::move(image), series, number, on_tap);
    item->x = items_x;
    item->y = y;
    const double shown_height = item->image->height() * item->image->y_scale;
    y += fits ? (frame_height - fit_margin) / count : shown_height + item_gap;
    items.insert(std::move(item));
  }
  if (with_stop_item) {
    if (auto image = renderer.new_image("misc", "icon_stop")) {
      auto stop = new_item(std::move(image), series, 0, on_tap);
      stop->is_stop_item = true;
      stop->x = 0;
      // y has already stepped past the last item, so the gap comes on top of a full step.
      stop->y = y + stop_item_gap;
      items.insert(std::move(stop));
    }
  }
}

int accessory_menu::get_series_count(std::string_view document, std::string_view series) {
  return static_cast<int>(series_heights(document, series).size());
}

double accessory_menu::get_series_total_height(std::string_view document, std::string_view series) {
  const std::vector<double> heights = series_heights(document, series);
  return std::accumulate(heights.begin(), heights.end(), 0.0);
}

double accessory_menu::get_accessory_max_height(std::string_view document,
                                                std::string_view series) {
  const std::vector<double> heights = series_heights(document, series);
  return heights.empty() ? 0 : *std::max_element(heights.begin(), heights.end());
}

bool accessory_menu::side_menu_move(accessory_items& items, const platform::TouchEvent& event) {
  using Phase = platform::TouchEvent::Phase;
  auto& input = platform::App::current().service<platform::Input>();
  switch (event.phase) {
    case Phase::moved:
      // Catching a gliding list stops it and clears the old coordinate and speed, so the new drag
      // starts afresh. During a plain drag this does nothing.
      cancel_if_moving(items);
      // The first move only sets the reference point, giving a distance of zero. Focus is taken
      // here and not at the touch's start, so a touch that never moves does not claim it.
      if (!items.last_touch_coord) {
        input.set_focus(&items, event.id);
        items.last_touch_coord = event.y;
      }
      move_menu_items(items, event.y);
      items.last_touch_coord = event.y;
      break;
    case Phase::ended:
    case Phase::cancelled:
      input.set_focus(nullptr, event.id);
      continue_accessory_movement(items, event.y);
      break;
    case Phase::began:
      break;
  }
  return true;
}

void accessory_menu::spring(accessory_items& items, double by) {
  platform::cancel_transition(items.spring_back);
  items.spring_back = platform::transition_to(
      std::static_pointer_cast<platform::DisplayObject>(items.shared_from_this()),
      {{"y", items.y + by}}, {.time_ms = spring_time_ms});
}

bool accessory_menu::move_menu_items(accessory_items& items, double touch_y) {
  if (!items.accessory_menu_frame || !items.last_touch_coord) return false;
  // Positive means the finger went up: from 100 to 61 is 39 / 3.9 = 10, and the list rises by 10.
  const double d = (*items.last_touch_coord - touch_y) / touch_divisor;
  // Keeps the fastest step of the drag, which becomes the starting speed of the glide.
  if (!items.max_speed || *items.max_speed < std::abs(d)) items.max_speed = std::abs(d);
  if (d == 0) return false;
  const platform::Bounds frame = items.accessory_menu_frame->content_bounds();
  const platform::Bounds list = items.content_bounds();
  platform::cancel_transition(items.spring_back);
  if (d > 0) {
    items.direction = "up";
    if (frame.maxy - edge_inset <= list.maxy) {
      items.y -= d;
      return false;
    }
    // Brings the list's bottom to 55 above the frame's bottom. With a frame bottom of 600 the
    // limit is 565; a list ending at 500 is moved by 45 and comes to rest at 545.
    spring(items, frame.maxy - edge_inset - list.maxy - spring_extra);
    return true;
  }
  items.direction = "down";
  if (frame.miny + edge_inset >= list.miny) {
    items.y -= d;
    return false;
  }
  // The mirror case: the list's top comes to rest 55 below the frame's top.
  spring(items, frame.miny + edge_inset - list.miny + spring_extra);
  return true;
}

void accessory_menu::continue_accessory_movement(accessory_items& items, double touch_y) {
  // No recorded speed means the finger never dragged, so there is nothing to glide.
  if (!items.max_speed || items.is_moving) return;
  // The speed falls evenly to about zero over 350 ticks of 2 ms: a speed of 35 loses 0.1 a tick.
  // It moves the virtual finger, so the list itself covers only the share left after
  // touch_divisor.
  const double decay = *items.max_speed / glide_ticks;
  items.is_moving = true;
  // Shared, so that the position lives on between ticks after this function has returned.
  auto virtual_y = std::make_shared<double>(touch_y);
  items.moving_timer = platform::timer(
      items, glide_period_ms,
      [&list = items, virtual_y, decay](const platform::TimerEvent& event) {
        if (!list.is_moving || !list.max_speed) return;
        *virtual_y += list.direction == "up" ? -*list.max_speed : *list.max_speed;
        // Reaching an edge ends the glide and leaves the spring to finish. The return is needed
        // because cancelling clears max_speed, which is read below.
        if (move_menu_items(list, *virtual_y)) {
          cancel_if_moving(list);
          return;
        }
        list.last_touch_coord = *virtual_y;
        *list.max_speed -= decay;
        // The last tick must cancel explicitly: otherwise is_moving would stay set and block the
        // next glide.
        if (event.count >= glide_ticks) cancel_if_moving(list);
      },
      glide_ticks);
}

void accessory_menu::cancel_if_moving(accessory_items& items) {
  // The early return matters, since side_menu_move calls this on every move: without it, a running
  // drag would lose its last coordinate and its top speed.
  if (!items.is_moving) return;
  items.is_moving = false;
  items.max_speed.reset();
  items.last_touch_coord.reset();
  platform::cancel_timer(items.moving_timer);
}

}  // namespace game
