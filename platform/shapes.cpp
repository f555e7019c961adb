/*
 * Draws rectangles and circles as plain triangles, with one routine for both, since a circle is
 * treated as a rounded rectangle. Each draw_self passes its bounds and radius to draw_shape, which
 * traces outlines point by point and gives the render context a fan for the fill and then a ring
 * for the stroke. Fill and stroke share one segment count, chosen from the size on the target.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/internal/render_context.h"

namespace platform {

namespace {

// Corner segments by the radius on the target, so small shapes stay cheap and large ones round.
int corner_segments(double radius_px) {
  // A radius of 16 pixels gives 1.5 * 4 = 6 segments and 100 gives 15; zero still gets the minimum
  // of 2.
  return std::clamp(static_cast<int>(std::ceil(std::sqrt(std::max(radius_px, 0.0)) * 1.5)), 2, 32);
}

// A rounded rectangle's outline, clockwise from the top-left corner's start: always
// 4 * (segments + 1) points, so two outlines of the same count pair up into a stroke ring.
std::vector<Point> outline(const Bounds& b, double radius, int segments) {
  // The radius can be at most half the shorter side, or opposite corners would overlap. At radius
  // 0 a corner's points coincide, but their number stays the same.
  radius = std::clamp(radius, 0.0, std::min(b.width(), b.height()) / 2);
  const Point centres[4] = {{b.minx + radius, b.miny + radius},
                            {b.maxx - radius, b.miny + radius},
                            {b.maxx - radius, b.maxy - radius},
                            {b.minx + radius, b.maxy - radius}};
  std::vector<Point> points;
  points.reserve(4 * (segments + 1));
  for (int corner = 0; corner < 4; ++corner) {
    const double start = std::numbers::pi * (1 + corner * 0.5);  // 180, 270, 0, 90 degrees
    for (int i = 0; i <= segments; ++i) {
      const double t = start + std::numbers::pi / 2 * i / segments;
      points.push_back(
          {centres[corner].x + radius * std::cos(t), centres[corner].y + radius * std::sin(t)});
    }
  }
  return points;
}

Bounds grown(const Bounds& b, double by) {
  return {b.minx - by, b.miny - by, b.maxx + by, b.maxy + by};
}

void draw_shape(RenderContext& context, const Affine& to_target, float alpha, const Shape& shape,
                const Bounds& b, double radius) {
  // The square root of the determinant is the average scale: stretching 4 times one way and 1 the
  // other gives 2.
  const double target_scale =
      std::sqrt(std::abs(to_target.a * to_target.d - to_target.b * to_target.c));
  const int segments = corner_segments((radius + shape.stroke_width) * target_scale);
  std::vector<Point> triangles;
  if (shape.fill.a > 0) {
    const std::vector<Point> edge = outline(b, radius, segments);
    const Point centre{(b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2};
    // A fan from the centre covers the shape because it is convex; the modulo joins the last point
    // to the first.
    for (std::size_t i = 0; i < edge.size(); ++i)
      triangles.insert(triangles.end(), {centre, edge[i], edge[(i + 1) % edge.size()]});
    Color fill = shape.fill;
    fill.a *= alpha;
    context.fill_triangles(to_target, triangles, fill);
  }
  if (shape.stroke_width > 0 && shape.stroke.a > 0) {
    // Centred on the edge: half outside, half inside.
    const double half = shape.stroke_width / 2;
    // A radius of 10 with a stroke of 4 gives arcs of 12 and 8. Radius 0 stays 0 outside, so
    // square corners keep sharp strokes.
    const std::vector<Point> outer =
        outline(grown(b, half), radius > 0 ? radius + half : 0, segments);
    const std::vector<Point> inner =
        outline(grown(b, -half), std::max(radius - half, 0.0), segments);
    triangles.clear();
    for (std::size_t i = 0; i < outer.size(); ++i) {
      const std::size_t j = (i + 1) % outer.size();
      // Two triangles fill the quad between neighbouring point pairs of the two outlines.
      triangles.insert(triangles.end(),
                       {outer[i], outer[j], inner[j], outer[i], inner[j], inner[i]});
    }
    Color stroke = shape.stroke;
    stroke.a *= alpha;
    context.fill_triangles(to_target, triangles, stroke);
  }
}

}  // namespace

void Rect::draw_self(RenderContext& context, const Affine& to_target, float opacity) const {
  draw_shape(context, to_target, opacity, *this, local_bounds(), corner_radius_);
}

void Circle::draw_self(RenderContext& context, const Affine& to_target, float opacity) const {
  draw_shape(context, to_target, opacity, *this, local_bounds(), radius_);
}

}  // namespace platform
