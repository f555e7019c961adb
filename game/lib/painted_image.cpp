/*
 * Lets the player paint a picture into view and rub it out again, and carries the result over a
 * suspension of the app. A painted_layer is a canvas: each stroke queues either the picture, seen
 * through a brush mask moved to the touch, or a circle that clears, and then asks for an append.
 * The painted_image module builds the layers and keeps weak references to them by image name. On
 * suspension it has each live layer write itself to a file, and on resume each reads that file
 * back after a delay. Picture and eraser are used again for every stroke, so they must survive the
 * emptying of the queue.
 */
#include "game/lib/painted_image.h"

#include <algorithm>

#include "game/game_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/timer.h"

namespace game {

namespace {

// Brush and paint masks are stored at the resolution of the chosen variant.
void set_mask_at_variant_scale(platform::DisplayObject& object,
                               std::shared_ptr<platform::Mask> mask) {
  // With an image_divisor of 2 the scale is 0.5, so a mask 512 pixels wide covers 256 content
  // units.
  const double scale = 1.0 / render::instance().image_divisor;
  object.set_mask(std::move(mask));
  object.mask_x = object.mask_y = 0;
  object.mask_scale_x = object.mask_scale_y = scale;
}

platform::Folder picture_folder() {
  return helper_library::instance().SaveDirectory;
}

std::string hybernate_prefix() {
  const std::optional<std::string>& key = helper_library::instance().current_container_game_key;
  // A game key "abc" gives "abc_", which keeps games in one host from overwriting each other's
  // pictures of the same name. A missing or empty key gives no prefix.
  return key && !key->empty() ? *key + "_" : std::string();
}

}  // namespace

// --- the layer ---------------------------------------------------------------------------------

painted_layer::painted_layer(double width, double height) : platform::Canvas(width, height) {}

painted_layer::~painted_layer() {
  drop_image();
  // An eraser that the canvas still lists is left to the canvas; only one that is a child but in
  // neither list is released here.
  if (eraser && eraser->parent() == this && !holds(*eraser)) release(*eraser, true);
  // The debug circle is a child of the stage, so it would stay on screen after the layer is gone.
  if (debug_circle && !debug_circle->is_removed()) debug_circle->remove_self();
}

bool painted_layer::holds(const platform::DisplayObject& object) const {
  // Compares addresses, so an equal-looking copy does not count as held.
  const auto same = [&](const auto& o) { return o.get() == &object; };
  return std::any_of(queued().begin(), queued().end(), same) ||
         std::any_of(retained().begin(), retained().end(), same);
}

void painted_layer::drop_image() {
  if (!image) return;
  // When remove does not find the picture but the layer is still its parent, release lets it go.
  // The pointer is cleared last because both calls need it.
  if (!remove(image.get()) && image->parent() == this) release(*image, true);
  image.reset();
}

void painted_layer::unqueue_own_objects() {
  // Retained objects are skipped because they belong to the canvas for good. The others are
  // detached so that the discard_queue that follows in save does not take the picture or eraser
  // the next stroke needs.
  const auto retained_here = [&](const platform::DisplayObject& object) {
    return std::any_of(retained().begin(), retained().end(),
                       [&](const auto& o) { return o.get() == &object; });
  };
  for (platform::DisplayObject* own : {static_cast<platform::DisplayObject*>(image.get()),
                                       static_cast<platform::DisplayObject*>(eraser.get())})
    if (own && own->parent() == this && !retained_here(*own)) detach(*own);
}

void painted_layer::set_paint() {
  mode = paint_mode::paint;
  if (eraser) eraser->visible = false;
}

void painted_layer::set_erase() {
  // The mode changes even without an eraser; erase then does nothing and paint is refused as well.
  mode = paint_mode::erase;
  if (!eraser) return;
  eraser->visible = true;
  queue(eraser);
}

void painted_layer::paint(double px, double py) {
  if (mode != paint_mode::paint || !image) return;
  // The picture stays put and only its mask moves, so each stroke uncovers the part under the
  // touch. With the layer at x 300 and a touch at 340, mask_x is 40. The touch must be in the same
  // coordinates as the layer's own x and y.
  image->mask_x = px - x;
  image->mask_y = py - y;
  if (painted_image::instance().debug) paint_debug_circle(px, py);
  queue(image);
  request_append();
}

void painted_layer::erase(double px, double py) {
  if (mode != paint_mode::erase || !eraser) return;
  // Here the circle itself moves, by the same subtraction, and its clear blend mode takes the
  // paint away.
  eraser->x = px - x;
  eraser->y = py - y;
  queue(eraser);
  request_append();
}

bool painted_layer::change_image(std::string_view scene_name, std::string_view new_image_name,
                                 bool refresh_first) {
  render& renderer = render::instance();
  std::optional<nlohmann::json> info = renderer.get_image_info(scene_name, new_image_name);
  std::shared_ptr<layout_image> next =
      info ? renderer.new_image(scene_name, new_image_name) : nullptr;
  // The new picture is fully built before the old one is touched, so a failure leaves the layer as
  // it was.
  if (!next) return false;

  drop_image();
  if (refresh_first) request_refresh();
  // Without a refresh the picture keeps its strokes around the layer's centre.
  set_size(next->width(), next->height());
  x = helper_library::get_typed_value(*info, "center_x", 0.0);
  y = helper_library::get_typed_value(*info, "center_y", 0.0);
  image_info = std::move(*info);

  painted_image& module = painted_image::instance();
  // Must come before image_name changes, because the registry is searched by that name;
  // registering again has to wait until the new name is set.
  module.unregister_image(*this);
  image_scene_name = scene_name;
  image_name = new_image_name;
  image = next;
  retain(image);
  module.register_image(std::static_pointer_cast<painted_layer>(shared_from_this()));

  // The brush mask is loaded once and shared by later pictures, but its position and scale belong
  // to the picture and must be set on each new one.
  if (!paint_mask) paint_mask = renderer.new_mask("brushes", brush_image_name);
  set_mask_at_variant_scale(*image, paint_mask);
  // Looks up its table by image_scene_name, so the scene must already be the new one.
  module.apply_transparency_mask(*this, image_name);
  return true;
}

bool painted_layer::change_image_tmp(std::string_view scene_name, std::string_view new_image_name,
                                     std::string_view file_name) {
  std::optional<nlohmann::json> info =
      render::instance().get_image_info(scene_name, new_image_name);
  if (!info) return false;
  // The size comes from the layout entry, not from the file. Position, registered name and save
  // file names stay as they are.
  const double w = helper_library::get_typed_value(*info, "img_width_px", 0.0);
  const double h = helper_library::get_typed_value(*info, "img_height_px", 0.0);
  // A picture that cannot be read leaves the layer painting as before.
  auto picture = std::make_shared<platform::Image>(picture_folder(), file_name, w, h);
  if (!picture->loaded()) return false;
  drop_image();
  image = std::move(picture);
  set_size(w, h);
  image_info = std::move(*info);
  retain(image);
  painted_image::instance().apply_transparency_mask(*this, new_image_name);
  return true;
}

bool painted_layer::save(std::string_view file_name, bool refresh_after) {
  // An empty name returns before anything is touched, so the queue stays intact.
  if (file_name.empty()) return false;
  if (debug_circle) {
    debug_circle->remove_self();
    debug_circle.reset();
  }
  const std::optional<std::filesystem::path> path = platform::resolve(picture_folder(), file_name);
  std::optional<platform::Capture> shot;
  if (path) shot = platform::capture_object(platform::App::current(), *this);
  // True only when the path resolved, the capture succeeded and the file was written; a failure
  // earlier in the chain skips the rest.
  const bool written = shot && shot->save_png(*path);
  // The picture may hold the player's work: a failed write is an error, never a quiet line, and
  // leaves the earlier picture whole.
  if (!written)
    platform::log(platform::Severity::error,
                  "Unable to save painted layer " + std::string(file_name));

  // Runs after a failed write too. The layer's own objects must leave the queue before it is
  // discarded, and the capture must come before both.
  unqueue_own_objects();
  discard_queue();
  if (refresh_after) {
    request_refresh();
    request_append();
  }
  return written;
}

bool painted_layer::serialize() {
  // Written under the name with the image suffix, while deserialize asks for the plain name, so
  // the image lookup has to find the variant by its suffix.
  return save(image_name_hybernate_suffixed, true);
}

void painted_layer::deserialize() {
  // The call may come from the timer, after the layer has left the screen.
  if (is_removed()) return;
  auto picture = std::make_shared<platform::Image>(
      picture_folder(), image_name_hybernate,
      helper_library::get_typed_value(image_info, "img_width_px", 0.0),
      helper_library::get_typed_value(image_info, "img_height_px", 0.0));
  // The saved picture is queued ahead of the refresh and append, so it goes back in as the base
  // for new strokes. When it cannot be read, nothing is queued but both requests still go out.
  if (picture->loaded()) queue(picture);
  request_refresh();
  request_append();
}

void painted_layer::deserialize_delayed() {
  // The callback holds a bare this, so the layer is passed as the timer's owner to tie the two
  // together.
  platform::timer(shared_from_this(), painted_image::restore_delay_ms,
                  [this](const platform::TimerEvent&) { deserialize(); });
}

void painted_layer::paint_debug_circle(double px, double py) {
  if (!debug_circle) {
    debug_circle = std::make_shared<platform::Circle>(painted_image::debug_circle_radius);
    debug_circle->fill = {1, 0, 0, 0.5f};
    // Placed on the stage, not in the layer, so it never becomes part of the painting and takes
    // the touch position without subtracting the layer's.
    platform::App::current().stage().insert(debug_circle);
  }
  debug_circle->x = px;
  debug_circle->y = py;
}

// --- the module --------------------------------------------------------------------------------

painted_image& painted_image::instance() {
  return platform::module_instance<painted_image>(module_name);
}

std::shared_ptr<painted_layer> painted_image::new_painted_image(std::string_view scene_name,
                                                                std::string_view image_name,
                                                                std::string_view brush_file_name,
                                                                double eraser_radius) {
  render& renderer = render::instance();
  std::optional<nlohmann::json> info = renderer.get_image_info(scene_name, image_name);
  std::shared_ptr<layout_image> image = info ? renderer.new_image(scene_name, image_name) : nullptr;
  // Without a layout entry or a picture no layer is made, and callers must expect null.
  if (!image) return nullptr;

  auto layer = std::make_shared<painted_layer>(image->width(), image->height());
  layer->brush_image_name = renderer.get_mask_file_name(brush_file_name);
  layer->paint_mask = renderer.new_mask("brushes", layer->brush_image_name);
  // Replaces any mask the scene's mask table gave the image.
  set_mask_at_variant_scale(*image, layer->paint_mask);

  layer->eraser = std::make_shared<platform::Circle>(eraser_radius);
  layer->eraser->visible = false;
  // Clearing removes what is already painted instead of covering it; the circle stays hidden until
  // set_erase.
  layer->eraser->blend_mode = platform::BlendMode::clear;
  layer->eraser_radius = eraser_radius;

  layer->x = helper_library::get_typed_value(*info, "center_x", 0.0);
  layer->y = helper_library::get_typed_value(*info, "center_y", 0.0);
  // Both wait in the queue, since no append is requested here.
  layer->queue(layer->eraser);
  layer->queue(image);

  layer->image_scene_name = scene_name;
  layer->image_name = image_name;
  layer->image_info = std::move(*info);
  layer->image = std::move(image);
  const std::string prefix = hybernate_prefix() + std::string(image_name);
  layer->image_name_hybernate = prefix + "_hybernate.png";
  layer->image_name_hybernate_suffixed = prefix + "_hybernate" + renderer.image_suffix + ".png";

  // Both calls read the names stored above: the mask lookup needs the scene and the registry needs
  // the image name.
  apply_transparency_mask(*layer, image_name);
  register_image(layer);

  // The app's suspension reaches the layers through the session module.
  game_config& config = game_config::instance();
  // Installed by the first layer only, and a handler already set is kept. It looks the module up
  // when called, so it holds no layer.
  if (!config.on_suspend_paint_layers)
    config.on_suspend_paint_layers = [] { painted_image::instance().suspend_all(); };
  if (!config.on_resume_paint_layers)
    config.on_resume_paint_layers = [] { painted_image::instance().resume_all(); };
  return layer;
}

bool painted_image::register_image(const std::shared_ptr<painted_layer>& layer) {
  if (!layer || layer->is_removed()) return false;
  auto it = registry_.find(layer->image_name);
  if (it != registry_.end()) {
    const std::shared_ptr<painted_layer> holder = it->second.lock();
    // A live layer keeps its name: registering it again returns true, another layer gets false. An
    // expired or removed holder is replaced.
    if (holder && !holder->is_removed()) return holder == layer;
  }
  registry_[layer->image_name] = layer;
  return true;
}

void painted_image::unregister_image(const painted_layer& layer) {
  auto it = registry_.find(layer.image_name);
  if (it == registry_.end()) return;
  const std::shared_ptr<painted_layer> holder = it->second.lock();
  // A live layer that holds the same name is left in place.
  if (!holder || holder.get() == &layer || holder->is_removed()) registry_.erase(it);
}

std::map<std::string, std::shared_ptr<painted_layer>> painted_image::all_painted_images() {
  std::map<std::string, std::shared_ptr<painted_layer>> live;
  for (auto it = registry_.begin(); it != registry_.end();) {
    std::shared_ptr<painted_layer> layer = it->second.lock();
    if (layer && !layer->is_removed()) {
      live.emplace(it->first, std::move(layer));
      ++it;
    } else {
      // erase returns the next entry, so the iterator moves on by itself only in the other branch.
      // The returned map owns its layers, which keeps them alive and the loops over it steady even
      // if the registry changes meanwhile.
      it = registry_.erase(it);
    }
  }
  return live;
}

void painted_image::suspend_all() {
  for (const auto& [name, layer] : all_painted_images()) layer->serialize();
}

void painted_image::resume_all() {
  for (const auto& [name, layer] : all_painted_images()) layer->deserialize_delayed();
}

void painted_image::apply_transparency_mask(painted_layer& layer, std::string_view image_name) {
  render& renderer = render::instance();
  helper_library& helper = helper_library::instance();
  const std::string key = std::string(image_name) + renderer.image_suffix + ".png";
  const std::string document = layer.image_scene_name + "_paint_mask";
  helper.preload_json(document);
  const nlohmann::json* table = helper.get_scene_table(document);
  // The old mask goes before the lookup, so a picture without an entry does not keep the shape of
  // the one before it.
  layer.remove_mask();
  layer.transparency_mask_file_name.reset();
  if (!table || !table->is_object() || !table->contains(key)) return;
  std::shared_ptr<platform::Mask> mask = renderer.new_mask(document, key);
  if (!mask) return;
  // This mask sits on the whole layer and the brush mask on the picture inside it, so a stroke
  // shows only where both let it through.
  set_mask_at_variant_scale(layer, std::move(mask));
  layer.transparency_mask_file_name = key;
}

}  // namespace game
