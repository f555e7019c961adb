#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "game/game_config.h"
#include "game/lib/painted_image.h"
#include "game/lib/render.h"
#include "game/objects/accessory_menu.h"
#include "game/objects/desk.h"
#include "game/objects/desk_tool.h"
#include "game/scenes/station.h"
#include "platform/display.h"

namespace game {

// A group of the head that holds painted layers, and the design its next layer is made with.
class makeup_group final : public platform::Group {
 public:
  std::string current_file_name;
  // The one layer of the lips and the face paint.
  std::shared_ptr<painted_layer> current_makeup;
  // The two sides of eyeliner, eyeshadow, blush and mascara.
  std::shared_ptr<painted_layer> right_current_makeup, left_current_makeup;
};

// The last layer made for one item and side, and the temporary picture it is kept in between
// visits.
struct saved_layer {
  std::weak_ptr<painted_layer> layer;
  std::string file_name;
  // The layer, while it is still on the stage.
  std::shared_ptr<painted_layer> live() const;
};

// The second station: the chosen model at the makeup table, her hair and contacts, a desk of
// eight item sets that paint her face stroke by stroke, and the side menu at the right edge. The
// look is kept between visits in the selections and in a temporary picture per painted layer;
// going on photographs her head into the head picture that the wardrobe puts on her body.
class makeup final : public station<makeup> {
 public:
  static constexpr const char* scene_name = "scenes.makeup";
  static constexpr const char* document = "makeup";
  static constexpr const char* next_scene_name = "scenes.dressup";
  static constexpr const char* previous_scene_name = "scenes.spa";
  static constexpr const char* ad_point = "makeup";
  static constexpr const char* banner_key = "banner_makeup";
  // The pages run in from eight screens to the left.
  static constexpr double desk_run_in_screens = 8;
  static constexpr double desk_run_in_ms = 2000;
  static constexpr double side_menu_items_x_adj_perc = 0.7;
  static constexpr int max_gems = 14;
  // A tapped item of the side menu pulses to this scale and back, each way in this time.
  static constexpr double item_pulse_scale = 1.2;
  static constexpr double item_pulse_ms = 300;
  static constexpr double gem_pulse_ms = 400;
  static constexpr int eyeliner_count = 8;
  static constexpr int lipstick_count = 10;
  static constexpr int mascara_count = 4;
  // The wands' reflection sits this much above its own layout place.
  static constexpr double wand_reflection_lift = 2;

  static const std::vector<std::string> item_names;

  void create(const nlohmann::json& params) override;
  void destroy() override;

  void show_scene(platform::Group& group);
  void draw_model();
  void draw_desk_and_items();
  void draw_desk_item(platform::Group& page, const std::string& item_set);

  // Restores the look from the selections and the temporary pictures.
  void set_selected();
  // Writes every saved layer still on the stage into its temporary picture.
  void save_makeup();
  // Photographs the head group into the head picture, saves the layers and goes on through the
  // ad break. False when the head picture could not be written (the old one stays whole).
  bool capture_head();
  void go_spa();
  static void reload();
  // Deletes the temporary pictures and forgets the saved layers; the selections' reset runs it.
  static void reset_makeup();

  // A touch on a desk item that opens the side menu: it opens the menu with the item's series,
  // swaps the series of the open menu or closes it when it already shows this one, once per
  // touch. Takes the touch.
  bool handle_touch(const platform::TouchEvent& event, const std::string& series,
                    bool with_stop_item);
  // An item tapped in the side menu: hair, contacts and jewellery go on her and into the
  // selections, a colour or face-paint design is what the next strokes paint, a gem sticks to
  // her head.
  void side_menu_tap(accessory_item& item);

  // A gem on the head, pushed about by the finger.
  struct gem_drag {
    bool move_began = false;
    platform::Point finger_offset, last_position;
  };
  // Slides the touched gem with the finger while it touches the head, and stops it at the head's
  // edge. Takes the touch.
  bool gem_touch(gem_drag& drag, const platform::TouchEvent& event);

