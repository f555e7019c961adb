#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/lib/render.h"
#include "game/scenes/show.h"
#include "platform/app.h"
#include "platform/display.h"
#include "platform/plugins.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "plugins/stand_ins.h"
#include "tests/game/salon_test_app.h"

namespace game {
namespace {

// The script, cut after each of its screenshots: one part per station.
std::vector<std::string> parts_of(const std::filesystem::path& script) {
  std::ifstream file(script);
  std::vector<std::string> parts(1);
  for (std::string line; std::getline(file, line);) {
    parts.back() += line + "\n";
    if (line.starts_with("screenshot ")) parts.emplace_back();
  }
  return parts;
}

// What lives while the game stands somewhere.
struct census {
  std::size_t timers = 0, transitions = 0, stage_objects = 0;
  bool operator==(const census&) const = default;
};
census take_census(platform::App& app) {
  return {app.service<platform::TimerService>().queue().size(),
          app.service<platform::TransitionService>().set().size(),
          render::get_all_stage_objects().size()};
}
std::ostream& operator<<(std::ostream& out, const census& c) {
  return out << c.timers << " timers, " << c.transitions << " transitions, " << c.stage_objects
             << " display objects";
}

// The dressed model on the stage, at the size the wardrobe measured, stands on the screen and
// above the bottom banner: neither her head nor her board may run off it or under the banner.
void expect_model_clear_of_the_banner(const platform::DisplayObject& model) {
  std::shared_ptr<platform::DisplayObject> banner;
  for (const auto& object : render::get_all_stage_objects())
    if (object->name == "test ad banner") banner = object;
  ASSERT_TRUE(banner);
  EXPECT_LE(model.content_bounds().maxy, banner->content_bounds().miny);
  EXPECT_GE(model.content_bounds().miny, platform::App::current().metrics().screen_origin_y);
}

// The demo play-through of the test data, on a screen, through the ad breaks with the ad
// network's stand-in; its screenshots stay in build/tests/game/play_through/<screen>/.
class PlayThroughTest : public ::testing::TestWithParam<const char*> {};

TEST_P(PlayThroughTest, FromHomeThroughEveryStationToTheStageAndHomeAgainLeavingNothingBehind) {
  testing::salon_app salon(GetParam());
  platform::register_plugin(platform::ad_network_plugin_name, plugins::make_ad_network_stand_in);
  salon.start();
  const std::filesystem::path folder =
      std::filesystem::path(SALON_TEST_OUTPUT) / "play_through" / GetParam();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);

  const std::vector<std::string> parts =
      parts_of(std::filesystem::path(SALON_TEST_DATA) / "play_through" / "play_through.script");
  std::vector<std::string> stations;
  std::optional<census> at_home;
  // Everything each station showed, which must all be gone once the player is home again.
  struct shown_object {
    std::string station;
    std::weak_ptr<const void> object;
    std::string name;
  };
  std::vector<shown_object> shown;
  bool checked_stage = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::filesystem::path part = folder / ("part_" + std::to_string(i + 1) + ".script");
    std::ofstream(part) << parts[i];
    ASSERT_EQ(platform::run_script(*salon.app, part), 0) << "in " << part;
    const std::string& station = salon.scenes().current_scene_name();
    if (stations.empty() || stations.back() != station) stations.push_back(station);
    if (!at_home) {
      // Once home has settled: the start's own one-off timers are through.
      ASSERT_EQ(salon.run("wait 1000\n"), 0) << salon.errors;
      at_home = take_census(*salon.app);
    }
    if (station == "scenes.home") continue;
    const std::shared_ptr<platform::Scene> scene = salon.scenes().get_scene(station);
    ASSERT_TRUE(scene);
    if (station == show_stage::scene_name && !checked_stage) {
      checked_stage = true;
      ASSERT_NO_FATAL_FAILURE(expect_model_clear_of_the_banner(
          *std::dynamic_pointer_cast<show_stage>(scene)->captured_model));
    }
    shown.push_back({station, scene, "the scene"});
    for (const auto& object : render::get_child_objects(*scene->view)) {
      const std::string key = layout_key_of(*object);
      shown.push_back({station, object, key.empty() ? object->name : key});
    }
  }
  EXPECT_EQ(stations, (std::vector<std::string>{"scenes.home", "scenes.spa", "scenes.makeup",
                                                "scenes.dressup", "scenes.show", "scenes.home"}));
  for (const char* shot : {"01_home.png", "02_spa.png", "03_makeup.png", "04_dressup.png",
                           "05_show.png", "08_home_again.png"})
    EXPECT_TRUE(std::filesystem::exists(folder / shot)) << shot;

  ASSERT_EQ(salon.run("wait 1000\n"), 0) << salon.errors;
  std::size_t left = 0;
  std::string which;
  for (const shown_object& object : shown)
    if (!object.object.expired() && ++left <= 10)
      which += object.station + " " + object.name + "; ";
  EXPECT_EQ(left, 0u) << "of " << shown.size()
                      << " objects the stations showed, still there: " << which;
  EXPECT_EQ(take_census(*salon.app), *at_home);
}

INSTANTIATE_TEST_SUITE_P(Screens, PlayThroughTest,
                         ::testing::Values("phone", "tall_phone", "tablet"));

}  // namespace
}  // namespace game
