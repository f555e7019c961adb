#pragma once

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/display.h"
#include "platform/scene.h"

namespace game {

// The first screen: the night sky with the plane and falling stars, the salon, the three models
// rocking on their boards and a button for each. Choosing a model starts the salon at the spa.
class home final : public platform::Scene {
 public:
  static constexpr const char* scene_name = "scenes.home";
  static constexpr const char* document = "home";
  static constexpr const char* next_scene_name = "scenes.spa";
  static constexpr const char* ad_point = "home";
  static constexpr double model_amplitude = 0.5;
  static constexpr double pressed_scale = 0.9;
  static constexpr double stars_lift = 200;
  static constexpr double more_games_scale = 1.5;

  // How each model rocks, back to front.
  struct rocking {
    int model;  // 1 to 3
    double start_delay_ms;
    double half_period_ms;
  };
  static constexpr std::array<rocking, 3> rocking_order{
      {{1, 300, 950}, {3, 200, 1000}, {2, 0, 1050}}};

  static void register_scene();

  void create(const nlohmann::json& params) override;
  void hide(platform::ScenePhase phase, const nlohmann::json& params) override;
  void destroy() override;

  void show_scene(platform::Group& group);
  // The night sky with the plane and the falling stars, and the salon in front of it; the show
  // stage has it as one of its backdrops.
  static void draw_backdrop(platform::Group& group);
  std::shared_ptr<platform::Group> draw_home_menu();
  // The model buttons' touch listener; it leaves the touch to whatever lies below.
  static bool handle_model_selection(const platform::TouchEvent& event);

 private:
  void draw_model(platform::Group& group, const rocking& motion);
  static void choose_model(const std::string& model);
};

}  // namespace game
