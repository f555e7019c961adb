#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders.h"

namespace platform {

struct Point {
  double x = 0;
  double y = 0;
};

// A rectangle in content units.
struct Bounds {
  double minx = 0;
  double miny = 0;
  double maxx = 0;
  double maxy = 0;
  double width() const { return maxx - minx; }
  double height() const { return maxy - miny; }
};
// The smallest box holding both.
Bounds united(const Bounds& a, const Bounds& b);

// Components from 0 to 1.
struct Color {
  float r = 1;
  float g = 1;
  float b = 1;
  float a = 1;
};

// "clear" makes whatever it covers transparent: destination times one minus source alpha.
enum class BlendMode { normal, clear };

// 2D affine map: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
  Affine operator*(const Affine& r) const;  // this after r
  Affine inverse() const;
  // Translate, then rotate (degrees, clockwise on screen), then scale.
  static Affine trs(double x, double y, double rotation_deg, double sx, double sy);
};

class DisplayObject;
class Container;
class RenderContext;  // platform/internal/
class App;

struct TouchEvent {
  enum class Phase { began, moved, ended, cancelled };
  Phase phase = Phase::began;
  std::int64_t id = 0;  // touch id; the mouse is touch 0
  double x = 0, y = 0;  // content units
  double x_start = 0, y_start = 0;
  double time_ms = 0;
  DisplayObject* target = nullptr;  // the object whose listener is called
};

struct TapEvent {
  double x = 0, y = 0;
  int num_taps = 1;
  double time_ms = 0;
  DisplayObject* target = nullptr;
};

// A luminance mask: white shows, black hides, outside the mask hides. Mask files carry no
// resolution variants; their pixels are content units before the mask's own scale.
class Mask {
 public:
  // nullptr (and one console line) when the file is missing or unreadable.
  static std::shared_ptr<Mask> load(Folder folder, std::string_view name);
  // White everywhere: scaled by mask_scale_x/y it clips drawing and touches to a rectangle.
  static std::shared_ptr<Mask> solid(int pixel_width, int pixel_height);
  int pixel_width() const { return pixel_width_; }
  int pixel_height() const { return pixel_height_; }
  const std::filesystem::path& path() const { return path_; }

  // Luminance 0..1 at a mask pixel; 0 outside the picture.
  double luminance(int px, int py) const;

  struct Data;  // platform/internal/
  std::shared_ptr<Data> data;

 private:
  int pixel_width_ = 0;
  int pixel_height_ = 0;
  std::filesystem::path path_;
};

