#include "game/lib/cutscene.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "game/lib/helper_library.h"
#include "tests/game/effects_test_app.h"

namespace game {
namespace {

using testing::effects_app;

// Counts how often each scene is made, and remembers the params it was last shown with.
class counted_scene : public platform::Scene {
 public:
  counted_scene(std::map<std::string, int>& made, nlohmann::json& shown_with)
      : made_(made), shown_with_(shown_with) {}
  void create(const nlohmann::json&) override { ++made_[name()]; }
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
    for (const char* name : {"scenes.home", "scenes.spa", "scenes.makeup"})
      scenes.register_scene(name,
                            [this] { return std::make_shared<counted_scene>(made, shown_with); });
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

TEST_F(CutsceneTest, ReloadEndsOnAFreshCopyOfTheSceneWithEveryHiddenSceneGone) {
  scenes.go_to("scenes.home");
  scenes.go_to("scenes.spa");
  scenes.go_to("scenes.makeup");
  auto before = scenes.get_scene("scenes.makeup");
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

TEST_F(CutsceneTest, WithoutATargetItGoesHome) {
  scenes.go_to("scenes.spa");
  scenes.go_to(cutscene::scene_name, platform::SceneEffect::fade, 180);
  fixture.advance_to(360);
  EXPECT_EQ(scenes.current_scene_name(), "scenes.home");
  // Nothing is cleared on this way home.
  EXPECT_TRUE(scenes.get_scene("scenes.spa"));
}

}  // namespace
}  // namespace game