  // The painting tools.
  enum side { right = 0, left = 1 };
  static constexpr std::array<side, 2> sides = {right, left};
  static const char* side_name(side s) { return s == right ? "right" : "left"; }
  std::shared_ptr<painted_layer> init_create_right_makeup(makeup_group& group,
                                                          const std::string& image_name);
  std::shared_ptr<painted_layer> init_create_left_makeup(makeup_group& group,
                                                         const std::string& image_name);
  // Paints each side of the item's group that the tool is over and records what it painted.
  void paint_right_left_makeup(makeup_group& group, const desk_tool& tool, const std::string& kind);
  void set_selected_makeup(painted_layer& layer, const std::string& image_name,
                           const std::string& kind, side s);
  // Wipes both sides of a group where the tool is.
  void remove_makeup(const desk_tool& tool, makeup_group& group);
  std::shared_ptr<desk_tool> draw_makeup_remover(platform::Group& page,
                                                 const std::string& item_set);
  // Shows the four open wands of the closed mascara's colour in place of those shown.
  void get_open_mascara_set_for_color(int color_num);
  void closed_mascara_tap(int color_num);

  // The model, back to front.
  std::shared_ptr<platform::Group> model_group;
  std::shared_ptr<platform::Group> head_group;
  std::shared_ptr<layout_image> head;
  std::shared_ptr<makeup_group> face_paint_group, blush_group;
  std::shared_ptr<platform::Group> contacts_group;
  std::shared_ptr<makeup_group> eyeshadow_group, eyeliner_group, eyelashes_group, lips_group;
  std::shared_ptr<platform::Group> necklace_group, hair_group, earrings_group, crown_group;
  std::shared_ptr<platform::Group> gems_group;

  // The desk items whose current touch has already acted.
  std::set<std::string> touch_executed;

  std::shared_ptr<desk> desk_group;
  std::shared_ptr<accessory_panel> side_menu;
  // The mascara page's place for the open wands of the chosen colour.
  std::shared_ptr<platform::Group> open_mascara_group;

  saved_layer saved_face_paint, saved_lipstick, saved_blush_right, saved_blush_left,
      saved_mascara_right, saved_mascara_left, saved_eyeshadow_right, saved_eyeshadow_left,
      saved_eyeliner_right, saved_eyeliner_left;

  makeup();

 private:
  // An item painted on two sides: its group, the selections and saved layers of each side, and
  // whether a new design clears a side before it paints.
  struct two_sided {
    makeup_group& group;
    std::array<game_config::selection*, 2> selected;
    std::array<saved_layer*, 2> saved;
    bool clears_on_change;
  };
  two_sided item(const std::string& kind);
  // Every saved layer, in the order they are written.
  std::array<saved_layer*, 10> saved_layers();
  std::shared_ptr<painted_layer> init_create_makeup(makeup_group& group, side s,
                                                    const std::string& image_name);
  void make_missing_sides(const std::string& kind);
  // The one layer of the lips or the face paint, on the group's design.
  void take_single_layer(makeup_group& group, saved_layer& saved, const std::string& brush);
  void paint_single_layer(makeup_group& group, const desk_tool& tool,
                          game_config::selection& selected);
  std::shared_ptr<painted_layer> restore_layer(makeup_group& group, const std::string& image_name,
                                               const std::string& brush,
                                               const std::string& file_name);
  void restore_image(platform::Group& group, const game_config::selection& selected);
  std::shared_ptr<desk_tool> draw_tool(platform::Group& page, const std::string& entry,
                                       const std::string& key, const std::string& reflection_key);
  void draw_sided_tool(platform::Group& page, const std::string& entry, const std::string& key,
                       const std::string& reflection_key, const std::string& kind,
                       double rotation_deg, const std::string& design);
  void draw_lipstick(platform::Group& page, int n);
  void draw_face_paint_brush(platform::Group& page);
  void draw_mascara_page(platform::Group& page);
  void draw_opener(platform::Group& page, const std::string& key, const std::string& series,
                   bool with_stop_item);
  void wipe(const desk_tool& remover, const std::string& item_set);
  // Empties the group and puts the chosen image on her, or nothing.
  void wear(platform::Group& group, game_config::selection& selected, game_config::selection image);
  // Forgets the face paint so far, also its temporary picture: the next stroke starts afresh.
  void discard_face_paint();
  void place_gem(const std::string& key);
  static void erase_under(const std::shared_ptr<painted_layer>& layer, const desk_tool& tool);
  void unregister_layers();
};

}  // namespace game
