#pragma once

#include <memory>

#include "game/lib/render.h"
#include "platform/display.h"

namespace game {

// A figure rocking from side to side for ever.
class rocking_motion {
 public:
  // Stops the rocking where it is.
  void cancel_transition();

 private:
  friend class shared;
  std::weak_ptr<platform::DisplayObject> object_;
};

// The motions the home and show scenes share: the plane crossing the night sky and the gentle
// rocking of a standing figure. Both last as long as the object they move.
class shared {
 public:
  static constexpr const char* module_name = "scenes.shared";
  static shared& instance();

  static constexpr const char* plane_tag = "flying_witch_transition";
  static constexpr double plane_time_ms = 18000;
  static constexpr double plane_first_start_y = 125;
  static constexpr double plane_first_end_y = -100;
  static constexpr int plane_start_y_min = 100, plane_start_y_max = 150;
  static constexpr int plane_end_y_min = 0, plane_end_y_max = 40;

  // The plane of the home layout, already flying; the caller inserts it into its sky. nullptr
  // without its layout member.
  std::shared_ptr<layout_image> show_flying_plane();
  // Swings the object to +amplitude and -amplitude degrees, each half-period long, starting at
  // once. Started twice on one object, it still rocks once.
  std::shared_ptr<rocking_motion> skateboarder_rotation_effect(
      const std::shared_ptr<platform::DisplayObject>& object, double half_period_ms,
      double amplitude);

 private:
  static void swing(const std::shared_ptr<rocking_motion>& motion, bool up, double half_period_ms,
                    double amplitude);
};

}  // namespace game
