/*
 * Checks the scene manager by the order of the lifecycle calls it makes and by the state of the
 * views it moves. Scenes registered by the fixture write a line to a shared log for each call or
 * tap they get; a test asks for a change, advances the app's clock past or part way through the
 * effect, then compares the log. Taking the log also empties it, so an expectation covers what
 * happened since the log was last taken. Injected taps show which layer input reaches.
 */
#include "platform/scene.h"

#include <gtest/gtest.h>

#include "platform/input.h"

namespace platform {
namespace {

using Phase = TouchEvent::Phase;

// Logs every lifecycle call with the params it got; its view is a full-screen tap target.
class LoggingScene : public Scene {
 public:
  // Keeps a reference to the fixture's log, so lines from different scenes land in one list in the
  // order the calls came.
  explicit LoggingScene(std::vector<std::string>& log) : log_(log) {}
  void create(const nlohmann::json& params) override {
    note("create", params);
    // Anchored at its centre on the origin, it reaches 1000 units each way, so the taps at (200,
    // 356) and (300, 500) fall on it.
    auto backdrop = std::make_shared<Rect>(2000, 2000);
    backdrop->on_tap = [this](const TapEvent&) {
      log_.push_back(name() + " tapped");
      // Claims the tap, so one tap gives one line.
      return true;
    };
    view->insert(backdrop);
  }
  void show(ScenePhase phase, const nlohmann::json& params) override {
    note(phase == ScenePhase::will ? "will show" : "did show", params);
  }
  void hide(ScenePhase phase, const nlohmann::json& params) override {
    note(phase == ScenePhase::will ? "will hide" : "did hide", params);
  }
  void destroy() override { log_.push_back(name() + " destroy"); }

 private:
  // Empty params add nothing to the line: a call without params logs "scenes.home create", one
  // with them adds their compact JSON after a space. The name comes from the manager, which has
  // set it by the time create runs, since the factory passes none.
  void note(const std::string& what, const nlohmann::json& params) {
    log_.push_back(name() + " " + what + (params.empty() ? "" : " " + params.dump()));
  }
  std::vector<std::string>& log_;
};

// Owns a headless app and the log its scenes write to. Scenes are registered as factories and made
// on the first visit, which is why "create" shows up in the log of a go_to and not at set-up.
class SceneTest : public ::testing::Test {
 protected:
  // `app` has to be declared before `scenes`, because members are initialised in that order and
  // `scenes` refers to a service of `app`.
  SceneTest() : app(AppOptions{.headless = true}), scenes(app.service<SceneManager>()) {
    for (const char* name : {"scenes.home", "scenes.spa", "scenes.makeup", "lib.cutscene",
                             "shared.scenes.confirm", "shared.scenes.more_games"}) {
      scenes.register_scene(name, [this] { return std::make_shared<LoggingScene>(log); });
    }
  }
  // Hands over the lines and leaves the log empty. Calling it for its side effect alone drops the
  // lines of the set-up steps.
  std::vector<std::string> take_log() { return std::exchange(log, {}); }
  // Touch down and up at one point with no time passing between them, so no frame runs and no
  // effect moves on during a tap.
  void tap(double x, double y) {
    auto& input = app.service<Input>();
    input.inject_touch(Phase::began, 0, x, y);
    input.inject_touch(Phase::ended, 0, x, y);
  }

