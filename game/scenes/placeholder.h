#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/scene.h"

namespace game {

// Stands in for a station that is not built yet: it says so, shows the banner the station will
// ask for, and leads on through the ad break as the station will, by its "Next" button or its
// top menu's arrows.
class placeholder final : public platform::Scene {
 public:
  struct station {
    const char* scene;
    const char* title;
    const char* previous_scene;
    const char* next_scene;  // the show leads home again, with no break
    const char* ad_point;
    const char* banner_key;
    const char* banner_type;
    const char* horizontal;
    const char* vertical;
  };
  static constexpr station stations[] = {
      {"scenes.show", "Show", "scenes.dressup", nullptr, nullptr, "banner_show", "banner", "center",
       "bottom"},
  };

  // Every station of the table with the app's scene manager.
  static void register_stations();

  explicit placeholder(const station& plan) : plan_(plan) {}

  void create(const nlohmann::json& params) override;
  // The top banners show as the station is about to appear, the show's once it is there.
  void show(platform::ScenePhase phase, const nlohmann::json& params) override;
  void hide(platform::ScenePhase phase, const nlohmann::json& params) override;

 private:
  void add_label(const std::string& words, double size, double y);
  bool has_top_banner() const;

  const station& plan_;
};

}  // namespace game
