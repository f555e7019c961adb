#include "game/lib/cutscene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/lib/helper_library.h"
#include "platform/modules.h"
#include "platform/plugins.h"
#include "platform/settings.h"
#include "tests/game/effects_test_app.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

using testing::effects_app;

// What a scene's module keeps between visits.
struct scene_state {};

// Counts how often each scene is made, and remembers the params it was last shown with. Like the
// game's scenes it has a module of its own name, loaded when it is made.
class counted_scene : public platform::Scene {
 public:
  counted_scene(std::map<std::string, int>& made, nlohmann::json& shown_with)
      : made_(made), shown_with_(shown_with) {}
  void create(const nlohmann::json&) override {
    ++made_[name()];
    platform::modules().module<scene_state>(name());
  }
  void show(platform::ScenePhase phase, const nlohmann::json& params) override {
    if (phase == platform::ScenePhase::did) shown_with_ = params;
  }

 private:
  std::map<std::string, int>& made_;
  nlohmann::json& shown_with_;
};

class CutsceneTest : public ::testing::Test {
 protected:
  CutsceneTest() {
    for (const char* name : {"scenes.home", "scenes.spa", "scenes.makeup"}) {
      scenes.register_scene(name,
                            [this] { return std::make_shared<counted_scene>(made, shown_with); });
      platform::modules().register_module<scene_state>(name);
    }
    cutscene::register_scene();
  }

  // The top menu's reload: store the scene, then pass through the cut-scene.
  void reload() {
    helper_library::instance().next_scene = scenes.current_scene_name();
    scenes.go_to(cutscene::scene_name, platform::SceneEffect::fade, 180);
  }

  effects_app fixture;
  platform::SceneManager& scenes = fixture.app->service<platform::SceneManager>();
  std::map<std::string, int> made;
  nlohmann::json shown_with;
};

TEST_F(CutsceneTest, ReloadEndsOnAFreshCopyOfTheSceneWithEveryHiddenSceneAndItsStateGone) {
  scenes.go_to("scenes.home");
  scenes.go_to("scenes.spa");
  scenes.go_to("scenes.makeup");
  auto before = scenes.get_scene("scenes.makeup");
  platform::ModuleRegistry& registry = platform::modules();
  const auto state_before = registry.module<scene_state>("scenes.makeup");
  reload();
  fixture.advance_to(180);
  EXPECT_EQ(scenes.current_scene_name(), "scenes.makeup");
  EXPECT_TRUE(scenes.in_effect());  // the fade from the cut-scene to the new copy
  fixture.advance_to(360);
  EXPECT_FALSE(scenes.in_effect());
  EXPECT_EQ(made["scenes.makeup"], 2);
  EXPECT_NE(scenes.get_scene("scenes.makeup"), before);
  EXPECT_FALSE(scenes.get_scene("scenes.home"));
  EXPECT_FALSE(scenes.get_scene("scenes.spa"));
  EXPECT_FALSE(registry.is_loaded("scenes.home"));
  EXPECT_FALSE(registry.is_loaded("scenes.spa"));
  // The new copy starts from new state; modules of no scene stay.
  EXPECT_NE(registry.module<scene_state>("scenes.makeup"), state_before);
  EXPECT_TRUE(registry.is_loaded(helper_library::module_name));
  // The target is kept for the next reload.
  EXPECT_EQ(helper_library::instance().next_scene, "scenes.makeup");
}

TEST_F(CutsceneTest, StoredOptionsOverrideTheFade) {
  scenes.go_to("scenes.spa");
  helper_library::instance().next_scene_params = {{"effect", "none"},
                                                  {"params", {{"model", "nicki"}}}};
  reload();
  fixture.advance_to(180);
  EXPECT_EQ(scenes.current_scene_name(), "scenes.spa");
  EXPECT_FALSE(scenes.in_effect());
  EXPECT_EQ(shown_with, (nlohmann::json{{"model", "nicki"}}));
  EXPECT_EQ(made["scenes.spa"], 2);
}

TEST_F(CutsceneTest, WithoutATargetItGoesHomeAndLogsTheError) {
  // Errors are logged only while an analytics plugin is there.
  fixture.app->settings().set("plugins.analytics", true);
  platform::register_plugin(platform::analytics_plugin_name, [](platform::App&) {
    return std::make_shared<net_testing::RecordingAnalytics>(
        std::make_shared<std::vector<net_testing::AnalyticsCall>>());
  });
  scenes.go_to("scenes.spa");
  scenes.go_to(cutscene::scene_name, platform::SceneEffect::fade, 180);
  fixture.take_log();
  fixture.advance_to(360);
  const std::string output = fixture.take_log();
  EXPECT_EQ(scenes.current_scene_name(), "scenes.home");
  EXPECT_NE(output.find("[ERROR] next_scene_was_nil: category=cutscene_error,next_scene=\n"),
            std::string::npos)
      << output;
  // Nothing is cleared on this way home.
  EXPECT_TRUE(scenes.get_scene("scenes.spa"));
}

}  // namespace
}  // namespace game
