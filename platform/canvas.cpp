/*
 * Keeps a lasting picture in an off-screen texture and draws display objects into it, so that what
 * was stamped stays without being redrawn every frame. Objects wait in queued_ until process()
 * sees append_pending_, stamps them on top of the picture and moves them to retained_, the list
 * from which a refresh redraws everything. process() has to run before draw_self() has a texture
 * to show, and again after each change of size. An object can be on both lists at once, which is
 * why most methods look at both.
 */
#include <algorithm>
#include <cmath>

#include "platform/internal/render_context.h"

namespace platform {

// At most one of the two is set: process() makes a target with a texture alone, set_size() one
// with a carried picture alone.
struct Canvas::Target {
  std::shared_ptr<Texture> texture;
  // Until the first frame after a resize: the earlier picture, copied centred into the new
  // texture unless a refresh replaces it.
  std::shared_ptr<Texture> carried;
};

namespace {

bool erase_object(std::vector<std::shared_ptr<DisplayObject>>& list, const DisplayObject* object) {
  return std::erase_if(list, [&](const auto& o) { return o.get() == object; }) > 0;
}

bool contains(const std::vector<std::shared_ptr<DisplayObject>>& list,
              const DisplayObject* object) {
  return std::any_of(list.begin(), list.end(), [&](const auto& o) { return o.get() == object; });
}

}  // namespace

Canvas::Canvas(double width, double height)
    : app_(App::current_or_null()), width_(width), height_(height) {
  if (app_) app_->canvases().push_back(this);
}

Canvas::~Canvas() {
  if (app_) std::erase(app_->canvases(), this);
  // An object on both lists comes up twice; the is_removed() test skips it in the second loop once
  // it is marked as removed.
  for (const auto& object : retained_) release(*object, true);
  for (const auto& object : queued_)
    if (!object->is_removed()) release(*object, true);
}

void Canvas::set_size(double w, double h) {
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  // Nothing drawn yet: the first frame makes the picture and refreshes it.
  if (!target_) return;
  // After two resizes without a frame between them the texture is still null, so the picture
  // carried from the first resize is passed on.
  std::shared_ptr<Texture> picture = target_->texture ? target_->texture : target_->carried;
  target_ = std::make_shared<Target>();
  target_->carried = std::move(picture);
}

void Canvas::queue(std::shared_ptr<DisplayObject> object) {
  if (!object) return;
  if (object->parent() != this && !adopt(*object)) return;
  // Queueing an object again moves it to the end, so it is stamped once, on top of the others.
  erase_object(queued_, object.get());
  queued_.push_back(std::move(object));
}

void Canvas::retain(std::shared_ptr<DisplayObject> object) {
  if (!object) return;
  if (object->parent() != this && !adopt(*object)) return;
  if (!contains(retained_, object.get())) retained_.push_back(std::move(object));
}

bool Canvas::remove(DisplayObject* object) {
  // Holds the object while both lists drop it; one of them may own the last reference, and
  // release() still needs the object.
  std::shared_ptr<DisplayObject> keep;
  for (const auto* list : {&queued_, &retained_})
    for (const auto& o : *list)
      if (o.get() == object) keep = o;
  if (!keep) return false;
  erase_object(queued_, object);
  erase_object(retained_, object);
  release(*keep, true);
  return true;
}

// Only drops the list entries, without release(). The caller needs its own reference if it goes on
// using the object.
void Canvas::detach(DisplayObject& object) {
  erase_object(queued_, &object);
  erase_object(retained_, &object);
}

void Canvas::discard_queue() {
  for (const auto& object : queued_)
    if (!contains(retained_, object.get())) release(*object, true);
  // Cleared, not moved from: the queue keeps its room for the next stamps.
  queued_.clear();
}

void Canvas::for_each_child(
    const std::function<void(const std::shared_ptr<DisplayObject>&)>& fn) const {
  for (const auto& object : retained_) fn(object);
  for (const auto& object : queued_)
    if (!contains(retained_, object.get())) fn(object);
}

void Canvas::process() {
  RenderContext* context = app_ ? app_->backend().context.get() : nullptr;
  const double scale = context ? context->content_scale() : 1;
  // The small subtraction absorbs rounding noise: 100 * 1.1 gives 110.00000000000001, which would
  // otherwise round up to 111 pixels.
  const int pw = static_cast<int>(std::ceil(width_ * scale - 1e-6));
  const int ph = static_cast<int>(std::ceil(height_ * scale - 1e-6));
  std::shared_ptr<Texture> carried;
  if (context && pw > 0 && ph > 0 &&
      (!target_ || !target_->texture || !target_->texture->valid())) {
    if (target_ && target_->carried && target_->carried->valid())
      carried = std::move(target_->carried);
    else
      refresh_pending_ = true;
    target_ = std::make_shared<Target>();
    target_->texture = context->make_target(pw, ph);
    if (!target_->texture) target_.reset();
  }
  // Without a context nothing is drawn, but the flags below are still cleared and the queue still
  // moves to retained_.
  const bool drawing = context && target_ && (refresh_pending_ || append_pending_ || carried);
  // Canvas pixel (0, 0) is the top-left corner of the local rectangle.
  const Affine to_picture =
      Affine::trs(anchor_x * width_ * scale, anchor_y * height_ * scale, 0, scale, scale);
  // The last argument takes content coordinates to the canvas's own through the inverse, then on
  // to picture pixels.
  if (drawing)
    context->push_target(target_->texture->sdl, pw, ph, to_picture * content_transform().inverse());

  if (refresh_pending_) {
    refresh_pending_ = false;
    if (drawing) {
      context->clear_target({0, 0, 0, 0});
      for (const auto& object : retained_) object->draw(*context, to_picture, 1.0f);
    }
  } else if (drawing && carried) {
    // Resized without a refresh: the strokes stay where they were around the centre.
    const int dx = (pw - carried->pixel_width) / 2, dy = (ph - carried->pixel_height) / 2;
    // Growing from 200 to 300 pixels gives dx = 50: all 200 columns are copied to x = 50.
    // Shrinking from 200 to 100 gives dx = -50: columns 50 to 149 are copied to x = 0.
    const SDL_Rect from{std::max(0, -dx), std::max(0, -dy), std::min(pw, carried->pixel_width),
                        std::min(ph, carried->pixel_height)};
    const SDL_Rect to{std::max(0, dx), std::max(0, dy), from.w, from.h};
    context->copy_pixels(*carried, from, to, SDL_BLENDMODE_NONE);
  }
  // Runs after the refresh, so new stamps land on top. Moving each object to the end of retained_
  // keeps that list in stamping order, and a later refresh stacks the objects the same way. An
  // object stamped at two places leaves both marks until a refresh, which draws it once, where it
  // then stands.
  if (append_pending_) {
    append_pending_ = false;
    for (const auto& object : queued_) {
      if (drawing) object->draw(*context, to_picture, 1.0f);
      erase_object(retained_, object.get());
      retained_.push_back(object);
    }
    // Cleared, not moved from: the queue keeps its room, so a stamp allocates nothing.
    queued_.clear();
  }
  if (drawing) context->pop_target();
}

void Canvas::draw_self(RenderContext& context, const Affine& to_target, float opacity) const {
  if (target_ && target_->texture && target_->texture->valid())
    context.draw_texture(*target_->texture, to_target, local_bounds(), {1, 1, 1, opacity});
}

}  // namespace platform
