/*
 * Draws a progress bar as a group of an outline, a fill and a label, and moves the fill to a given
 * percentage. create_bar comes first, since the other calls have nothing to work on until it has
 * made the children. refresh animates the fill at a pace learned from earlier refreshes, and the
 * label follows when the fill arrives; refresh_instant sets both at once and sends no completion
 * event.
 */
#include "game/lib/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "game/lib/global_events.h"
#include "game/lib/render.h"
#include "platform/app.h"

namespace game {

// Each call makes a separate bar that the caller owns; nothing is shared between them.
std::shared_ptr<progress_bar> progress_bar::get_instance() {
  return std::make_shared<progress_bar>();
}

void progress_bar::create_bar(std::string id, double at_x, double at_y, double bar_width,
                              double bar_height, double corner_radius, std::string font,
                              double font_size) {
  // Cancelled before the children and bar_id are replaced, because the completion callback reads
  // the members as they are when it runs.
  cancel_update();
  remove_all();
  bar_id = std::move(id);
  x = at_x;
  y = at_y;
  total_width = bar_width;
  font_ = std::move(font);
  font_size_ = font_size;

  outline = std::make_shared<platform::Rect>(bar_width, bar_height, corner_radius);
  insert(outline);
  bar = std::make_shared<platform::Rect>(0, bar_height, corner_radius);
  // Anchored at its left edge, the fill grows to the right only: a bar 200 wide starts at x =
  // -100.
  bar->anchor_x = 0;
  bar->x = -bar_width / 2;
  insert(bar);
  bar_text = std::make_shared<platform::Text>("", font_, font_size_);
  insert(bar_text);
  reset();
}

void progress_bar::reset() {
  num_refreshes = 0;
  total_time = 0;
  average_time = 0;
  set_percent_text(0);
}

void progress_bar::set_outline(const std::string& stroke_color, double stroke_width,
                               const std::string& fill_color) {
  if (!outline) return;
  outline->stroke = render::from_web_color(stroke_color);
  outline->stroke_width = stroke_width;
  outline->fill = render::from_web_color(fill_color);
}

void progress_bar::set_bar_color(const std::string& color) {
  if (bar) bar->fill = render::from_web_color(color);
}

void progress_bar::set_font_color(const std::string& color) {
  if (bar_text) bar_text->color = render::from_web_color(color);
}

void progress_bar::set_text(const std::string& text, std::optional<double> font_size) {
  if (!bar_text) return;
  if (font_size && *font_size != font_size_) {
    // A text's size is fixed when it is made: make the label again, keeping its colour.
    font_size_ = *font_size;
    auto label = std::make_shared<platform::Text>(text, font_, font_size_);
    label->color = bar_text->color;
    bar_text->remove_self();
    bar_text = label;
    insert(bar_text);
    return;
  }
  bar_text->set_text(text);
}

void progress_bar::set_percent_text(double value) {
  current_percent = value;
  char label[16];
  // Rounded and padded to three places, so 7.4 shows as "  7%".
  std::snprintf(label, sizeof label, "%3.0f%%", value);
  set_text(label);
}

double progress_bar::fix_percent(double value) {
  return std::clamp(value, 0.0, 100.0);
}

void progress_bar::cancel_update() {
  platform::cancel_transition(update_);
}

void progress_bar::refresh(double value) {
  if (!bar) return;
  cancel_update();
  current_percent = fix_percent(value);

  const double now = platform::App::current().now_ms();
  // Half the time since the last refresh counts as one sample. A second refresh 3000 ms after the
  // first adds 1500, so the average becomes (first_refresh_ms + 1500) / 2.
  const double elapsed = last_time ? (now - *last_time) / 2 : first_refresh_ms;
  last_time = now;
  ++num_refreshes;
  total_time += elapsed;
  average_time = total_time / num_refreshes;

  // The bar is a child of this group, so its transition ends before this group does.
  update_ = platform::transition_to(
      bar, {{"width", target_width(current_percent)}},
      {.time_ms = average_time, .on_complete = [this] {
         set_percent_text(current_percent);
         // Sent each time a refresh completes at 100, so listeners must expect repeats; bar_id
         // tells them which bar it was.
         if (current_percent >= 100)
           global_events::instance().dispatch_event(complete_event, {{"bar_id", bar_id}});
       }});
}

void progress_bar::refresh_instant(double value) {
  if (!bar) return;
  cancel_update();
  current_percent = fix_percent(value);
  bar->set_size(target_width(current_percent), bar->height());
  set_percent_text(current_percent);
}

}  // namespace game
