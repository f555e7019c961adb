#pragma once

#include <memory>

#include "platform/display.h"

namespace game {

// A rectangle in content units with its size and centre worked out once; made by its
// constructor, which is the game's `new`.
class bounds {
 public:
  bounds() = default;
  bounds(double min_x, double min_y, double max_x, double max_y);

  double minx = 0, miny = 0, maxx = 0, maxy = 0;
  double width = 0, height = 0;
  double cx = 0, cy = 0;

  void print_values() const;
  // A translucent rectangle over the record, anchored at its top-left corner (anchor 0) or its
  // centre (0.5); anchors above 0.5 count as 0.5, anything else gives nothing.
  std::shared_ptr<platform::Rect> debug_rect(double anchor) const;
};

}  // namespace game