// Every thing on the stage. A parent owns its children; everyone else holds a weak_ptr or
// checks is_removed(), so a removed object is never touched.
class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
 public:
  DisplayObject() = default;
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  // The anchor point sits at (x, y) in the parent; the local origin is the anchor point.
  double x = 0, y = 0;
  double anchor_x = 0.5, anchor_y = 0.5;
  double x_scale = 1, y_scale = 1;
  double rotation = 0;  // degrees, clockwise
  double alpha = 1;
  bool visible = true;
  // Receives input while invisible or fully transparent.
  bool hit_testable = false;
  BlendMode blend_mode = BlendMode::normal;
  std::string name;  // free label: inspectors, tests, finding

  // Size before scaling, content units. Groups report their children's extent.
  virtual double width() const { return 0; }
  virtual double height() const { return 0; }
  virtual void set_size(double, double) {}

  Container* parent() const { return parent_; }
  // True once taken out of its parent, directly or with an ancestor. Never false again.
  bool is_removed() const { return removed_; }
  void remove_self();

  // The mask's centre sits at (mask_x, mask_y) from the local origin, in local units.
  void set_mask(std::shared_ptr<Mask> mask) { mask_ = std::move(mask); }
  void remove_mask() { mask_.reset(); }
  const std::shared_ptr<Mask>& mask() const { return mask_; }
  double mask_x = 0, mask_y = 0, mask_scale_x = 1, mask_scale_y = 1, mask_rotation = 0;
  // Masked-out parts take no touches.
  bool is_hit_test_masked = false;
  // False where a hit-test mask hides the content point; true without one.
  bool mask_allows(Point content_point) const;

  Affine local_transform() const;    // local -> parent
  Affine content_transform() const;  // local -> content (stage) coordinates
  Point local_to_content(Point p) const { return content_transform().apply(p); }
  Point content_to_local(Point p) const { return content_transform().inverse().apply(p); }
  // Local rectangle of this object's own drawing, before its transform.
  virtual Bounds local_bounds() const;
  // Axis-aligned screen rectangle in content units; what overlap tests read.
  Bounds content_bounds() const { return bounds_in(content_transform()); }
  // The axis-aligned box of this object's drawing, and of all it holds, with its local units
  // mapped by `local_to_content`; one pass over the objects however deep they nest.
  virtual Bounds bounds_in(const Affine& local_to_content) const;
  // Whether a content point lands on this object (its own shape, not its children).
  virtual bool hit(Point content_point) const;
  // Shown: visible, non-zero alpha, and every ancestor too.
  bool is_shown() const;

  // Listeners; return true when handled, which stops delivery further down.
  std::function<bool(const TouchEvent&)> on_touch;
  std::function<bool(const TapEvent&)> on_tap;

  // Named numeric fields that transitions may animate: "x", "y", "x_scale", "y_scale",
  // "rotation", "alpha", "width", "height", "mask_x", "mask_y", "mask_scale_x", "mask_scale_y",
  // "mask_rotation"; subclasses add theirs. nullptr for an unknown name.
  virtual double* numeric_property(std::string_view property);
  // Called after a transition wrote a numeric property ("width"/"height" resize).
  virtual void numeric_property_changed(std::string_view property);

  // Direct children in drawing order (groups, canvases); nothing for leaf objects.
  virtual void for_each_child(
      const std::function<void(const std::shared_ptr<DisplayObject>&)>&) const {}

  // Drawing, platform/ only (platform/internal/render_context.h).
  virtual void draw(RenderContext& context, const Affine& to_target, float alpha) const;
  // Called once a frame, while on the stage, for objects that asked with receive_updates().
  virtual void update(double) {}

 protected:
  // For objects that move on their own (emitters, scroll views), called once when made: from
  // then on the app current now calls update() every frame the object is on its stage. Only
  // these are visited, so a frame costs nothing for the objects that stand still.
  void receive_updates();

  // Drawing in local coordinates, to_target maps local units to target pixels; masks are
  // applied around it and `RenderContext::blend_mode()` is the mode to draw with.
  virtual void draw_self(RenderContext&, const Affine&, float) const {}

 private:
  friend class Container;
  friend class App;
  void mark_removed();
  Container* parent_ = nullptr;
  App* updating_app_ = nullptr;  // the app that updates this object, until either goes
  bool removed_ = false;
  std::shared_ptr<Mask> mask_;
  double width_property_ = 0, height_property_ = 0;
};

// Something that owns display objects (a group, a canvas).
class Container : public DisplayObject {
 public:
  // Takes `child` out; it is removed for good. False when it is not a child.
  virtual bool remove(DisplayObject* child) = 0;

 protected:
  // Drops `child` from this container's lists without marking it removed (it is moving).
  virtual void detach(DisplayObject& child) = 0;
  // Sets child's parent to this, detaching it from its old parent. False (and nothing changes)
  // for a removed object, this container itself or one of its ancestors.
  bool adopt(DisplayObject& child);
  void release(DisplayObject& child, bool removed);  // clears parent; marks removed (recursively)
};

class Group : public Container {
 public:
  Group() { anchor_x = anchor_y = 0; }
  ~Group() override;
  // Inserting an object that has a parent moves it here.
  void insert(std::shared_ptr<DisplayObject> child);
  void insert(std::size_t index, std::shared_ptr<DisplayObject> child);
  bool remove(DisplayObject* child) override;
  void remove_all();
  void to_front(DisplayObject* child);
  void to_back(DisplayObject* child);
  std::size_t num_children() const { return children_.size(); }
  const std::vector<std::shared_ptr<DisplayObject>>& children() const { return children_; }
  // A group's origin is its (x, y); it has no anchor of its own.
  Bounds local_bounds() const override;
  Bounds bounds_in(const Affine& local_to_content) const override;
  double width() const override { return local_bounds().width(); }
  double height() const override { return local_bounds().height(); }
  bool hit(Point) const override { return false; }
  void for_each_child(
      const std::function<void(const std::shared_ptr<DisplayObject>&)>& fn) const override;

 protected:
  void draw_self(RenderContext& context, const Affine& to_target, float alpha) const override;
  void detach(DisplayObject& child) override;

 private:
  std::vector<std::shared_ptr<DisplayObject>> children_;
};

// The root of the display tree, in content coordinates.
class Stage final : public Group {};

