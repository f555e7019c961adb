#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "game/lib/render.h"
#include "platform/display.h"
#include "platform/scene.h"

namespace game {

// The last station: the finished model, as the wardrobe photographed her, rocking on a stage in
// front of a backdrop the player can change. Back leads to the wardrobe, on offers to start over.
// Every visit builds the scene afresh, with the backdrop cycle at its start. The module "show" is
// this class, named apart from the scene's own show handler.
class show_stage final : public platform::Scene {
 public:
  static constexpr const char* scene_name = "scenes.show";
  static constexpr const char* document = "show";
  static constexpr const char* previous_scene_name = "scenes.dressup";
  static constexpr const char* banner_key = "banner_show";
  static constexpr double voice_delay_ms = 1000;
  static constexpr double rocking_half_period_ms = 1000;
  static constexpr double rocking_amplitude = 0.3;
  // Back to the wardrobe with the scene manager's usual fade.
  static constexpr double back_fade_ms = 500;
  static constexpr double button_right_margin = 55;
  static constexpr double button_y = 55;

  // The backdrops the change-background button steps through, in order.
  static constexpr std::array<const char*, 4> backgrounds = {"home", "makeup", "dressup", "show"};

  static void register_scene();

  void create(const nlohmann::json& params) override;
  void show(platform::ScenePhase phase, const nlohmann::json& params) override;
  void hide(platform::ScenePhase phase, const nlohmann::json& params) override;

  void show_scene(platform::Group& view, const nlohmann::json& params);
  // With a name, that backdrop ("show" on arrival) and the cycle stays; without one the next of
  // the cycle.
  void set_background(std::optional<std::string_view> name = std::nullopt);
  void draw_show_scene();
  std::shared_ptr<layout_image> draw_background_button();
  void menu_background_tap();

  // The top menu's next and previous. They need nothing of the scene, so the menu's hooks may
  // outlive it until the next scene sets its own.
  static void gohome();
  static void godressup();

  // The next entry of `backgrounds` to draw, from 1.
  std::size_t cur_background_index = 1;
  std::shared_ptr<platform::Group> background_group;
  // The size the wardrobe measured; without it, the size of the layout's "girl".
  double final_girl_width = 0, final_girl_height = 0;
  std::shared_ptr<layout_image> captured_model;
  // A layer above the model for a pet of its own; the wardrobe's pet is already in the picture.
  std::shared_ptr<platform::Group> creature_group;

 private:
  void draw_captured_model(platform::Group& view);
  // A document's "background" at its layout place, stretched on the tall screen with insets.
  void draw_layout_background(const char* backdrop_document);
};

}  // namespace game
