#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/emitter.h"
#include "platform/timer.h"
#include "platform/transition.h"

namespace game {

// A bounce under way: the scale out, then the scale back.
struct bounce {
  platform::TransitionHandle trans_to;
  platform::TransitionHandle trans_return;
};

// An object floating up and down for ever.
class floating_motion {
 public:
  double original_y = 0;
  double target_y = 0;
  // Stops the motion and puts the object back at original_y.
  void cancel_transition();

 private:
  friend class effects;
  std::weak_ptr<platform::DisplayObject> object_;
};

// The salon's small reusable motions, on the platform's transitions and timers. Nothing here
// outlives the objects it moves: their transitions end with them.
class effects {
 public:
  static constexpr const char* module_name = "lib.effects";
  static effects& instance();

  using draw_frame_function = std::function<void(int frame, bool is_last)>;

  // Scales to (x_scale, y_scale) and back to the return scales, each over `time_ms`, linearly.
  std::shared_ptr<bounce> scale_and_return(const std::shared_ptr<platform::DisplayObject>& object,
                                           double time_ms, double x_scale, double y_scale,
                                           double return_x_scale = 1, double return_y_scale = 1);
  // A bounce of period / 2 now and another every period + 10 ms, until the timer is cancelled or
  // the object removed.
  platform::TimerHandle scale_and_return_animation(
      const std::shared_ptr<platform::DisplayObject>& object, double period_ms, double scale);
  // Draws the frames in order, one every interval, flagging the last; an endless sequence starts
  // over after it. Nothing is drawn once the owner (what shows the frames) has gone.
  platform::TimerHandle play_frame_sequence(platform::Owner owner, double interval_ms,
                                            std::vector<int> frames, draw_frame_function draw_frame,
                                            bool is_endless);
  std::shared_ptr<floating_motion> floating_effect(
      const std::shared_ptr<platform::DisplayObject>& object, double time_ms, double distance);

  // Sends the object across the screen from right to left, again and again on new heights.
  platform::TransitionHandle show_moving_object(
      platform::Group& group, const std::shared_ptr<platform::DisplayObject>& object,
      const std::string& tag, double time_ms);
  void stop_moving_object(platform::TransitionHandle& transition);
  // The comet emitter inserted into the group and crossing it; nullptr without its document.
  std::shared_ptr<platform::Emitter> show_flying_space_object(platform::Group& group);
  void stop_flying_space_object();

  // A grey, input-swallowing cover over the whole screen, inserted into the group.
  std::shared_ptr<platform::Rect> create_screen_cover(platform::Group& group);

  // The one endless-motion transition an object carries (floating here, rocking in the shared
  // scene effects): every new leg replaces it, so an object never carries two.
  platform::TransitionHandle& object_transition(
      const std::shared_ptr<platform::DisplayObject>& object);

  // "float_up_" or "float_down_" and the object's file name: the tags of the endless swings.
  static std::string motion_tag(bool up, const platform::DisplayObject& object);

  // Crossing objects start this far beyond the right edge and end at this x.
  static constexpr double cross_start_beyond = 100;
  static constexpr double cross_end_x = -400;
  static constexpr const char* flying_comet_tag = "flying_comet";
  static constexpr double flying_comet_time_ms = 9000;

 private:
  void float_leg(const std::shared_ptr<floating_motion>& motion, bool up, double time_ms);
  platform::TransitionHandle cross_screen(const std::shared_ptr<platform::DisplayObject>& object,
                                          double start_y, const std::string& tag, double time_ms);

  struct slot {
    std::weak_ptr<platform::DisplayObject> object;
    platform::TransitionHandle transition;
  };
  std::map<const platform::DisplayObject*, slot> transitions_;
};

}  // namespace game
