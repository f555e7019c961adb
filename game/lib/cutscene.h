#pragma once

#include <nlohmann/json.hpp>

#include "platform/scene.h"

namespace game {

// An empty scene the game passes through to rebuild a scene from scratch: once on screen it
// drops every hidden scene and goes on to the stored reload target, which is thus made anew.
class cutscene final : public platform::Scene {
 public:
  static constexpr const char* scene_name = "lib.cutscene";
  static constexpr const char* fallback_scene = "scenes.home";

  // Registers the scene with the app's scene manager.
  static void register_scene();

  void show(platform::ScenePhase phase, const nlohmann::json& params) override;
};

}  // namespace game
