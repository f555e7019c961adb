/*
 * Carries a tool through one drag: pick up at the first move, follow the finger, glide home on
 * release. The scene's callbacks run at fixed points of that path, and from them the scene can ask
 * where the tool acts and what it overlaps. A press without a move skips the pick-up and the glide
 * but still reports the release and the return.
 */
#include "game/objects/desk_tool.h"

#include "game/game_config.h"
#include "game/lib/audio_library.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "platform/app.h"
#include "platform/input.h"

namespace game {

desk_tool::desk_tool(std::shared_ptr<platform::DisplayObject> image,
                     const std::string& collision_entry)
    : grip(std::move(image)) {
  if (grip) {
    grip->x = grip->y = 0;
    insert(grip);
  }
  collision_rect = game_config::instance().draw_collision_rect(collision_entry, *this);
  on_touch = [this](const platform::TouchEvent& event) { return tool_touch(event); };
}

platform::Point desk_tool::action_point() const {
  // Without a rectangle the tool acts at its own origin.
  if (!collision_rect) return local_to_content({0, 0});
  const platform::Bounds b = collision_rect->content_bounds();
  return {(b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2};
}

bool desk_tool::touches(const platform::DisplayObject* target) const {
  return helper_library::has_collided(collision_rect.get(), target);
}

std::shared_ptr<desk_tool> desk_tool::draw_with_reflection(platform::Group& page,
                                                           std::string_view document,
                                                           const std::string& entry,
                                                           const std::string& key,
                                                           const std::string& reflection_key) {
  render& layout = render::instance();
  auto reflection =
      reflection_key.empty() ? nullptr : layout.new_positioned_image(document, reflection_key);
  if (reflection) page.insert(reflection);
  auto tool = std::make_shared<desk_tool>(layout.new_image(document, key), entry);
  tool->name = key;
  tool->reflection = reflection;
  // The place goes to the group, because the constructor has set the image itself to 0, 0 inside
  // it.
  layout.position_group(*tool, document, key);
  page.insert(tool);
  return tool;
}

void desk_tool::turn_to(double rotation_deg, double to_alpha) {
  platform::transition_to(std::static_pointer_cast<platform::DisplayObject>(shared_from_this()),
                          {{"rotation", rotation_deg}, {"alpha", to_alpha}},
                          {.time_ms = return_time_ms});
}

bool desk_tool::hit(platform::Point content_point) const {
  return grip && grip->hit(content_point);
}

bool desk_tool::tool_touch(const platform::TouchEvent& event) {
  auto& input = platform::App::current().service<platform::Input>();
  const auto run = [](const std::function<void()>& step) {
    if (step) step();
  };
  using Phase = platform::TouchEvent::Phase;
  switch (event.phase) {
    case Phase::began:
      break;
    case Phase::moved:
      if (!move_sound.empty()) audio_library::instance().play_audio(move_sound);
      // Picking up waits for the first move, so a mere tap never calls on_pick_up.
      if (!move_began) {
        move_began = true;
        input.set_focus(this, event.id);
        // A tool caught on its way back stops there and follows the finger from where it is.
        platform::cancel_transitions_of(this);
        // Set once. Caught halfway home, the tool would otherwise take that halfway point as its
        // resting place.
        if (!home_) home_ = platform::Point{x, y};
        // Keeps the tool from jumping to the finger: with the tool at 100 and the finger at 112
        // the offset is -12, so a finger at 130 puts the tool at 118.
        finger_offset_ = {x - event.x, y - event.y};
        run(on_pick_up);
      }
      run(on_move);
      x = event.x + finger_offset_.x;
      y = event.y + finger_offset_.y;
      run(on_moved);
      break;
    case Phase::ended:
    case Phase::cancelled: {
      input.set_focus(nullptr, event.id);
      // Remembered before the flag is cleared, as on_release already sees the tool as no longer
      // held.
      const bool was_moved = move_began;
      move_began = false;
      run(on_release);
      if (!was_moved || !home_) {
        // Let go without a move: it has not left its place.
        run(on_returned);
        break;
      }
      // A turn or fade still running, perhaps begun in on_release, would work against the rotation
      // and alpha set by the glide.
      platform::cancel_transitions_of(this);
      platform::transition_to(std::static_pointer_cast<platform::DisplayObject>(shared_from_this()),
                              {{"x", home_->x}, {"y", home_->y}, {"rotation", 0}, {"alpha", 1}},
                              {.time_ms = return_time_ms, .on_complete = [this] {
                                 if (on_returned) on_returned();
                               }});
      break;
    }
  }
  return true;
}

}  // namespace game
