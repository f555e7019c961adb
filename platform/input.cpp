/*
 * Turns SDL events and injected input into touches, taps, keys and text for listeners.
 * on_sdl_event converts positions to content units and hands its work to the inject functions, so
 * real and scripted input take the same path. inject_touch follows a touch in presses_ from press
 * to release, sends each phase to the focus object or down the hit list, and afterwards decides
 * whether the release was also a tap.
 */
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/unhandled_error.h"

namespace platform {

namespace {

// Top-most first: children in reverse order, then the object itself.
void collect_hits(const DisplayObject& object, Point point, bool taps,
                  std::vector<std::weak_ptr<DisplayObject>>& hits) {
  // Returning here drops the whole subtree, so the children of a hidden object are not reached
  // either, unless the object is hit_testable.
  if ((!object.visible || object.alpha <= 0) && !object.hit_testable) return;
  if (!object.mask_allows(point)) return;
  // for_each_child runs from back to front, so the children are gathered first and then walked in
  // reverse.
  std::vector<std::shared_ptr<DisplayObject>> children;
  object.for_each_child(
      [&](const std::shared_ptr<DisplayObject>& child) { children.push_back(child); });
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    collect_hits(**it, point, taps, hits);
  const bool listens = taps ? bool(object.on_tap) : bool(object.on_touch);
  if (listens && object.hit(point)) {
    auto weak = object.weak_from_this();
    // An object that no shared_ptr owns has an empty weak pointer and cannot be held through
    // delivery, so it is left out.
    if (!weak.expired()) hits.push_back(std::const_pointer_cast<DisplayObject>(weak.lock()));
  }
}

// One that throws counts as handled: the event was meant for it, not for what lies below.
template <class Listener, class Event>
bool guarded(const Listener& listener, const Event& event) {
  // Stays true when the listener throws before the assignment.
  bool handled = true;
  run_guarded([&] { handled = listener(event); });
  return handled;
}

// Keeps the object alive and copies the listener, so either may go while it runs.
template <class Event>
bool call(const std::shared_ptr<DisplayObject>& object, Event event,
          std::function<bool(const Event&)> DisplayObject::*listener) {
  // The hit list was made before any listener ran, so an earlier listener may have removed or
  // destroyed this object since.
  if (!object || object->is_removed()) return false;
  auto fn = (*object).*listener;
  if (!fn) return false;
  event.target = object.get();
  return guarded(fn, event);
}

}  // namespace

Input::Input(App& app) : app_(app) {
  hook_ = app_.add_event_hook([this](const SDL_Event& event) { return on_sdl_event(event); });
}

Input::~Input() {
  // The hook captures this, so it must not outlive the Input.
  app_.remove_hook(hook_);
}

void Input::set_focus(DisplayObject* object, std::int64_t touch_id) {
  if (!object) {
    focus_.erase(touch_id);
    return;
  }
  focus_[touch_id] = object->weak_from_this();
}

void Input::clear_focus() {
  focus_.clear();
}

DisplayObject* Input::focus(std::int64_t touch_id) const {
  auto it = focus_.find(touch_id);
  if (it == focus_.end()) return nullptr;
  auto object = it->second.lock();
  return object && !object->is_removed() ? object.get() : nullptr;
}

Input::ListenerId Input::add_key_listener(Owner owner,
                                          std::function<bool(const KeyEvent&)> listener) {
  // Keys and text draw ids from one counter, so an id is in at most one of the two lists and
  // remove_listener can simply try both.
  key_listeners_.add(next_listener_id_, std::move(owner), std::move(listener));
  return next_listener_id_++;
}

Input::ListenerId Input::add_text_listener(Owner owner,
                                           std::function<bool(std::string_view)> listener) {
  text_listeners_.add(next_listener_id_, std::move(owner), std::move(listener));
  return next_listener_id_++;
}

void Input::remove_listener(ListenerId id) {
  if (!key_listeners_.remove(id)) text_listeners_.remove(id);
}

bool Input::inject_key(std::string_view name, KeyEvent::Phase phase) {
  const KeyEvent event{std::string(name), phase};
  return key_listeners_.deliver(true,
                                [&](const auto& listener) { return guarded(listener, event); });
}

bool Input::inject_text(std::string_view text) {
  return text_listeners_.deliver(true,
                                 [&](const auto& listener) { return guarded(listener, text); });
}

void Input::inject_touch(TouchEvent::Phase phase, std::int64_t touch_id, double x, double y) {
  using Phase = TouchEvent::Phase;
  const double now = app_.now_ms();
  if (phase == Phase::began) {
    // A second press with the same id starts the touch afresh, with a new start point and time.
    presses_[touch_id] = Press{x, y, now, x, y, false};
  }
  auto press = presses_.find(touch_id);
  if (press == presses_.end()) return;  // a move or release without a press: nothing to follow
  Press& p = press->second;
  p.x = x;
  p.y = y;
  // Once set, this stays set for the touch: a press at (100, 100) that moves to (112, 100) and
  // comes back to (103, 100) is no tap, though it ends within tap_slop.
  if (std::hypot(x - p.x_start, y - p.y_start) > tap_slop) p.strayed = true;

  TouchEvent event;
  event.phase = phase;
  event.id = touch_id;
  event.x = x;
  event.y = y;
  event.x_start = p.x_start;
  event.y_start = p.y_start;
  event.time_ms = now;
  const bool is_tap = phase == Phase::ended && !p.strayed && now - p.time_ms <= tap_time_ms;
  // p refers into this entry, so is_tap is worked out before the erase. Erasing before delivery
  // means that a listener which cancels touches does not end this one twice.
  if (phase == Phase::ended || phase == Phase::cancelled) presses_.erase(press);

  deliver_touch(event);
  // Focus goes only after delivery, so the focus object still gets the release or cancellation.
  if (phase == Phase::ended || phase == Phase::cancelled) focus_.erase(touch_id);
  if (!is_tap) return;

  // Measured from the previous tap, not the first of the row: taps in one place at 1000, 1250 and
  // 1600 ms count 1, 2 and then 1 again, as the last gap of 350 ms is over multi_tap_ms.
  const bool counts_on = now - last_tap_.time_ms <= multi_tap_ms &&
                         std::hypot(x - last_tap_.x, y - last_tap_.y) <= tap_slop;
  last_tap_ = LastTap{x, y, now, counts_on ? last_tap_.count + 1 : 1};
  deliver_tap(TapEvent{x, y, last_tap_.count, now, nullptr});
}

void Input::deliver_touch(TouchEvent event) {
  if (auto it = focus_.find(event.id); it != focus_.end()) {
    auto object = it->second.lock();
    if (object && !object->is_removed()) {
      // The touch stops here even when the object has no listener or its listener returns false;
      // nothing below gets it.
      call(object, event, &DisplayObject::on_touch);
      return;
    }
    // The focus object is gone, so the touch goes back to hit testing from this phase on.
    focus_.erase(it);
  }
  for (const auto& weak : hits_at({event.x, event.y}, false)) {
    if (call(weak.lock(), event, &DisplayObject::on_touch)) return;
  }
}

void Input::deliver_tap(TapEvent event) {
  for (const auto& weak : hits_at({event.x, event.y}, true)) {
    if (call(weak.lock(), event, &DisplayObject::on_tap)) return;
  }
}

std::vector<std::weak_ptr<DisplayObject>> Input::hits_at(Point point, bool taps) const {
  std::vector<std::weak_ptr<DisplayObject>> hits;
  collect_hits(app_.stage(), point, taps, hits);
  return hits;
}

// Gives a finger its small touch id, made at first sight and kept until release. With two fingers
// holding 1 and 2, lifting the first frees 1, and the next new finger gets 1 again.
std::int64_t Input::finger_touch_id(std::int64_t finger_id, bool release) {
  auto it = finger_ids_.find(finger_id);
  std::int64_t id;
  if (it != finger_ids_.end()) {
    id = it->second;
  } else {
    // The smallest id from 1 not held by another finger.
    id = 1;
    for (bool taken = true; taken;) {
      taken = false;
      for (const auto& [finger, touch] : finger_ids_) {
        if (touch == id) taken = true;
      }
      if (taken) ++id;
    }
    finger_ids_[finger_id] = id;
  }
  // The id is freed but still returned, as the caller needs it for the ended phase.
  if (release) finger_ids_.erase(finger_id);
  return id;
}

void Input::cancel_all_touches() {
  // A copy, because inject_touch erases from presses_ while this loop runs.
  auto presses = presses_;
  for (const auto& [id, press] : presses) {
    inject_touch(TouchEvent::Phase::cancelled, id, press.x, press.y);
  }
  finger_ids_.clear();
}

bool Input::on_sdl_event(const SDL_Event& event) {
  using Phase = TouchEvent::Phase;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Touches SDL turned into mouse clicks come again as fingers.
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      const Point p = app_.window_to_content(event.button.x, event.button.y);
      inject_touch(event.type == SDL_MOUSEBUTTONDOWN ? Phase::began : Phase::ended, 0, p.x, p.y);
      break;
    }
    case SDL_MOUSEMOTION: {
      // Motion without the left button held is hovering, which is no touch.
      if (event.motion.which == SDL_TOUCH_MOUSEID || !(event.motion.state & SDL_BUTTON_LMASK))
        break;
      const Point p = app_.window_to_content(event.motion.x, event.motion.y);
      inject_touch(Phase::moved, 0, p.x, p.y);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse, already touch 0
      // Finger positions are fractions of the window, which letterboxes the device screen.
      const Point p = app_.window_fraction_to_content(event.tfinger.x, event.tfinger.y);
      const Phase phase = event.type == SDL_FINGERDOWN ? Phase::began
                          : event.type == SDL_FINGERUP ? Phase::ended
                                                       : Phase::moved;
      inject_touch(phase, finger_touch_id(event.tfinger.fingerId, phase == Phase::ended), p.x, p.y);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const auto code = event.key.keysym.scancode;
      // Key repeats are dropped, so holding the key gives one "down" until its "up".
      if (event.key.repeat || (code != SDL_SCANCODE_ESCAPE && code != SDL_SCANCODE_AC_BACK)) break;
      inject_key("back", event.type == SDL_KEYDOWN ? KeyEvent::Phase::down : KeyEvent::Phase::up);
      break;
    }
    case SDL_TEXTINPUT:
      inject_text(event.text.text);
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      cancel_all_touches();
      break;
    default:
      break;
  }
  return false;
}

}  // namespace platform