// A picture from a file, shown at a given size in content units whatever variant is loaded.
class Image : public DisplayObject {
 public:
  // Picks "name@4x.png" from content scale 3, "name@2x.png" from 1.5, else the base file, and
  // falls back to the base file. A missing or corrupt file draws nothing and logs one line.
  Image(Folder folder, std::string_view path, double width, double height);
  bool loaded() const;
  const std::filesystem::path& resolved_path() const { return resolved_path_; }
  double width() const override { return width_; }
  double height() const override { return height_; }
  void set_size(double w, double h) override { width_ = w, height_ = h; }

  struct Texture;  // platform/internal/
  const Texture* texture() const { return texture_.get(); }

 protected:
  // Final: a masked draw may multiply the picture itself, as this draws it.
  void draw_self(RenderContext&, const Affine&, float) const final;

 private:
  double width_, height_;
  std::filesystem::path resolved_path_;
  std::shared_ptr<Texture> texture_;
};

// Filled shapes with an optional stroke.
class Shape : public DisplayObject {
 public:
  Color fill{1, 1, 1, 1};
  Color stroke{0, 0, 0, 0};
  double stroke_width = 0;
};

class Rect : public Shape {
 public:
  Rect(double width, double height, double corner_radius = 0)
      : width_(width), height_(height), corner_radius_(corner_radius) {}
  double width() const override { return width_; }
  double height() const override { return height_; }
  void set_size(double w, double h) override { width_ = w, height_ = h; }
  double corner_radius() const { return corner_radius_; }

 protected:
  void draw_self(RenderContext&, const Affine&, float) const override;

 private:
  double width_, height_, corner_radius_;
};

class Circle : public Shape {
 public:
  explicit Circle(double radius) : radius_(radius) {}
  double radius() const { return radius_; }
  void set_radius(double r) { radius_ = r; }
  double width() const override { return 2 * radius_; }
  double height() const override { return 2 * radius_; }
  void set_size(double w, double) override { radius_ = w / 2; }
  double* numeric_property(std::string_view property) override;  // adds "radius"
  bool hit(Point content_point) const override;

 protected:
  void draw_self(RenderContext&, const Affine&, float) const override;

 private:
  double radius_;
};

enum class TextAlign { left, center, right };

// Text from a TTF file of the resource folder. Embossed text adds a light and a dark copy.
class Text : public DisplayObject {
 public:
  Text(std::string text, std::string_view font_file, double font_size);
  void set_text(std::string text);
  const std::string& text() const { return text_; }
  Color color{0, 0, 0, 1};
  TextAlign align = TextAlign::left;
  double wrap_width = 0;  // 0: one line
  bool embossed = false;
  double width() const override;
  double height() const override;

  struct Rendered;  // platform/internal/
 protected:
  void draw_self(RenderContext&, const Affine&, float) const override;

 private:
  std::string text_;
  std::string font_file_;
  double font_size_;
  mutable std::shared_ptr<Rendered> rendered_;
};

// A render target the size of its content. Objects placed in it are drawn into its picture,
// never onto the stage directly; local coordinates have their origin at the canvas's anchor.
//  - append: queued objects are drawn over the picture, then join the retained objects (a
//    retained object is moved to the end, not copied);
//  - refresh: the picture is cleared and every retained object drawn again, in order.
// Both happen at the next frame, refresh first. A hidden object draws nothing.
class Canvas : public Container {
 public:
  Canvas(double width, double height);
  ~Canvas() override;
  double width() const override { return width_; }
  double height() const override { return height_; }
  void set_size(double w, double h) override;

  void queue(std::shared_ptr<DisplayObject> object);   // draw at the next append
  void retain(std::shared_ptr<DisplayObject> object);  // keep without drawing now
  bool remove(DisplayObject* object) override;         // from the queue and the retained
  void discard_queue();
  void request_append() { append_pending_ = true; }
  void request_refresh() { refresh_pending_ = true; }
  const std::vector<std::shared_ptr<DisplayObject>>& retained() const { return retained_; }
  const std::vector<std::shared_ptr<DisplayObject>>& queued() const { return queued_; }

  // Carries out what is pending; the app calls it every frame, before drawing.
  void process();
  void for_each_child(
      const std::function<void(const std::shared_ptr<DisplayObject>&)>& fn) const override;

  struct Target;  // platform/internal/
 protected:
  void draw_self(RenderContext&, const Affine&, float) const override;
  void detach(DisplayObject& child) override;

 private:
  friend class App;
  // The app that processes this canvas: the one current when it was made.
  App* app_;
  double width_, height_;
  std::vector<std::shared_ptr<DisplayObject>> retained_;
  std::vector<std::shared_ptr<DisplayObject>> queued_;
  bool append_pending_ = false;
  bool refresh_pending_ = true;
  std::shared_ptr<Target> target_;
};

}  // namespace platform
