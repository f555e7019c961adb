/*
 * Starts two endless motions whose life follows the moved object: a plane that repeats its
 * crossing at new random heights, and a rocking built from single half-swings that each start the
 * next. The half-swings run through the effects library's handle for the object, which
 * rocking_motion also uses to stop them.
 */
#include "game/scenes/shared.h"

#include "game/lib/effects.h"
#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/modules.h"
#include "platform/transition.h"

namespace game {

shared& shared::instance() {
  return platform::module_instance<shared>(module_name);
}

std::shared_ptr<layout_image> shared::show_flying_plane() {
  auto plane = render::instance().new_image("home", "plane");
  if (!plane) return nullptr;
  plane->x_scale = -1;
  plane->x = platform::App::current().metrics().content_width + effects::cross_start_beyond;
  plane->y = plane_first_start_y;
  platform::transition_to(plane, {{"x", effects::cross_end_x}, {"y", plane_first_end_y}},
                          {.time_ms = plane_time_ms,
                           .tag = plane_tag,
                           .iterations = 0,
                           .on_repeat = [](platform::TransitionPass& pass) {
                             // The first pass goes from y 125 to -100; each repeat draws a start
                             // from 100 to 150 and an end from 0 to 40, so the plane still climbs.
                             helper_library& helper = helper_library::instance();
                             if (platform::PropertyPass* y = pass.find("y")) {
                               y->start = helper.random_int(plane_start_y_min, plane_start_y_max);
                               y->end = helper.random_int(plane_end_y_min, plane_end_y_max);
                             }
                           }});
  return plane;
}

std::shared_ptr<rocking_motion> shared::skateboarder_rotation_effect(
    const std::shared_ptr<platform::DisplayObject>& object, double half_period_ms,
    double amplitude) {
  auto motion = std::make_shared<rocking_motion>();
  // A null object yields a motion that points at nothing, so the caller can cancel it without a
  // check.
  if (!object) return motion;
  motion->object_ = object;
  swing(motion, true, half_period_ms, amplitude);
  return motion;
}

void shared::swing(const std::shared_ptr<rocking_motion>& motion, bool up, double half_period_ms,
                   double amplitude) {
  auto object = motion->object_.lock();
  // This ends the chain: once the object is gone or removed, no further half-swing starts.
  if (!object || object->is_removed()) return;
  // The object's one running transition: a second rocking started on it replaces the first.
  platform::TransitionHandle& running = effects::instance().object_transition(object);
  running.cancel();
  running = platform::transition_to(object, {{"rotation", up ? amplitude : -amplitude}},
                                    {.time_ms = half_period_ms,
                                     .easing = platform::Easing::out_sine,
                                     .tag = effects::motion_tag(up, *object),
                                     .on_complete = [motion, up, half_period_ms, amplitude] {
                                       // The hook shares ownership of the motion, so the rocking
                                       // goes on when the caller drops the returned one.
                                       swing(motion, !up, half_period_ms, amplitude);
                                     }});
}

void rocking_motion::cancel_transition() {
  if (auto object = object_.lock())
    platform::cancel_transition(effects::instance().object_transition(object));
}

}  // namespace game
