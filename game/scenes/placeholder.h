#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/scene.h"

namespace game {

// Stands in for a station that is not built yet: it says so, and its top menu and arrow lead
// back home.
class placeholder final : public platform::Scene {
 public:
  static void register_scene(const std::string& scene_name);

  void create(const nlohmann::json& params) override;
};

}  // namespace game
