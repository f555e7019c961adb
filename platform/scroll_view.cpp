#include "platform/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/app.h"
#include "platform/input.h"

namespace platform {

namespace {

// Past either end the content moves this much of the finger's way.
constexpr double overscroll_give = 0.5;
// Fling decay: the speed falls to 1/e in this time, far faster past an end.
constexpr double fling_decay_ms = 325;
constexpr double overscroll_decay_ms = 40;
// Below this speed (units per ms) a fling stops or turns into the spring back.
constexpr double rest_speed = 0.02;
constexpr double spring_ms = 80;
// The finger's speed is read over the last moments of the drag.
constexpr double velocity_window_ms = 100;

}  // namespace

ScrollView::ScrollView(double width, double height) : width_(width), height_(height) {
  adopt(*content_);
  receive_updates();
  set_mask(Mask::solid(1, 1));
  is_hit_test_masked = true;
  on_touch = [this](const TouchEvent& event) { return on_drag(event); };
  place();
}

ScrollView::~ScrollView() {
  release(*content_, true);
}

void ScrollView::set_size(double w, double h) {
  width_ = w;
  height_ = h;
  offset_ = std::clamp(offset_, lowest_offset(), 0.0);
  place();
}

double ScrollView::content_height() const {
  return std::max(0.0, content_->local_bounds().maxy);
}

double ScrollView::lowest_offset() const {
  return std::min(0.0, height_ - content_height());
}

void ScrollView::scroll_to_position(double offset, double time_ms) {
  const double target = std::clamp(offset, lowest_offset(), 0.0);
  if (time_ms <= 0) {
    offset_ = target;
    motion_ = Motion::none;
    place();
    return;
  }
  motion_ = Motion::glide;
  glide_from_ = offset_;
  glide_to_ = target;
  glide_elapsed_ = 0;
  glide_time_ = time_ms;
}

// The window (mask) and the content follow the view's size, anchor and offset.
void ScrollView::place() {
  const Bounds window = local_bounds();
  mask_x = (window.minx + window.maxx) / 2;
  mask_y = (window.miny + window.maxy) / 2;
  mask_scale_x = width_;
  mask_scale_y = height_;
  content_->x = window.minx;
  content_->y = window.miny + offset_;
}

bool ScrollView::on_drag(const TouchEvent& event) {
  using Phase = TouchEvent::Phase;
  if (event.phase == Phase::began) {
    if (touch_id_ >= 0) return true;  // one finger scrolls at a time
    touch_id_ = event.id;
    dragging_ = false;
    motion_ = Motion::none;
    samples_.clear();
    samples_.push_back({event.time_ms, event.y});
    if (auto* app = App::current_or_null()) app->service<Input>().set_focus(this, event.id);
    return true;
  }
  if (event.id != touch_id_) return false;
  samples_.push_back({event.time_ms, event.y});
  while (samples_.size() > 2 && event.time_ms - samples_.front().time_ms > velocity_window_ms)
    samples_.pop_front();

  if (event.phase == Phase::moved) {
    if (!dragging_ && std::abs(event.y - event.y_start) > Input::tap_slop) {
      // From here on, so the content does not jump by the slop.
      dragging_ = true;
      drag_from_y_ = event.y;
      drag_from_offset_ = offset_;
    }
    if (dragging_) {
      const double wanted = drag_from_offset_ + (event.y - drag_from_y_);
      const double low = lowest_offset();
      offset_ = wanted > 0     ? wanted * overscroll_give
                : wanted < low ? low + (wanted - low) * overscroll_give
                               : wanted;
      place();
    }
    return true;
  }

  // Ended or cancelled.
  touch_id_ = -1;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  velocity_ = dragging_ && last.time_ms > first.time_ms
                  ? (last.y - first.y) / (last.time_ms - first.time_ms)
                  : 0;
  dragging_ = false;
  motion_ = Motion::fling;
  settle();
  return true;
}

// A fling too slow to go on stops, or springs back when it rests past an end.
void ScrollView::settle() {
  if (motion_ != Motion::fling || std::abs(velocity_) >= rest_speed) return;
  velocity_ = 0;
  const bool past_end = offset_ > 0 || offset_ < lowest_offset();
  motion_ = past_end ? Motion::spring : Motion::none;
}

void ScrollView::update(double dt_ms) {
  const double low = lowest_offset();
  switch (motion_) {
    case Motion::none:
      break;
    case Motion::fling: {
      offset_ += velocity_ * dt_ms;
      const bool past_end = offset_ > 0 || offset_ < low;
      velocity_ *= std::exp(-dt_ms / (past_end ? overscroll_decay_ms : fling_decay_ms));
      settle();
      break;
    }
    case Motion::spring: {
      const double target = std::clamp(offset_, low, 0.0);
      offset_ += (target - offset_) * (1 - std::exp(-dt_ms / spring_ms));
      if (std::abs(target - offset_) < 0.25) {
        offset_ = target;
        motion_ = Motion::none;
      }
      break;
    }
    case Motion::glide: {
      glide_elapsed_ = std::min(glide_time_, glide_elapsed_ + dt_ms);
      const double t = glide_elapsed_ / glide_time_;
      offset_ = glide_from_ + (glide_to_ - glide_from_) * (1 - (1 - t) * (1 - t));
      if (glide_elapsed_ >= glide_time_) motion_ = Motion::none;
      break;
    }
  }
  place();
  if (motion_ != Motion::none)
    if (auto* app = App::current_or_null()) app->request_draw();
}

bool ScrollView::remove(DisplayObject*) {
  return false;  // the content group belongs to the view for good
}

void ScrollView::detach(DisplayObject&) {}

void ScrollView::for_each_child(
    const std::function<void(const std::shared_ptr<DisplayObject>&)>& fn) const {
  fn(content_);
}

void ScrollView::draw_self(RenderContext& context, const Affine& to_target, float opacity) const {
  if (background.a > 0) {
    const Bounds window = local_bounds();
    Rect face(width_, height_);
    face.x = (window.minx + window.maxx) / 2;
    face.y = (window.miny + window.maxy) / 2;
    face.fill = background;
    face.draw(context, to_target, opacity);
  }
  content_->draw(context, to_target, opacity);
}

}  // namespace platform
