/*
 * Moves and scales display objects through platform transitions and timers, and hands the caller a
 * handle or small state object to follow or stop the motion. Bounces chain a second transition
 * from the first one's completion; floating does the same without end, each finished leg starting
 * the opposite one. Crossings instead use a single endless transition whose start and end heights
 * are drawn anew on every repeat. Floating shares the transitions_ map, which holds one running
 * transition per object, so starting a leg and cancelling a motion both go through
 * object_transition.
 */
#include "game/lib/effects.h"

#include <cmath>
#include <numbers>

#include "game/lib/helper_library.h"
#include "game/lib/particle_effects.h"
#include "game/lib/render.h"
#include "platform/app.h"
#include "platform/modules.h"

namespace game {

namespace {

constexpr int first_height_spread = 100;
constexpr int repeat_height_max = 350;

double degrees(double radians) {
  return radians * 180 / std::numbers::pi;
}

const platform::ScreenMetrics& metrics() {
  return platform::App::current().metrics();
}

}  // namespace

effects& effects::instance() {
  return platform::module_instance<effects>(module_name);
}

// An object without a file name gets the bare prefix, so such objects share one tag per direction.
std::string effects::motion_tag(bool up, const platform::DisplayObject& object) {
  const std::string* file_name = file_name_of(object);
  return (up ? "float_up_" : "float_down_") + (file_name ? *file_name : std::string());
}

// The bounce is returned while the first leg is still running, so trans_return stays empty until
// that leg completes. A null object gives a bounce with both handles empty.
std::shared_ptr<bounce> effects::scale_and_return(
    const std::shared_ptr<platform::DisplayObject>& object, double time_ms, double x_scale,
    double y_scale, double return_x_scale, double return_y_scale) {
  auto result = std::make_shared<bounce>();
  if (!object) return result;
  // The callback holds the bounce weakly: if the caller has dropped it, the way back still plays
  // and merely goes unrecorded.
  std::weak_ptr<bounce> weak_result = result;
  // A transition's callbacks run only while its object is on the stage.
  result->trans_to = platform::transition_to(
      object, {{"x_scale", x_scale}, {"y_scale", y_scale}},
      {.time_ms = time_ms, .on_complete = [=, target = object.get()] {
         platform::TransitionHandle back = platform::transition_to(
             target->shared_from_this(), {{"x_scale", return_x_scale}, {"y_scale", return_y_scale}},
             {.time_ms = time_ms});
         if (auto running = weak_result.lock()) running->trans_return = back;
       }});
  return result;
}

platform::TimerHandle effects::scale_and_return_animation(
    const std::shared_ptr<platform::DisplayObject>& object, double period_ms, double scale) {
  if (!object) return {};
  // Each leg takes half the period. With a period of 600 ms the legs last 300 ms each, and the
  // next bounce starts at 610 ms, so the 10 ms margin lets one bounce end before another begins.
  const double bounce_time = period_ms / 2;
  // The first bounce is started by hand because the timer waits a whole interval before its first
  // tick.
  scale_and_return(object, bounce_time, scale, scale);
  return platform::timer(
      object, period_ms + 10,
      [object = object.get(), bounce_time, scale](const platform::TimerEvent&) {
        // The timer fires only while its owner, the object, is on the stage.
        effects::instance().scale_and_return(object->shared_from_this(), bounce_time, scale, scale);
      },
      0);
}

platform::TimerHandle effects::play_frame_sequence(platform::Owner owner, double interval_ms,
                                                   std::vector<int> frames,
                                                   draw_frame_function draw_frame,
                                                   bool is_endless) {
  // Leaving early on an empty list matters: the timer callback reads a frame without checking the
  // size.
  if (frames.empty() || !draw_frame) return {};
  struct sequence {
    std::vector<int> frame_sequence;
    std::size_t current_sequence_index = 1;
    draw_frame_function draw;
    bool is_endless;
  };
  // The state is shared, so the position advances from tick to tick even if the callback is
  // copied.
  auto params =
      std::make_shared<sequence>(sequence{std::move(frames), 1, std::move(draw_frame), is_endless});
  // Zero iterations means no limit; a finite sequence gets exactly one tick per frame.
  const int iterations = is_endless ? 0 : static_cast<int>(params->frame_sequence.size());
  return platform::timer(
      std::move(owner), interval_ms,
      [params](const platform::TimerEvent& event) {
        // The index counts from 1. Frames {5, 6, 7} are drawn at index 1, 2 and 3; the third sets
        // is_last and puts the index back to 1.
        const int frame = params->frame_sequence[params->current_sequence_index - 1];
        const bool is_last = params->current_sequence_index == params->frame_sequence.size();
        // Advance before drawing, so the position is already settled when the caller's function
        // runs.
        params->current_sequence_index = is_last ? 1 : params->current_sequence_index + 1;
        params->draw(frame, is_last);
        if (is_last && !params->is_endless) platform::TimerHandle(event.timer).cancel();
      },
      iterations);
}

platform::TransitionHandle& effects::object_transition(
    const std::shared_ptr<platform::DisplayObject>& object) {
  // Slots are keyed by address, and a new object may be allocated where a dead one was. Sweeping
  // expired slots first keeps it from inheriting the old transition. The returned reference
  // survives later insertions, as map references do, but not the sweep after its object has died.
  std::erase_if(transitions_, [](const auto& entry) { return entry.second.object.expired(); });
  auto [it, added] = transitions_.try_emplace(object.get(), slot{object, {}});
  return it->second.transition;
}

// Takes the object's y at the moment of the call as the resting place. With y 200 and distance -20
// the legs run between 200 and 180.
std::shared_ptr<floating_motion> effects::floating_effect(
    const std::shared_ptr<platform::DisplayObject>& object, double time_ms, double distance) {
  auto motion = std::make_shared<floating_motion>();
  if (!object) return motion;
  motion->object_ = object;
  motion->original_y = object->y;
  motion->target_y = object->y + distance;
  float_leg(motion, true, time_ms);
  return motion;
}

// Runs one leg and queues the opposite one on completion. The chain ends when the object is gone
// or removed. The callback owns the motion, so floating goes on if the caller drops it, while the
// motion itself holds the object only weakly.
void effects::float_leg(const std::shared_ptr<floating_motion>& motion, bool up, double time_ms) {
  auto object = motion->object_.lock();
  if (!object || object->is_removed()) return;
  platform::TransitionHandle& running = object_transition(object);
  // Stop the previous transition before its handle is overwritten; otherwise two could drive y at
  // once and the older could no longer be reached from here.
  running.cancel();
  running = platform::transition_to(object, {{"y", up ? motion->target_y : motion->original_y}},
                                    {.time_ms = time_ms,
                                     .easing = platform::Easing::out_sine,
                                     .tag = motion_tag(up, *object),
                                     .on_complete = [motion, up, time_ms] {
                                       effects::instance().float_leg(motion, !up, time_ms);
                                     }});
}

void floating_motion::cancel_transition() {
  auto object = object_.lock();
  if (!object) return;
  platform::TransitionHandle& running = effects::instance().object_transition(object);
  // With nothing running, y is left alone, so a position set after the motion ended is not
  // overwritten.
  if (!running.active()) return;
  platform::cancel_transition(running);
  object->y = original_y;
}

// Places the object beyond the right edge and sends it left without end. The first pass goes from
// start_y to 0; later ones get random heights.
platform::TransitionHandle effects::cross_screen(
    const std::shared_ptr<platform::DisplayObject>& object, double start_y, const std::string& tag,
    double time_ms) {
  const double start_x = metrics().content_width + cross_start_beyond;
  // The horizontal distance of a pass. A content width of 1000 gives a start at 1100 and a run of
  // 1100 + 400 = 1500.
  const double run = start_x - cross_end_x;
  object->x = start_x;
  object->y = start_y;
  // Tilts the object along its path: from height 300 down to 0 over a run of 1500 the angle is
  // atan(0.2), about 11.3 degrees, giving 191.3.
  object->rotation = 180 + degrees(std::atan(std::abs(start_y) / run));
  return platform::transition_to(
      object, {{"x", cross_end_x}, {"y", 0}},
      {.time_ms = time_ms,
       .tag = tag,
       .iterations = 0,
       .on_repeat = [target = object.get(), run](platform::TransitionPass& pass) {
         helper_library& helper = helper_library::instance();
         const int start_height = helper.random_int(0, repeat_height_max);
         const int end_height = helper.random_int(0, repeat_height_max);
         if (platform::PropertyPass* y = pass.find("y")) {
           y->start = start_height;
           y->end = end_height;
         }
         // The sign of the height difference picks the tilt: over a run of 1500, heights 350 to 50
         // give about 191.3 degrees and 0 to 150 about 174.3. The run is a double, so the division
         // keeps its fraction.
         target->rotation = 180 + degrees(std::atan((start_height - end_height) / run));
       }});
}

platform::TransitionHandle effects::show_moving_object(
    platform::Group&, const std::shared_ptr<platform::DisplayObject>& object,
    const std::string& tag, double time_ms) {
  if (!object) return {};
  helper_library& helper = helper_library::instance();
  helper.reseed_from_draw(1'000'000);
  const int offset = helper.random_int(-first_height_spread, first_height_spread);
  // The first pass starts near mid-height: a content height of 640 with offset -40 gives 280.
  return cross_screen(object, metrics().content_height / 2 + offset, tag, time_ms);
}

void effects::stop_moving_object(platform::TransitionHandle& transition) {
  platform::cancel_transition(transition);
}

std::shared_ptr<platform::Emitter> effects::show_flying_space_object(platform::Group& group) {
  auto comet = particle_effects::new_emitter("comet.json");
  if (!comet) return nullptr;
  group.insert(comet);
  // The returned handle is not kept; stopping works through the tag instead.
  cross_screen(comet, metrics().content_height / 2, flying_comet_tag, flying_comet_time_ms);
  return comet;
}

// Ends every transition carrying the comet tag, so several comets stop together. The emitters are
// not taken out of their groups here.
void effects::stop_flying_space_object() {
  platform::cancel_transitions_tagged(flying_comet_tag);
}

std::shared_ptr<platform::Rect> effects::create_screen_cover(platform::Group& group) {
  const platform::ScreenMetrics& screen = metrics();
  auto cover = std::make_shared<platform::Rect>(screen.screen_width, screen.screen_height);
  // Sized by the screen but centred on the content area, so it also reaches past the content when
  // the screen is larger.
  cover->x = screen.content_width / 2;
  cover->y = screen.content_height / 2;
  cover->fill = {0.8f, 0.8f, 0.8f, 1};
  cover->alpha = 0.45;
  cover->on_tap = [](const platform::TapEvent&) { return true; };
  cover->on_touch = [](const platform::TouchEvent&) { return true; };
  group.insert(cover);
  return cover;
}

}  // namespace game
