#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/owner.h"

namespace platform {

// A hardware key; Escape and the Android back button both arrive as "back".
struct KeyEvent {
  enum class Phase { down, up };
  std::string name;
  Phase phase = Phase::down;
};

// Touches, taps, keys and text of the app, delivered on the event thread.
//  - Touches go to the objects under the finger, top-most first (a group's children before the
//    group itself), until a listener returns true. Objects that are not shown are skipped unless
//    hit_testable; a hit-test-masked object takes no touches outside its mask.
//  - A touch with focus goes to its focus object only, in every phase, wherever the finger is.
//    Focus ends with the touch, or when the object is removed or destroyed.
//  - A release close to its press in place and time also gives a tap, delivered the same way.
//  - The mouse is touch 0; SDL fingers get ids from 1.
// Objects are held weakly: a listener may remove its own object, or any other, while it runs.
class Input final : public App::Service {
 public:
  // A release at most this far (content units) from its press, and never moved further away...
  static constexpr double tap_slop = 10;
  // ...and at most this long after it, is a tap.
  static constexpr double tap_time_ms = 500;
  // A tap this soon after the previous one, and near it, counts on: num_taps 2, 3, ...
  static constexpr double multi_tap_ms = 300;

  using ListenerId = std::uint64_t;

  explicit Input(App& app);
  ~Input() override;

  // nullptr releases the touch.
  void set_focus(DisplayObject* object, std::int64_t touch_id = 0);
  // Releases every touch.
  void clear_focus();
  DisplayObject* focus(std::int64_t touch_id = 0) const;

  // Most recently added first, until one returns true; each only while its owner is there.
  ListenerId add_key_listener(Owner owner, std::function<bool(const KeyEvent&)> listener);
  // Typed text (SDL text input, or a script's "type"), most recently added first.
  ListenerId add_text_listener(Owner owner, std::function<bool(std::string_view)> listener);
  void remove_listener(ListenerId id);

  // Delivered at once; coordinates in content units.
  void inject_touch(TouchEvent::Phase phase, std::int64_t touch_id, double x, double y);
  // True when a listener handled it.
  bool inject_key(std::string_view name, KeyEvent::Phase phase);
  bool inject_text(std::string_view text);

 private:
  struct Press {
    double x_start = 0, y_start = 0;
    double time_ms = 0;
    double x = 0, y = 0;   // latest
    bool strayed = false;  // went further than tap_slop: no tap
  };
  struct LastTap {
    double x = 0, y = 0;
    double time_ms = -1e300;
    int count = 0;
  };

  bool on_sdl_event(const SDL_Event& event);
  void deliver_touch(TouchEvent event);
  void deliver_tap(TapEvent event);
  std::vector<std::weak_ptr<DisplayObject>> hits_at(Point point, bool taps) const;
  std::int64_t finger_touch_id(std::int64_t finger_id, bool release);
  void cancel_all_touches();

  App& app_;
  App::HookId hook_ = 0;
  std::map<std::int64_t, std::weak_ptr<DisplayObject>> focus_;
  std::map<std::int64_t, Press> presses_;
  std::map<std::int64_t, std::int64_t> finger_ids_;  // SDL finger id -> touch id
  LastTap last_tap_;
  OwnedListeners<bool(const KeyEvent&)> key_listeners_;
  OwnedListeners<bool(std::string_view)> text_listeners_;
  ListenerId next_listener_id_ = 1;
};

}  // namespace platform
