#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace game {

// A canvas as large as one base image that shows the image only where it was stamped through a
// brush, and clears where the eraser circle passes. Scenes insert it into groups that are never
// moved or scaled, so its position in its parent is its position on screen.
class painted_layer final : public platform::Canvas {
 public:
  enum class paint_mode { paint, erase };

  painted_layer(double width, double height);
  ~painted_layer() override;

  std::string image_scene_name;
  std::string image_name;
  // The layout record of the base image (centre on screen, "img_width_px", "img_height_px").
  nlohmann::json image_info;
  // The base image, masked by the brush; after change_image_tmp, an unmasked saved picture.
  std::shared_ptr<platform::Image> image;
  std::shared_ptr<platform::Mask> paint_mask;
  std::string brush_image_name;
  double eraser_radius = 0;
  std::shared_ptr<platform::Circle> eraser;
  paint_mode mode = paint_mode::paint;
  // Read back under the first name; written with the image suffix.
  std::string image_name_hybernate;
  std::string image_name_hybernate_suffixed;
  std::optional<std::string> transparency_mask_file_name;
  std::shared_ptr<platform::Circle> debug_circle;

  void set_paint();
  void set_erase();
  // One stamp of the base image through the brush centred at a screen point; paint mode only.
  void paint(double x, double y);
  // One clear circle centred at a screen point; erase mode only.
  void erase(double x, double y);
  // Continues with another base image; false (nothing changes) when it is not in the layout.
  bool change_image(std::string_view scene_name, std::string_view new_image_name,
                    bool refresh_first);
  // Shows a picture of the picture folder, at the image's layout size, as the layer's content.
  bool change_image_tmp(std::string_view scene_name, std::string_view new_image_name,
                        std::string_view file_name);
  // Writes the layer as shown, mask included, as a PNG at device pixels in the picture folder.
  bool save(std::string_view file_name, bool refresh_after);
  bool serialize();
  void deserialize();
  // deserialize, once, a second from now, if the layer is still on the stage then.
  void deserialize_delayed();
  void paint_debug_circle(double x, double y);

 private:
  bool holds(const platform::DisplayObject& object) const;
  // Takes the base image out of the layer, also when it was only adopted and not listed.
  void drop_image();
  // Brings the layer's own objects out of the queue without removing them, so a discard of the
  // queue cannot end the base image or the eraser.
  void unqueue_own_objects();
};

// The paintable layers of the game and the registry of the live ones.
class painted_image {
 public:
  static constexpr const char* module_name = "lib.painted_image";
  static painted_image& instance();

  static constexpr double restore_delay_ms = 1000;
  static constexpr double debug_circle_radius = 20;

  bool debug = false;

  // Makes and registers a layer on a layout image; the caller inserts it. nullptr when the
  // layout has no such image.
  std::shared_ptr<painted_layer> new_painted_image(std::string_view scene_name,
                                                   std::string_view image_name,
                                                   std::string_view brush_file_name,
                                                   double eraser_radius);
  // Registers under the layer's current name unless a live layer holds that name.
  bool register_image(const std::shared_ptr<painted_layer>& layer);
  // Drops the layer's name, only when it is this layer that holds it.
  void unregister_image(const painted_layer& layer);
  // The registered layers that are still alive and on the stage, by image name.
  std::map<std::string, std::shared_ptr<painted_layer>> all_painted_images();

  void suspend_all();
  void resume_all();
  // Sets or removes the layer's mask from the scene's "_paint_mask" document.
  void apply_transparency_mask(painted_layer& layer, std::string_view image_name);

 private:
  std::map<std::string, std::weak_ptr<painted_layer>> registry_;
};

}  // namespace game
