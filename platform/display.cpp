/*
 * Keeps a tree of display objects and answers where each one is, whether a point hits it and how
 * it is drawn. Transforms pass down from parent to child: drawing multiplies them on the way,
 * while hit tests walk up the parents and invert the result. Containers hold their children by
 * shared_ptr and children point back with a raw parent_, so adopt, detach and release must keep
 * both sides in step. Removal is final and spreads to all descendants, whereas moving an object
 * between containers only detaches it.
 */
#include "platform/display.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "platform/internal/render_context.h"
#include "platform/log.h"

namespace platform {

namespace {

// All four corners are mapped because a rotation can make any of them the extreme one; the result
// is upright again and may be larger than the turned shape.
Bounds transformed_box(const Affine& m, const Bounds& b) {
  const Point corners[4] = {m.apply({b.minx, b.miny}), m.apply({b.maxx, b.miny}),
                            m.apply({b.maxx, b.maxy}), m.apply({b.minx, b.maxy})};
  Bounds r{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (const Point& p : corners) {
    r.minx = std::min(r.minx, p.x), r.maxx = std::max(r.maxx, p.x);
    r.miny = std::min(r.miny, p.y), r.maxy = std::max(r.maxy, p.y);
  }
  return r;
}

// The union of every child's box, each computed once; nullopt without children.
template <class BoxOf>
std::optional<Bounds> union_of(const std::vector<std::shared_ptr<DisplayObject>>& children,
                               BoxOf box_of) {
  // Starts as nullopt, since a zero Bounds would draw the origin into every union.
  std::optional<Bounds> box;
  for (const auto& child : children) {
    const Bounds b = box_of(*child);
    box = box ? united(*box, b) : b;
  }
  return box;
}

bool invertible(const Affine& m) {
  return m.a * m.d - m.b * m.c != 0;
}

}  // namespace

Bounds united(const Bounds& a, const Bounds& b) {
  return {std::min(a.minx, b.minx), std::min(a.miny, b.miny), std::max(a.maxx, b.maxx),
          std::max(a.maxy, b.maxy)};
}

// The right-hand map is applied first: (m * r).apply(p) equals m.apply(r.apply(p)).
Affine Affine::operator*(const Affine& r) const {
  return {a * r.a + c * r.b, b * r.a + d * r.b,        a * r.c + c * r.d,
          b * r.c + d * r.d, a * r.tx + c * r.ty + tx, b * r.tx + d * r.ty + ty};
}

Affine Affine::inverse() const {
  const double det = a * d - b * c;
  // A map that squashes everything has no inverse; everything goes to the origin.
  if (det == 0) return {0, 0, 0, 0, 0, 0};
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  // The translation is undone after the inverse scale and turn. With scale 2 and tx 10, ia is 0.5
  // and the new tx is -5, so 30 maps back to 10.
  return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

Affine Affine::trs(double x, double y, double rotation_deg, double sx, double sy) {
  // Most objects never turn: the same map without the cosine and sine.
  if (rotation_deg == 0) return {sx, 0, 0, sy, x, y};
  const double rad = rotation_deg * std::numbers::pi / 180;
  const double cs = std::cos(rad), sn = std::sin(rad);
  // With 90 degrees and sx 2 the point (1, 0) lands on (0, 2), which is downwards on screen.
  return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
}

DisplayObject::~DisplayObject() {
  if (!updating_app_) return;
  // The slot empties rather than goes, so an update pass running now keeps its places.
  auto& updating = updating_app_->updating_;
  std::replace(updating.begin(), updating.end(), static_cast<DisplayObject*>(this),
               static_cast<DisplayObject*>(nullptr));
}

// The app keeps a raw pointer, which the destructor blanks. A second call does nothing; without a
// current app the object stays unregistered.
void DisplayObject::receive_updates() {
  if (updating_app_) return;
  updating_app_ = App::current_or_null();
  if (updating_app_) updating_app_->updating_.push_back(this);
}

void DisplayObject::remove_self() {
  if (parent_)
    parent_->remove(this);
  else
    mark_removed();
}

void DisplayObject::mark_removed() {
  removed_ = true;
  for_each_child([](const std::shared_ptr<DisplayObject>& child) { child->mark_removed(); });
}

Affine DisplayObject::local_transform() const {
  return Affine::trs(x, y, rotation, x_scale, y_scale);
}

Affine DisplayObject::content_transform() const {
  Affine m = local_transform();
  // Each ancestor goes on the left, as its map applies after those of the objects inside it.
  for (const DisplayObject* p = parent_; p; p = p->parent_) m = p->local_transform() * m;
  return m;
}

Bounds DisplayObject::local_bounds() const {
  const double w = width(), h = height();
  // A width of 100 spans -50 to 50 with anchor 0.5, and 0 to 100 with anchor 0.
  return {-anchor_x * w, -anchor_y * h, (1 - anchor_x) * w, (1 - anchor_y) * h};
}

Bounds DisplayObject::bounds_in(const Affine& local_to_content) const {
  return transformed_box(local_to_content, local_bounds());
}

bool DisplayObject::hit(Point content_point) const {
  const Affine m = content_transform();
  // An object scaled to zero takes no hits; the all-zero inverse would otherwise send every point
  // to the local origin, which usually lies inside the box.
  if (!invertible(m)) return false;
  // Testing in local space keeps the test exact for a rotated object, where its content box would
  // be too large.
  const Point p = m.inverse().apply(content_point);
  const Bounds b = local_bounds();
  return p.x >= b.minx && p.x <= b.maxx && p.y >= b.miny && p.y <= b.maxy &&
         mask_allows(content_point);
}

bool DisplayObject::mask_allows(Point content_point) const {
  if (!mask_ || !is_hit_test_masked) return true;
  const Affine to_mask =
      content_transform() * Affine::trs(mask_x, mask_y, mask_rotation, mask_scale_x, mask_scale_y);
  if (!invertible(to_mask)) return false;
  const Point p = to_mask.inverse().apply(content_point);
  // Moves the origin from the mask's centre to its top left pixel: for a mask 100 wide, x = -50 is
  // pixel 0 and x = 50 is pixel 100, just outside. The floor below matters, because a plain cast
  // would turn -0.5 into pixel 0.
  const double px = p.x + mask_->pixel_width() / 2.0;
  const double py = p.y + mask_->pixel_height() / 2.0;
  // Mostly hidden counts as hidden, so soft brush edges do not catch touches.
  return mask_->luminance(static_cast<int>(std::floor(px)), static_cast<int>(std::floor(py))) >=
         0.5;
}

bool DisplayObject::is_shown() const {
  // Checking this object alone is enough, as mark_removed has already flagged the descendants of
  // anything removed.
  if (removed_) return false;
  for (const DisplayObject* o = this; o; o = o->parent_)
    if (!o->visible || o->alpha <= 0) return false;
  return true;
}

double* DisplayObject::numeric_property(std::string_view property) {
  if (property == "x") return &x;
  if (property == "y") return &y;
  if (property == "x_scale") return &x_scale;
  if (property == "y_scale") return &y_scale;
  if (property == "rotation") return &rotation;
  if (property == "alpha") return &alpha;
  if (property == "mask_x") return &mask_x;
  if (property == "mask_y") return &mask_y;
  if (property == "mask_scale_x") return &mask_scale_x;
  if (property == "mask_scale_y") return &mask_scale_y;
  if (property == "mask_rotation") return &mask_rotation;
  // Sizes live in subclasses; a copy is handed out and written back by numeric_property_changed.
  if (property == "width") {
    width_property_ = width();
    return &width_property_;
  }
  if (property == "height") {
    height_property_ = height();
    return &height_property_;
  }
  return nullptr;
}

// Reads the copy that numeric_property handed out, so that call must come first, with the same
// name.
void DisplayObject::numeric_property_changed(std::string_view property) {
  if (property == "width") set_size(width_property_, height());
  if (property == "height") set_size(width(), height_property_);
}

void DisplayObject::draw(RenderContext& context, const Affine& to_target,
                         float parent_alpha) const {
  if (!visible || alpha <= 0) return;
  const Affine m = to_target * local_transform();
  // Opacity multiplies down the tree: 0.5 inside 0.5 draws at 0.25. Values above 1 are capped so
  // that a child cannot undo its parent's fading.
  const float a = parent_alpha * static_cast<float>(std::min(alpha, 1.0));
  if (mask_) {
    draw_masked(context, *this, *mask_, m, a, [&](const Affine& into_layer) {
      context.set_blend_mode(BlendMode::normal);
      draw_self(context, into_layer, a);
    });
    return;
  }
  context.set_blend_mode(blend_mode);
  draw_self(context, m, a);
}

bool Container::adopt(DisplayObject& child) {
  if (child.removed_) {
    console("A removed display object cannot be inserted again");
    return false;
  }
  // The walk starts at this container, so it also catches insertion into itself. A cycle would
  // make every loop over parent_ endless.
  for (const DisplayObject* p = this; p; p = p->parent_)
    if (p == &child) {
      console("A display object cannot be inserted into itself or its own children");
      return false;
    }
  // The old container drops its shared_ptr here, so the caller must hold one of its own, as the
  // by-value parameter of insert does.
  if (child.parent_) child.parent_->detach(child);
  child.parent_ = this;
  return true;
}

void Container::release(DisplayObject& child, bool removed) {
  child.parent_ = nullptr;
  if (removed) child.mark_removed();
}

Group::~Group() {
  // Children held elsewhere outlive the group, and their parent_ would dangle if it were not
  // cleared.
  for (const auto& child : children_) release(*child, true);
}

void Group::insert(std::shared_ptr<DisplayObject> child) {
  if (!child || !adopt(*child)) return;
  children_.push_back(std::move(child));
}

void Group::insert(std::size_t index, std::shared_ptr<DisplayObject> child) {
  if (!child || !adopt(*child)) return;
  // Clamped after adopt, because moving a child within the same group has just shortened the list;
  // the index counts positions without that child.
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

bool Group::remove(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return false;
  // Keeps the child alive past the erase, since the list may have held the last reference and
  // release still uses it.
  const std::shared_ptr<DisplayObject> keep = std::move(*it);
  children_.erase(it);
  release(*keep, true);
  return true;
}

void Group::remove_all() {
  // The list is taken out first, so the group is already empty while its children are being
  // released.
  const std::vector<std::shared_ptr<DisplayObject>> old = std::move(children_);
  children_.clear();
  for (const auto& child : old) release(*child, true);
}

void Group::detach(DisplayObject& child) {
  // Leaves parent_ alone; adopt, which calls this, sets it to the new container next.
  std::erase_if(children_, [&](const auto& c) { return c.get() == &child; });
}

void Group::to_front(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == child; });
  // The front is the end of the list, drawn last and so on top: moving B in A B C D gives A C D B.
  // The others keep their order.
  if (it != children_.end()) std::rotate(it, it + 1, children_.end());
}

void Group::to_back(DisplayObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [&](const auto& c) { return c.get() == child; });
  if (it != children_.end()) std::rotate(children_.begin(), it, it + 1);
}

Bounds Group::local_bounds() const {
  // Boxes are taken again at each level, so with nested rotations this can be larger than
  // bounds_in, which carries one combined map down to the leaves. Hidden children count in both.
  return union_of(children_,
                  [](const DisplayObject& child) {
                    return transformed_box(child.local_transform(), child.local_bounds());
                  })
      .value_or(Bounds{});
}

Bounds Group::bounds_in(const Affine& local_to_content) const {
  if (auto box = union_of(children_, [&](const DisplayObject& child) {
        return child.bounds_in(local_to_content * child.local_transform());
      }))
    return *box;
  // An empty group is where its origin is.
  const Point origin = local_to_content.apply({0, 0});
  return {origin.x, origin.y, origin.x, origin.y};
}

void Group::for_each_child(
    const std::function<void(const std::shared_ptr<DisplayObject>&)>& fn) const {
  for (const auto& child : children_) fn(child);
}

void Group::draw_self(RenderContext& context, const Affine& to_target, float opacity) const {
  for (const auto& child : children_) child->draw(context, to_target, opacity);
}

double* Circle::numeric_property(std::string_view property) {
  if (property == "radius") return &radius_;
  return DisplayObject::numeric_property(property);
}

bool Circle::hit(Point content_point) const {
  const Affine m = content_transform();
  if (!invertible(m)) return false;
  const Point p = m.inverse().apply(content_point);
  const Bounds b = local_bounds();
  // The centre follows the anchor: radius 10 with anchor 0 puts it at (10, 10). As the distance is
  // measured in local units, an unevenly scaled circle is hit as the ellipse it shows.
  const double dx = p.x - (b.minx + b.maxx) / 2, dy = p.y - (b.miny + b.maxy) / 2;
  return dx * dx + dy * dy <= radius_ * radius_ && mask_allows(content_point);
}

}  // namespace platform
