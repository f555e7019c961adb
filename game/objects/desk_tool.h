#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/transition.h"

namespace game {

// A tool that lies on a desk page, is dragged over the model by the finger and glides back to its
// place when let go. It acts where its collision rectangle, a small rectangle at a fixed offset
// from its centre that moves and turns with it, overlaps its target. What it does on the way is
// filled in by the scene; each step is skipped when empty.
class desk_tool final : public platform::Group {
 public:
  static constexpr double return_time_ms = 300;

  // The tool's image centred on the group and its collision rectangle of `makeup_config`.
  desk_tool(std::shared_ptr<platform::DisplayObject> image, const std::string& collision_entry);

  // What takes the finger: the image, even while it is hidden.
  std::shared_ptr<platform::DisplayObject> grip;
  std::shared_ptr<platform::Rect> collision_rect;
  // Shown on the page while the tool rests, hidden while it is held; may be empty.
  std::shared_ptr<platform::DisplayObject> reflection;
  // The image left lying on the page while a tool held as another image is in the hand; may be
  // empty.
  std::shared_ptr<platform::DisplayObject> resting;
  // Played on every move, unforced, so a clip still playing is not started again.
  std::string move_sound;
  bool move_began = false;

  // on_move acts where the tool is before it follows the finger, on_moved where it has arrived.
  std::function<void()> on_pick_up, on_move, on_moved, on_release, on_returned;

  // The tool of `key` at its image's layout place on the page, with the collision rectangle of
  // `entry`; the reflection, when a key is given, lies in the page behind it.
  static std::shared_ptr<desk_tool> draw_with_reflection(platform::Group& page,
                                                         std::string_view document,
                                                         const std::string& entry,
                                                         const std::string& key,
                                                         const std::string& reflection_key);

  // The collision rectangle's centre on screen: where the tool paints, rinses or plucks.
  platform::Point action_point() const;
  // Whether the collision rectangle overlaps the object on screen.
  bool touches(const platform::DisplayObject* target) const;
  // Turns the tool in the hand, fading it to `to_alpha`; the return brings it back to full opacity.
  void turn_to(double rotation_deg, double to_alpha = 1);

  bool hit(platform::Point content_point) const override;
  bool tool_touch(const platform::TouchEvent& event);

 private:
  // Where the tool rested when first picked up; it always comes back here, even when caught
  // again on its way back.
  std::optional<platform::Point> home_;
  platform::Point finger_offset_;
};

}  // namespace game
