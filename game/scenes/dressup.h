#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "game/game_config.h"
#include "game/lib/render.h"
#include "game/objects/accessory_menu.h"
#include "game/scenes/station.h"
#include "platform/display.h"
#include "platform/emitter.h"
#include "platform/transition.h"

namespace game {

// The model group of the wardrobe: the layers from the board at the back to the pet in front,
// and the ratio of the wardrobe's head to the makeup table's, by which items drawn from makeup
// images shrink to the wardrobe's size.
class dressup_model final : public platform::Group {
 public:
  double ratio_x = 1, ratio_y = 1;
  // What she shows: an empty layer adds nothing (a group's bounds would count its origin), so
  // her picture for the show and her fit under a banner hold her and no empty margin.
  platform::Bounds bounds_in(const platform::Affine& local_to_content) const override;
};

// The third station: the model with the head painted at the makeup table, dressed from a bar of
// nine categories whose items the side menu lists. Going on photographs her, with every layer,
// into the full-model picture that the show displays.
class dressup final : public station<dressup> {
 public:
  static constexpr const char* scene_name = "scenes.dressup";
  static constexpr const char* document = "dressup";
  // Hair, jewellery and crowns are drawn from the makeup table's images.
  static constexpr const char* makeup_document = "makeup";
  static constexpr const char* next_scene_name = "scenes.show";
  static constexpr const char* previous_scene_name = "scenes.makeup";
  static constexpr const char* ad_point = "dressup";
  static constexpr const char* banner_key = "banner_dressup";
  static constexpr double bounce_scale = 1.2, bounce_time_ms = 300;
  static constexpr double sparkle_fade_ms = 1200;
  static constexpr double items_x_adj_perc = 0.7;
  static constexpr double icon_gap = 2, bar_left = 5, bar_drop = 20;
  // A top needs pants under it and pants a top over them.
  static constexpr const char* default_top = "top_makeup_1";
  static constexpr const char* default_pants = "pants_makeup_1";

  using layer_of = std::shared_ptr<platform::Group> dressup::*;
  using field = game_config::selection game_config::*;

  // One category of the bar: its series, icon and session field, the layer it dresses, where its
  // items come from, and what plays when one goes on.
  struct category {
    const char* series;
    const char* icon;
    field selection;
    layer_of group;
    const char* document;
    bool with_stop_item;
    // nullptr: a random line of the dress-up voices.
    const char* voice;
    // Tried before the item is drawn rather than after.
    bool voice_first;
    // A second line tried once the sparkles have started.
    const char* voice_after_sparkles;
    bool sparkles;
  };
  static const std::array<category, 9> categories;
  static const category* find_category(std::string_view series);

  void create(const nlohmann::json& params) override;
  void destroy() override;

  void show_scene(platform::Group& group);
  void draw_model();
  // Draws every saved choice into its layer.
  void set_selected();
  void create_dressup_menu(platform::Group& group);

  // A category icon's touch: opens, swaps or closes the side menu once per touch.
  bool handle_touch(const platform::TouchEvent& event, std::size_t index);
  void side_menu_tap(accessory_item& item);
  // A crown of the makeup table sized and placed as the wardrobe's entry of the same key.
  std::shared_ptr<layout_image> draw_makeup_crown(const std::string& key);
  void play_apply_item(const std::string& key, double x_offset = 0, double y_offset = 0);

  // The top menu's reload, next and previous.
  static void reload();
  // Writes the full-model picture and goes on to the show with her measured size. False when the
  // picture could not be written; the show then finds no picture rather than an earlier look.
  bool capture_full_model();
  static void go_makeup();

  std::shared_ptr<dressup_model> model_group;
  std::shared_ptr<platform::Group> head_group;
  std::shared_ptr<platform::Group> wand_group, tights_group, pants_group, shoes_group, tops_group,
      gloves_group, necklace_group, cape_group, hair_group, earrings_group, crown_group,
      creature_group;
  std::shared_ptr<platform::Group> menu_bar;
  struct category_icon {
    std::shared_ptr<layout_image> image;
    bool touch_executed = false;
  };
  std::array<category_icon, 9> icons;
  std::shared_ptr<platform::Emitter> apply_item;
  platform::TransitionHandle apply_item_fade;

 private:
  void draw_head();
  // Moves the model down, and shrinks her only when moving is not enough, until she lies between
  // `top` and the category bar: her hair and whatever she wears, and every place the bar can
  // dress, so that nothing it puts on later reaches under either.
  void fit_model(double top);
  // An item of the wardrobe's own images into its layer: the layer moves to the entry's place.
  bool draw_item(platform::Group& group, const std::string& key);
  // An image of the makeup table centred on the wardrobe's entry of the same key, scaled by
  // `ratio`, or by the entries' own ratio when none is given; the ratio used, or nothing when
  // either entry is missing.
  std::optional<std::pair<double, double>> draw_from_makeup(
      platform::Group& group, const std::string& key,
      std::optional<std::pair<double, double>> ratio);
  void put_on(const category& kind, const std::string& key);
  void play_voice(const char* voice);
};

}  // namespace game
