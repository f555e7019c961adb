#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/lib/painted_image.h"
#include "game/lib/particle_effects.h"
#include "game/lib/render.h"
#include "game/objects/desk.h"
#include "game/objects/desk_tool.h"
#include "game/scenes/station.h"
#include "platform/display.h"
#include "platform/emitter.h"
#include "platform/transition.h"

namespace game {

// The first station: the chosen model's face close up under a running shower, with dirt,
// freckles, puffy eyes and forty stray eyebrow hairs, and the desk of spa tools below her. Nothing
// here is kept: every visit starts with every blemish back.
class spa final : public station<spa> {
 public:
  static constexpr const char* scene_name = "scenes.spa";
  static constexpr const char* document = "spa";
  static constexpr const char* next_scene_name = "scenes.makeup";
  static constexpr const char* previous_scene_name = "scenes.home";
  static constexpr const char* ad_point = "spa";
  static constexpr const char* banner_key = "banner_spa";
  static constexpr double eyelid_tick_ms = 50;
  static constexpr double desk_settle_ms = 200;
  static constexpr int eyebrow_hair_count = 40;
  static constexpr double tall_shower_lift = 20;
  // Rinsing fades the dirt or the freckles this much per move over the mask.
  static constexpr double rinse_fade_step = 0.03;
  static constexpr double hair_fall_ms = 500, hair_fall_distance = 50;
  static constexpr double eye_rest_ms = 3000, eye_item_fall_ms = 1000, eye_item_fall_distance = 100;
  static constexpr double eye_item_flight_ms = 300, cucumber_fade_in_ms = 2000;
  static constexpr double mist_fade_ms = 2000, mist_effect_fade_ms = 1200;
  static constexpr double sparkle_fade_ms = 5000;
  static constexpr std::size_t mist_emitter_count = 3;

  static const std::vector<std::string> item_names;

  void create(const nlohmann::json& params) override;
  void destroy() override;

  void show_scene(platform::Group& group);
  void draw_model();
  void draw_face_issues();
  void draw_desk_and_items();
  void draw_desk_item(platform::Group& page, const std::string& item_set);

  // Eyelid frames 1 (open) to 5 (closed). Sequences are never cancelled: one started while
  // another runs plays alongside it, and the frame drawn last is the one shown.
  void draw_frame(int frame);
  void close_eyelids();
  void open_eyelids();
  void blink();

  // Drops the face mask, if there is one, from the face and from the layer registry.
  void remove_current_makeup();

  // The top menu's next, previous and reload. They need nothing of the spa, so the menu's hooks
  // may outlive it until the next scene sets its own.
  static void go_makeup();
  static void go_home();
  static void reload();

  // The tools' builders: the tool group at its image's layout place on the page.
  std::shared_ptr<desk_tool> draw_desk_item_with_reflection(const std::string& entry,
                                                            platform::Group& page,
                                                            const std::string& key);
  std::shared_ptr<desk_tool> draw_hose_with_reflection(platform::Group& page);
  std::shared_ptr<desk_tool> draw_tweezers_with_reflection(platform::Group& page);
  // Plucks every hair under the tweezers' tips.
  void handle_eyebrow_collision(desk_tool& tweezers);

  // The model with her blemishes.
  std::shared_ptr<platform::Group> model_group;
  std::shared_ptr<platform::Group> eyelids_group;
  std::shared_ptr<platform::Group> face_issues_group;
  std::shared_ptr<platform::Group> eyebrow_hairs_group;
  std::shared_ptr<layout_image> eye_puffy_right, eye_puffy_left;
  std::shared_ptr<layout_image> dirt, freckles;
  std::shared_ptr<multi_emitter> mist_effect;
  std::shared_ptr<platform::Group> face_mask_group;
  // The face mask: at most one paintable layer, in the face-mask group.
  std::shared_ptr<painted_layer> current_makeup;

  // An eye strip or a cucumber slice: on the desk page and as worn on the eye.
  struct eye_item {
    std::shared_ptr<layout_image> on_desk;
    std::shared_ptr<layout_image> worn;
    bool is_on_eye = false;
    // Where each lies when the scene is built, and the finger's offset while it is dragged.
    platform::Point desk_place, worn_place, finger_offset;
    bool move_began = false;
    platform::TransitionHandle flight;
  };
  enum eye_side { right = 0, left = 1 };
  std::array<eye_item, 2> eye_strips, cucumbers;

  // The tweezers in the hand, open or closed; each pluck flips them.
  std::shared_ptr<layout_image> tweezers_active_open, tweezers_active_closed;

  std::shared_ptr<desk> desk_group;
  std::shared_ptr<platform::Emitter> shower;
  // The star sparkle the powder ends with, above everything else.
  std::shared_ptr<platform::Emitter> powder_magic;
  bool is_powder_magic_playing = false;

  const std::string& current_itemset_name() const { return desk_group->current_itemset_name; }

 private:
  void draw_eye_items(platform::Group& page, std::array<eye_item, 2>& items, bool strips);
  bool eye_item_touch(const platform::TouchEvent& event, eye_item& item, bool strip);
  void eye_item_arrived(eye_item& item, bool strip);
  void take_off_strips();
  void take_off_cucumbers();
  // A tool that rests on the page as one image and is held as another: the resting image and its
  // reflection stay in the page; the tool, on the resting image's place, holds the image in the
  // hand, hidden until picked up but taking the finger all the same.
  std::shared_ptr<desk_tool> draw_held_tool(platform::Group& page, const std::string& entry,
                                            const std::string& resting_key,
                                            const std::shared_ptr<layout_image>& in_hand);
  std::shared_ptr<desk_tool> draw_mask_tool(platform::Group& page, const std::string& entry,
                                            const std::string& key, const std::string& layer,
                                            double rotation);
  // Makes the face mask on the layer image when the face has none.
  bool make_face_mask(const std::string& layer);
  void paint_face_mask(const desk_tool& tool);
  void rinse(const desk_tool& tool);
  void fade_mist();
  void powder_used();
  void play_eyelids(std::vector<int> frames);
};

}  // namespace game
