#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/lib/bounds.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/folders.h"
#include "platform/scene.h"

namespace game {

// A display object that carries the layout member it was made from, so scenes can find and tag
// it by file name whatever kind of object it is.
class named_object {
 public:
  virtual ~named_object() = default;
  std::string file_name;
};

// The file name an object carries, or nullptr when it carries none.
const std::string* file_name_of(const platform::DisplayObject& object);
// Its layout key (the file name without extension), or "".
std::string layout_key_of(const platform::DisplayObject& object);

// An image made from a layout member.
class layout_image final : public platform::Image, public named_object {
 public:
  using platform::Image::Image;

  std::string json_image_key;
  std::string image_path;
  double center_x_perc = 0, center_y_perc = 0;
  // Where the member wants it on screen; the image is not moved there until positioned.
  double center_x = 0, center_y = 0;
  bool is_masked = false;
  std::string mask_file_name;
  std::string mask_file_path;
};

struct transition_params {
  platform::SceneEffect effect = platform::SceneEffect::fade;
  double time_ms = 0;
};

// Builds images from the layout documents, finds their files and masks, and turns canvas
// percentages into screen positions. Screen values are read once, when the module is made.
class render {
 public:
  static constexpr const char* module_name = "lib.render";
  static render& instance();

  // From the current app's screen.
  render();

  static constexpr double canvas_width = 450;
  // The vertical centring rule centres a canvas of this height.
  static constexpr double centring_height = 712.5;
  // The tall screen with insets centres on this height instead, against its safe area.
  static constexpr double iphone_x_centring_height = 700;
  static constexpr double perc_x = 4.5;
  static constexpr double perc_y = 7.12;

  double content_width = 0, content_height = 0;
  bool is_iphone_x = false;
  double top_inset = 0, left_inset = 0, bottom_inset = 0, right_inset = 0;
  bounds bounds_full, bounds_main, bounds_top, bounds_bottom;
  std::string image_suffix;
  int image_divisor = 1;
  // Mask tables looked for and not found, never looked for again.
  std::set<std::string> missing_tables;

  // Images.
  std::shared_ptr<layout_image> new_image(std::string_view document, std::string_view key);
  std::shared_ptr<layout_image> new_positioned_image(std::string_view document,
                                                     std::string_view key,
                                                     bool canvas_mode = false);
  // The image of one document where another document's member (other key + ".png") wants it.
  std::shared_ptr<layout_image> new_positioned_image_other_key(std::string_view document,
                                                               std::string_view key,
                                                               std::string_view other_document,
                                                               std::string_view other_key,
                                                               bool canvas_mode = false);
  template <class T>
  std::shared_ptr<T> new_positioned_object_other_key(std::shared_ptr<T> object,
                                                     std::string_view other_document,
                                                     std::string_view other_key,
                                                     bool canvas_mode = false) {
    if (object)
      place_at_member(*object, other_document, std::string(other_key) + ".png", canvas_mode);
    return object;
  }
  // Moves the group's origin to the member's screen position; gives the image info.
  std::optional<nlohmann::json> position_group(platform::Group& group, std::string_view document,
                                               std::string_view key);
  // The "background" of one of the documents, drawn at random among those whose layout has one,
  // at its layout position; nullptr when none has.
  std::shared_ptr<layout_image> new_random_backdrop(std::span<const char* const> documents);
  std::shared_ptr<layout_image> position_group_and_insert_image(platform::Group& group,
                                                                std::string_view document,
                                                                std::string_view key);
  // False (nothing moves) when the image's member is missing.
  bool set_position_center(std::string_view document, layout_image& image,
                           bool canvas_mode = false) const;

  // Masks.
  std::shared_ptr<platform::Mask> new_mask(std::string_view document, std::string_view file) const;
  std::string get_mask_file_name(std::string_view name) const;
  const nlohmann::json* get_mask_info(std::string_view document, std::string_view name) const;
  void apply_mask_if_present(std::string_view document, layout_image& image);

  // Reading the layout.
  std::optional<nlohmann::json> get_image_info(std::string_view document, std::string_view key);
  double get_center_x(double percent) const { return percent * perc_x - get_center_offset_x(); }
  double get_center_y(double percent) const { return percent * perc_y - get_center_offset_y(); }
  static double get_center_x_nopad(double percent) { return percent * perc_x; }
  static double get_center_y_nopad(double percent) { return percent * perc_y; }
  double get_center_offset_x() const;
  double get_center_offset_y() const;
  static double get_perc_x_bg() { return perc_x; }
  static double get_perc_y_bg() { return perc_y; }

  // Display helpers.
  static void clear_display_group(platform::Group& group);
  // The last direct child carrying that file name.
  static std::shared_ptr<platform::DisplayObject> find_object(const platform::Group& group,
                                                              std::string_view file_name);
  // The object made from that layout member in the open dialog, or in the scene while no dialog
  // is open; the last one drawn when several are.
  static std::shared_ptr<platform::DisplayObject> find_shown_member(std::string_view file_name);
  // Everything below, each once, a parent before its children.
  static std::vector<std::shared_ptr<platform::DisplayObject>> get_child_objects(
      const platform::DisplayObject& group);
  static std::vector<std::shared_ptr<platform::DisplayObject>> get_all_stage_objects();
  // Six hex digits, or eight with alpha; anything shorter or malformed is opaque white.
  static platform::Color from_web_color(std::string_view text);

  bounds full_bounds() const;
  bounds main_bounds() const;
  bounds top_inset_bounds() const;
  bounds bottom_inset_bounds() const;

  static transition_params to_cutscene_transition_params() {
    return {platform::SceneEffect::fade, 180};
  }

  // The member a layout key names in a document: key + ".jpg", key + ".png", else the key.
  static std::optional<std::string> member_name(const nlohmann::json& table, std::string_view key);

 private:
  platform::Point member_position(const nlohmann::json& member, bool canvas_mode) const;
  // False when the document has no such member.
  bool place_at_member(platform::DisplayObject& object, std::string_view document,
                       const std::string& member, bool canvas_mode) const;
  // Game documents read their images from the game's downloaded folder inside a host.
  static platform::Folder game_image_folder();

  platform::ScreenMetrics metrics_;
};

}  // namespace game
