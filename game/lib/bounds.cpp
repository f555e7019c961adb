/*
 * Derives a rectangle's size and centre from its corners, prints them and builds a red rectangle
 * for display. Changing a corner later does not update the derived fields.
 */
#include "game/lib/bounds.h"

#include <cstdio>
#include <string>

#include "platform/log.h"

namespace game {

namespace {

std::string number_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.14g", value);
  return text;
}

}  // namespace

// Members are initialised in the order the header declares them, so width and height must stay
// declared before cx and cy: x from 10 to 50 gives width 40, then cx 30.
bounds::bounds(double min_x, double min_y, double max_x, double max_y)
    : minx(min_x),
      miny(min_y),
      maxx(max_x),
      maxy(max_y),
      width(max_x - min_x),
      height(max_y - min_y),
      cx(min_x + width / 2),
      cy(min_y + height / 2) {}

void bounds::print_values() const {
  platform::console("Minx: " + number_text(minx));
  platform::console("Miny: " + number_text(miny));
  platform::console("Maxx: " + number_text(maxx));
  platform::console("Maxy: " + number_text(maxy));
  platform::console("Width: " + number_text(width));
  platform::console("Height: " + number_text(height));
  platform::console("Center x: " + number_text(cx));
  platform::console("Center y: " + number_text(cy));
}

std::shared_ptr<platform::Rect> bounds::debug_rect(double anchor) const {
  if (anchor > 0.5) {
    platform::console("Anchor above 0.5 is not supported");
    anchor = 0.5;
  }
  // 0.25 or -1 ends here with nullptr; 0.8 has already become 0.5.
  if (anchor != 0 && anchor != 0.5) return nullptr;
  auto rect = std::make_shared<platform::Rect>(width, height);
  rect->anchor_x = rect->anchor_y = anchor;
  rect->x = anchor == 0 ? minx : cx;
  rect->y = anchor == 0 ? miny : cy;
  rect->fill = {1, 0, 0, 0.3f};
  return rect;
}

}  // namespace game