  App app;
  SceneManager& scenes;
  std::vector<std::string> log;
};

TEST_F(SceneTest, LifecycleRunsWillThenEffectThenDidWithTheParamsOfTheCall) {
  // With no scene before it there is nothing to hide, and without an effect the "did" call comes
  // within go_to itself.
  ASSERT_TRUE(scenes.go_to("scenes.home"));
  EXPECT_EQ(take_log(), (std::vector<std::string>{"scenes.home create", "scenes.home will show",
                                                  "scenes.home did show"}));

  const nlohmann::json params = {{"model", "jessie"}};
  ASSERT_TRUE(scenes.go_to("scenes.spa", SceneEffect::fade, 400, params));
  // The name changes as the effect starts, not when it ends.
  EXPECT_EQ(scenes.current_scene_name(), "scenes.spa");
  // The scene being left gets the params of this call too. Neither "did" line is there yet, since
  // the fade has only begun.
  EXPECT_EQ(take_log(), (std::vector<std::string>{
                            R"(scenes.spa create {"model":"jessie"})",
                            R"(scenes.home will hide {"model":"jessie"})",
                            R"(scenes.spa will show {"model":"jessie"})",
                        }));
  EXPECT_TRUE(scenes.in_effect());
  app.advance(300);
  tap(200, 356);  // blocked while the effect runs
  EXPECT_TRUE(take_log().empty());

  // 300 + 200 = 500 ms, past the 400 of the fade.
  app.advance(200);
  EXPECT_FALSE(scenes.in_effect());
  EXPECT_EQ(take_log(), (std::vector<std::string>{R"(scenes.home did hide {"model":"jessie"})",
                                                  R"(scenes.spa did show {"model":"jessie"})"}));
  // The left scene is kept but its view is hidden, so it can be shown again without a new create.
  EXPECT_FALSE(scenes.get_scene("scenes.home")->view->visible);
  tap(200, 356);
  EXPECT_EQ(take_log(), std::vector<std::string>{"scenes.spa tapped"});

  // A visit to a kept scene makes nothing new.
  ASSERT_TRUE(scenes.go_to("scenes.home"));
  // The params of the earlier visit are not repeated: this call gave none, so the lines carry
  // none.
  EXPECT_EQ(take_log(), (std::vector<std::string>{"scenes.spa will hide", "scenes.home will show",
                                                  "scenes.spa did hide", "scenes.home did show"}));
  // Both refusals return false: the scene is already the current one, or the name was never
  // registered.
  EXPECT_FALSE(scenes.go_to("scenes.home"));
  EXPECT_FALSE(scenes.go_to("scenes.nowhere"));
}

TEST_F(SceneTest, GoingOnDuringAnEffectFinishesItFirst) {
  scenes.go_to("scenes.home");
  scenes.go_to("lib.cutscene", SceneEffect::fade, 180);
  take_log();
  scenes.go_to("scenes.spa", SceneEffect::fade, 180);
  // No time has passed since the first fade began, yet its two "did" calls come before the next
  // scene is even created. A scene therefore gets its "did show" before its "will hide".
  EXPECT_EQ(take_log(), (std::vector<std::string>{"scenes.home did hide", "lib.cutscene did show",
                                                  "scenes.spa create", "lib.cutscene will hide",
                                                  "scenes.spa will show"}));
  app.advance(200);
  EXPECT_EQ(take_log(), (std::vector<std::string>{"lib.cutscene did hide", "scenes.spa did show"}));
  // The scene of the cut-short fade must end up hidden as well, not just the one left last.
  EXPECT_FALSE(scenes.get_scene("scenes.home")->view->visible);
  EXPECT_FALSE(scenes.get_scene("lib.cutscene")->view->visible);
}

TEST_F(SceneTest, AChangeAskedForInAWillHandlerWaitsForTheNextFrame) {
  // Asks for another change from inside the go_to that is showing it. The base call comes first so
  // that its own line is logged before the request.
  struct Hasty : LoggingScene {
    // A local struct cannot reach the fixture's members, so the manager is passed in.
    Hasty(std::vector<std::string>& log, SceneManager& s) : LoggingScene(log), scenes(s) {}
    void show(ScenePhase phase, const nlohmann::json& params) override {
      LoggingScene::show(phase, params);
      if (phase == ScenePhase::will) scenes.go_to("scenes.spa", SceneEffect::fade, 100);
    }
    SceneManager& scenes;
  };
  scenes.register_scene("lib.ads_scene", [this] { return std::make_shared<Hasty>(log, scenes); });
  scenes.go_to("scenes.home");
  scenes.go_to("lib.ads_scene", SceneEffect::cross_fade, 100);
  // Drops the lines go_to wrote itself. Had the nested request run at once, "scenes.home did hide"
  // would be among them and missing from the list below.
  take_log();
  app.advance(300);
  // The waiting change cuts the cross-fade short, so the first two lines finish that change before
  // the spa is created. The spa's own fade of 100 ms then ends within the 300.
  EXPECT_EQ(take_log(), (std::vector<std::string>{"scenes.home did hide", "lib.ads_scene did show",
                                                  "scenes.spa create", "lib.ads_scene will hide",
                                                  "scenes.spa will show", "lib.ads_scene did hide",
                                                  "scenes.spa did show"}));
  EXPECT_EQ(scenes.current_scene_name(), "scenes.spa");
  for (const char* name : {"scenes.home", "lib.ads_scene"}) {
    EXPECT_FALSE(scenes.get_scene(name)->view->visible) << name;
  }
  EXPECT_TRUE(scenes.get_scene("scenes.spa")->view->visible);
}

// The reload pattern: a pass-through scene that frees everything hidden and goes back.
TEST_F(SceneTest, ADidShowHandlerMayRemoveHiddenScenesAndMoveOn) {
  // Acts on "did" and not on "will", because only then is the scene it replaced hidden and open to
  // removal.
  struct Cutscene : Scene {
    explicit Cutscene(SceneManager& s) : scenes(s) {}
    void show(ScenePhase phase, const nlohmann::json&) override {
      if (phase != ScenePhase::did) return;
      scenes.remove_hidden();
      scenes.go_to("scenes.makeup", SceneEffect::fade, 180);
    }
    SceneManager& scenes;
  };
  // Replaces the factory the fixture registered under this name. The new scene does not log, so no
  // cutscene lines appear below.
  scenes.register_scene("lib.cutscene", [this] { return std::make_shared<Cutscene>(scenes); });
  scenes.go_to("scenes.spa");
  scenes.go_to("scenes.makeup", SceneEffect::fade, 180);
  app.advance(200);
  // A weak pointer, so the test does not itself keep the scene alive and expired() tells whether
  // the manager let go of it.
  std::weak_ptr<Scene> first_makeup = scenes.get_scene("scenes.makeup");
  take_log();

  scenes.go_to("lib.cutscene", SceneEffect::fade, 180);
  // Long enough for both fades, 180 + 180 = 360 ms, the second being started by the handler at the
  // end of the first.
  app.advance(400);
  EXPECT_EQ(scenes.current_scene_name(), "scenes.makeup");
  EXPECT_FALSE(scenes.in_effect());
  // The makeup scene on screen now has the same name but is a new object: the old one was freed
  // while hidden, then made again by its factory.
  EXPECT_TRUE(first_makeup.expired());
  // Looking up a freed scene gives null and does not make it.
  EXPECT_EQ(scenes.get_scene("scenes.spa"), nullptr);
  EXPECT_EQ(take_log(), (std::vector<std::string>{
                            "scenes.makeup will hide", "scenes.makeup did hide",
                            "scenes.makeup destroy", "scenes.spa destroy", "scenes.makeup create",
                            "scenes.makeup will show", "scenes.makeup did show"}));
}

TEST_F(SceneTest, RemoveHiddenFreesOnlyScenesOffScreenAndTheyAreMadeAfreshNextTime) {
  scenes.go_to("scenes.home");
  scenes.go_to("scenes.spa");
  scenes.go_to("scenes.makeup");
  scenes.show_overlay("shared.scenes.confirm");
  std::weak_ptr<Scene> old_home = scenes.get_scene("scenes.home");
  // The view is watched apart from its scene, since a layer still holding it would keep it alive
  // after the scene has gone.
  std::weak_ptr<Group> old_view = old_home.lock()->view;
  take_log();

  // The current scene cannot be removed; the call returns false and logs nothing.
  EXPECT_FALSE(scenes.remove_scene("scenes.makeup"));
  scenes.remove_hidden();
  std::vector<std::string> removed = take_log();
  // Sorted so that the test does not depend on the order in which hidden scenes are freed.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"scenes.home destroy", "scenes.spa destroy"}));
  EXPECT_TRUE(old_home.expired());
  EXPECT_TRUE(old_view.expired());
  EXPECT_EQ(scenes.get_scene("scenes.spa"), nullptr);
  EXPECT_NE(scenes.get_scene("scenes.makeup"), nullptr);
  EXPECT_EQ(scenes.overlay_name(), "shared.scenes.confirm");

  scenes.go_to("scenes.home");
  // Changing scene closes the overlay first: it is hidden and destroyed before the new scene is
  // created. Home starts with "create" because it was freed above.
  EXPECT_EQ(take_log(),
            (std::vector<std::string>{
                "shared.scenes.confirm will hide", "shared.scenes.confirm did hide",
                "shared.scenes.confirm destroy", "scenes.home create", "scenes.makeup will hide",
                "scenes.home will show", "scenes.makeup did hide", "scenes.home did show"}));
}

// The stations' pattern: each one, as it is made, frees the others, the one it leaves included.
TEST_F(SceneTest, ASceneFreedWhileItIsLeavingGoesOnceTheChangeIsOverAndComesBackAfresh) {
  struct Station : LoggingScene {
    Station(std::vector<std::string>& log, SceneManager& s) : LoggingScene(log), scenes(s) {}
    void create(const nlohmann::json& params) override {
      LoggingScene::create(params);
      for (const char* other : {"scenes.home", "scenes.spa"}) {
        // Skips its own name, so that it frees the other station and not the one being made.
        if (other != name()) scenes.remove_scene(other);
      }
    }
    SceneManager& scenes;
  };
  for (const char* name : {"scenes.home", "scenes.spa"})
    scenes.register_scene(name, [this] { return std::make_shared<Station>(log, scenes); });
  // With 0 ms the change is over when go_to returns; with 180 the leaving scene must outlive the
  // call until its fade ends.
  for (const double fade_ms : {0.0, 180.0}) {
    SCOPED_TRACE(fade_ms);
    scenes.go_to("scenes.home");
    app.step();
    std::weak_ptr<Scene> home = scenes.get_scene("scenes.home");
    take_log();
    scenes.go_to("scenes.spa", SceneEffect::fade, fade_ms);
    // Still fading out: nothing of it has gone yet.
    EXPECT_EQ(home.expired(), fade_ms == 0);
    app.advance(fade_ms + 20);
    EXPECT_TRUE(home.expired());
    // The destroy comes last, after the "did" calls, so a scene freed while leaving still gets its
    // full round of hide calls.
    EXPECT_EQ(take_log().back(), "scenes.home destroy");
    scenes.go_to("scenes.home");
    EXPECT_EQ(take_log().front(), "scenes.home create");
  }
}

TEST_F(SceneTest, ModalOverlaySwallowsWhatWouldReachTheSceneBehind) {
  scenes.go_to("scenes.home");
  // `outside` is what a tap beside the button should log, `on_button` what a tap on it should log.
  struct Case {
    bool modal;
    std::vector<std::string> outside, on_button;
  } cases[] = {
      {true, {}, {"button tapped"}},
      {false, {"scenes.home tapped"}, {"button tapped"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(scenes.show_overlay("shared.scenes.more_games", SceneEffect::from_left, 400,
                                    {{"from", "menu"}}, c.modal));
    // Input is blocked while an effect runs, so the 400 ms have to pass before tapping.
    app.advance(500);
    auto overlay = scenes.get_scene("shared.scenes.more_games");
    overlay->view->remove_all();  // a dialog with one button and nothing behind it
    auto button = std::make_shared<Rect>(40, 40);
    button->x = 50;
    button->y = 50;
    button->on_tap = [this](const TapEvent&) {
      log.push_back("button tapped");
      return true;
    };
    overlay->view->insert(button);
    take_log();
    tap(300, 500);
    EXPECT_EQ(take_log(), c.outside) << c.modal;
    tap(50, 50);
    EXPECT_EQ(take_log(), c.on_button) << c.modal;

    scenes.hide_overlay(SceneEffect::slide_right, 400);
    // The name is cleared at once, though the overlay stays alive until its effect is over.
    EXPECT_EQ(scenes.overlay_name(), "");
    app.advance(500);
    // Unlike a scene that is left, a hidden overlay is destroyed, so the second round makes a new
    // one and has to empty its view again.
    EXPECT_EQ(take_log(), (std::vector<std::string>{"shared.scenes.more_games will hide",
                                                    "shared.scenes.more_games did hide",
                                                    "shared.scenes.more_games destroy"}));
    // With the overlay gone, a tap reaches the scene again, after a modal one too.
    tap(300, 500);
    EXPECT_EQ(take_log(), std::vector<std::string>{"scenes.home tapped"});
  }
}

// Goes back and forth between two scenes, one change per effect, and looks at both views halfway
// and after the end.
TEST_F(SceneTest, EffectsMoveViewsTheWayTheyAreNamed) {
  const double w = app.metrics().screen_width, h = app.metrics().screen_height;
  struct Case {
    SceneEffect effect;
    // Halfway through: where the arriving and the leaving view are, in units of the screen.
    double arriving_x, arriving_y, arriving_alpha, leaving_x, leaving_alpha;
  } cases[] = {
      {SceneEffect::slide_left, 0.5, 0, 1, -0.5, 1}, {SceneEffect::slide_right, -0.5, 0, 1, 0.5, 1},
      {SceneEffect::from_left, -0.5, 0, 1, 0, 1},    {SceneEffect::from_right, 0.5, 0, 1, 0, 1},
      {SceneEffect::from_top, 0, -0.5, 1, 0, 1},     {SceneEffect::from_bottom, 0, 0.5, 1, 0, 1},
      {SceneEffect::cross_fade, 0, 0, 0.5, 0, 0.5},  {SceneEffect::fade, 0, 0, 0, 0, 0},
  };
  const char* names[] = {"scenes.home", "scenes.spa"};
  scenes.go_to(names[0]);
  int i = 0;
  for (const auto& c : cases) {
    // Fetched before the change, while it is the current scene. The arriving one is fetched after
    // go_to, since on the first round it has not been made before that.
    auto& leaving = *scenes.get_scene(names[i % 2])->view;
    scenes.go_to(names[(i + 1) % 2], c.effect, 600);
    auto& arriving = *scenes.get_scene(names[(i + 1) % 2])->view;
    // Half of 600 ms. The margin of 0.05 leaves room for the end of a frame not falling exactly on
    // the halfway point.
    app.advance(300);
    const int effect = int(c.effect);
    EXPECT_NEAR(arriving.x, c.arriving_x * w, 0.05 * w) << effect;
    EXPECT_NEAR(arriving.y, c.arriving_y * h, 0.05 * h) << effect;
    EXPECT_NEAR(arriving.alpha, c.arriving_alpha, 0.05) << effect;
    EXPECT_NEAR(leaving.x, c.leaving_x * w, 0.05 * w) << effect;
    EXPECT_NEAR(leaving.alpha, c.leaving_alpha, 0.05) << effect;
    app.advance(400);
    // Exact values: the arriving view must end with no leftover offset or alpha. In the next round
    // it is the one that leaves.
    EXPECT_EQ(arriving.x, 0) << effect;
    EXPECT_EQ(arriving.y, 0) << effect;
    EXPECT_EQ(arriving.alpha, 1) << effect;
    EXPECT_TRUE(arriving.visible) << effect;
    EXPECT_FALSE(leaving.visible) << effect;
    ++i;
  }
}

TEST_F(SceneTest, TopLayerStaysAboveScenesAndWhatIsAddedLater) {
  scenes.go_to("scenes.home");
  scenes.show_overlay("shared.scenes.confirm", SceneEffect::none, 0, {}, true);
  auto alert = std::make_shared<Rect>(100, 100);
  alert->x = 200;
  alert->y = 356;
  alert->on_tap = [this](const TapEvent&) {
    log.push_back("alert tapped");
    return true;
  };
  scenes.top_layer().insert(alert);
  // Added to the stage after the top layer, so it would lie above it if the order were not
  // restored by the next step.
  app.stage().insert(std::make_shared<Group>());
  app.step();
  EXPECT_EQ(app.stage().children().back().get(), &scenes.top_layer());
  EXPECT_EQ(app.stage().children().front().get(), &scenes.scene_layer());
  take_log();
  tap(200, 356);
  // One line and no other: neither the modal overlay nor the scene under the alert got the tap.
  EXPECT_EQ(take_log(), std::vector<std::string>{"alert tapped"});
}

}  // namespace
}  // namespace platform
