/*
 * Pins down how the app fits its content to a device's screen and how it runs a frame: posted
 * tasks, then events, then hooks phase by phase, on a virtual clock that moves a sixtieth of a
 * second per step. Objects join in through their updates, which depend on whether they are on the
 * stage when their turn comes. Further tests add up the texture memory held, follow services from
 * creation to destruction, and map window coordinates to content through the letterbox bars.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/internal/render_context.h"
#include "render_test_support.h"

namespace platform {
namespace {

using testing::make_app;

// The scale is the largest at which the whole content fits, and the origin is minus half of what
// the screen has to spare. For "tall_phone", 1125 pixels over 363.822 units give 3.0922, so 2436
// pixels are 787.796 units high and the origin is -(787.796 - 712) / 2 = -37.898.
TEST(AppMetrics, LetterboxAndSafeAreaOfEachProfile) {
  struct Case {
    const char* device;
    double content_width, content_height;
    // Apart from the scale these are in content units. A negative origin is the width of the bar
    // before the content starts.
    double scale, origin_x, origin_y, screen_width, screen_height, safe_y, safe_height;
    const char* suffix;
  } cases[] = {
      {"phone", 400, 712, 2.6966, -0.25, 0, 400.5, 712, 0, 712, "@2x"},
      {"phone_2_1", 356, 712, 3.0337, 0, 0, 356, 712, 0, 712, "@4x"},
      {"small_phone", 400, 712, 1.7978, -0.25, 0, 400.5, 712, 0, 712, "@2x"},
      {"tablet", 450, 600, 3.4133, 0, 0, 450, 600, 0, 600, "@4x"},
      {"tall_phone", 712 / 1.957, 712, 3.0922, 0, -37.898, 363.822, 787.796, 4.79, 712.121, "@4x"},
  };
  for (const Case& c : cases) {
    const DeviceProfile* device = find_device_profile(c.device);
    ASSERT_NE(device, nullptr) << c.device;
    const ScreenMetrics m = compute_screen_metrics(*device, c.content_width, c.content_height);
    EXPECT_NEAR(m.content_scale, c.scale, 1e-3) << c.device;
    EXPECT_NEAR(m.screen_origin_x, c.origin_x, 1e-3) << c.device;
    EXPECT_NEAR(m.screen_origin_y, c.origin_y, 1e-3) << c.device;
    EXPECT_NEAR(m.screen_width, c.screen_width, 1e-3) << c.device;
    EXPECT_NEAR(m.screen_height, c.screen_height, 1e-3) << c.device;
    EXPECT_NEAR(m.safe_origin_y, c.safe_y, 1e-3) << c.device;
    EXPECT_NEAR(m.safe_height, c.safe_height, 1e-3) << c.device;
    // The safe area spans the full screen width in these profiles; only the top and bottom are
    // inset.
    EXPECT_NEAR(m.safe_width, c.screen_width, 1e-3) << c.device;
    EXPECT_STREQ(image_suffix_for_scale(m.content_scale), c.suffix) << c.device;
  }
}

TEST(AppMetrics, TallPhoneInsetsArePointsTimesThree) {
  const DeviceProfile* tall = find_device_profile("tall_phone");
  ASSERT_NE(tall, nullptr);
  EXPECT_EQ(tall->architecture, "iPhone10,3");
  // Insets are stored in pixels: 132 here, or 42.688 units at scale 3.0922, which moves the safe
  // top from -37.898 to the 4.79 expected above.
  EXPECT_EQ(tall->inset_top, 44 * 3);
  EXPECT_EQ(tall->inset_bottom, 34 * 3);
  EXPECT_EQ(default_device_profile().name, "phone");
}

// The steps are at 1.5 and 3. A hair under 1.5 still counts as 1.5, so rounding in a computed
// scale does not pick the smaller pictures, while 1.4 does.
TEST(AppMetrics, SuffixThresholds) {
  struct Case {
    double scale;
    const char* suffix;
  } cases[] = {{1, ""},      {1.4, ""},  {1.5, "@2x"}, {1.4999999999999, "@2x"},
               {2.9, "@2x"}, {3, "@4x"}, {4.2, "@4x"}};
  for (const Case& c : cases) EXPECT_STREQ(image_suffix_for_scale(c.scale), c.suffix) << c.scale;
}

TEST(AppFrames, HeadlessFramesLandOnExactSixtieths) {
  auto app = make_app();
  std::vector<double> seen;
  app->add_frame_hook(FramePhase::timers, [&](double now) { seen.push_back(now); });
  for (int i = 0; i < 600; ++i) app->step();
  ASSERT_EQ(seen.size(), 600u);
  EXPECT_DOUBLE_EQ(seen[0], 1000.0 / 60);
  // Adding 1000 / 60 six hundred times would pile up rounding errors, so frame times have to be
  // worked out from the start of the run.
  EXPECT_DOUBLE_EQ(seen[599], 10000.0);  // no drift after ten seconds
  EXPECT_EQ(app->frame_count(), 600u);

  seen.clear();
  // The hook is still attached, so it counts the 60 frames that one second takes.
  app->advance(1000);
  EXPECT_EQ(seen.size(), 60u);
  EXPECT_DOUBLE_EQ(app->now_ms(), 11000.0);

  // A clock moved from outside starts a new run of frames from there.
  app->virtual_clock()->set(50000);
  app->step();
  EXPECT_DOUBLE_EQ(app->now_ms(), 50000 + 1000.0 / 60);
}

// Within a phase hooks run in the order they were added; between phases the phase decides,
// whatever the order of registration.
TEST(AppFrames, PostedTasksEventsAndPhasesRunInOrder) {
  auto app = make_app();
  std::vector<std::string> order;
  // Registered out of phase order on purpose.
  app->add_frame_hook(FramePhase::update, [&](double) { order.push_back("update"); });
  app->add_frame_hook(FramePhase::before_render, [&](double) { order.push_back("before_render"); });
  app->add_frame_hook(FramePhase::transitions, [&](double) { order.push_back("transitions"); });
  app->add_frame_hook(FramePhase::timers, [&](double) { order.push_back("timers 1"); });
  app->add_frame_hook(FramePhase::network, [&](double) { order.push_back("network"); });
  app->add_frame_hook(FramePhase::timers, [&](double) { order.push_back("timers 2"); });
  app->add_event_hook([&](const SDL_Event& e) {
    if (e.type == SDL_USEREVENT) order.push_back("event");
    // Returning false lets the event pass on to other hooks.
    return false;
  });
  app->post([&] {
    order.push_back("task");
    // Posted while tasks are running, it waits for the next frame. Were it run at once, a task
    // that posts itself again would keep the frame from ending.
    app->post([&] { order.push_back("task posted by a task"); });
  });
  SDL_Event user{};
  user.type = SDL_USEREVENT;
  SDL_PushEvent(&user);
  app->step();
  EXPECT_EQ(order, (std::vector<std::string>{"task", "event", "network", "timers 1", "timers 2",
                                             "transitions", "update", "before_render"}));
  order.clear();
  app->step();
  EXPECT_EQ(order.front(), "task posted by a task");
}

TEST(AppFrames, RemovedHookNeverRunsAgainEvenInTheSameFrame) {
  auto app = make_app();
  int later_runs = 0, self_runs = 0;
  App::HookId later = app->add_frame_hook(FramePhase::update, [&](double) { ++later_runs; });
  // Declared ahead of the hook because the lambda captures it by reference and reads the id only
  // when it runs, after the assignment.
  App::HookId self = 0;
  self = app->add_frame_hook(FramePhase::timers, [&](double) {
    ++self_runs;
    // Timers come before updates, so this removes a hook whose turn in the current frame is still
    // ahead; it must not run even once.
    app->remove_hook(later);
    app->remove_hook(self);
  });
  app->step();
  app->step();
  EXPECT_EQ(self_runs, 1);
  EXPECT_EQ(later_runs, 0);
}

TEST(AppFrames, ConsumedEventStopsAtFirstHookAndQuitEndsRun) {
  auto app = make_app();
  int first = 0, second = 0;
  app->add_event_hook([&](const SDL_Event& e) {
    if (e.type == SDL_QUIT) ++first;
    return e.type == SDL_QUIT;
  });
  app->add_event_hook([&](const SDL_Event& e) {
    if (e.type == SDL_QUIT) ++second;
    return false;
  });
  // Posted so that the event is pushed from inside `run()`, by its first frame.
  app->post([] {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  // Taking the quit event hides it from the second hook but does not stop it from ending the loop.
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
}

TEST(AppFrames, UpdateReachesObjectsThatMoveOnTheirOwn) {
  struct Mover : DisplayObject {
    Mover() { receive_updates(); }
    double total = 0;
    void update(double dt) override { total += dt; }
  };
  auto app = make_app();
  auto group = std::make_shared<Group>();
  auto mover = std::make_shared<Mover>();
  group->insert(mover);
  app->stage().insert(group);
  app->advance(500);
  // The step passed to each update is in milliseconds: 30 frames of 1000 / 60 make 500.
  EXPECT_NEAR(mover->total, 500, 1e-6);
}

// Counts its updates and does whatever it is told at each.
struct Counter : DisplayObject {
  // Asking for updates at construction is not enough: `off_stage` does the same and gets none,
  // because it never joins the stage.
  Counter() { receive_updates(); }
  int updates = 0;
  std::function<void()> then;
  void update(double) override {
    ++updates;
    if (then) then();
  }
};

TEST(AppFrames, UpdatesReachWhatIsOnTheStageAndNothingThatWentMeanwhile) {
  auto app = make_app();
  auto group = std::make_shared<Group>();
  auto canvas = std::make_shared<Canvas>(10, 10);
  app->stage().insert(group);
  app->stage().insert(canvas);

  auto first = std::make_shared<Counter>();  // updates first, meddling with the ones after it
  auto in_canvas = std::make_shared<Counter>();
  auto off_stage = std::make_shared<Counter>();
  auto taken_off = std::make_shared<Counter>();
  auto leaving = std::make_shared<Counter>();
  auto destroyed = std::make_shared<Counter>();
  group->insert(first);
  // Held by the canvas and not by a group, yet it is on the stage through it and gets its update
  // in each frame.
  canvas->retain(in_canvas);
  group->insert(taken_off);
  group->insert(leaving);
  group->insert(destroyed);
  // Weak pointers watch without owning. Once the locals are reset below, the group is the sole
  // owner of both objects.
  const std::weak_ptr<Counter> destroyed_watch = destroyed, leaving_watch = leaving;
  Counter* const leaving_counter = leaving.get();
  // Captures a raw pointer: a shared one stored in the object's own callback would keep it alive
  // for good. Removing itself drops the group's ownership in mid-update, so the object has to be
  // kept until the call returns.
  leaving_counter->then = [leaving_counter] { leaving_counter->remove_self(); };
  destroyed.reset();
  leaving.reset();
  std::shared_ptr<Counter> made;
  first->then = [&] {
    // Acts in the second frame only, so `taken_off` has had exactly one update, in the first
    // frame, before it goes.
    if (first->updates != 2) return;
    taken_off->remove_self();
    // The temporary from `lock()` is the last owner and ends with this statement, so the object is
    // destroyed while its turn in this frame is still to come.
    destroyed_watch.lock()->remove_self();
    made = std::make_shared<Counter>();
    group->insert(made);
  };

  for (int i = 0; i < 4; ++i) app->step();
  EXPECT_EQ(first->updates, 4);
  EXPECT_EQ(in_canvas->updates, 4);
  EXPECT_EQ(off_stage->updates, 0);
  EXPECT_EQ(taken_off->updates, 1);
  EXPECT_TRUE(leaving_watch.expired());  // its one update took it off, and it went after it
  EXPECT_TRUE(destroyed_watch.expired());
  ASSERT_NE(made, nullptr);
  // Made in frame 2 of 4, so it is updated in frames 3 and 4.
  EXPECT_EQ(made->updates, 2);  // from the frame after the one that made it
}

TEST(AppTextures, TheFigureCountsEveryPictureTheRendererHolds) {
  auto app = make_app();  // 100 x 100 pixels, content scale 2
  const auto root = testing::fresh_folder();
  testing::write_solid_png(root / "pic.png", 20, 10, testing::red);
  // Four bytes a pixel: 40000 for the screen and 800 for the picture.
  constexpr std::size_t screen = 100 * 100 * 4, picture = 20 * 10 * 4;
  EXPECT_EQ(app->texture_bytes(), screen);

  auto image = std::make_shared<Image>(Folder::resource, "pic.png", 10, 5);
  auto again = std::make_shared<Image>(Folder::resource, "pic.png", 10, 5);  // the same texture
  app->stage().insert(image);
  // The picture counts as soon as the image is made, before any frame is drawn, and the second
  // image of the same file adds nothing.
  EXPECT_EQ(app->texture_bytes(), screen + picture);

  auto canvas = std::make_shared<Canvas>(10, 10);
  app->stage().insert(canvas);
  image->set_mask(Mask::solid(1, 1));
  image->mask_scale_x = image->mask_scale_y = 4;
  image->mask_rotation = 45;  // turned: multiplied by the renderer, through a scratch layer
  app->request_draw();
  app->step();
  // The canvas's picture, the mask's and the scratch layer the mask was drawn through, in steps
  // of 64 pixels.
  constexpr std::size_t canvas_picture = 20 * 20 * 4, mask = 4, scratch = 64 * 64 * 4;
  // The canvas is 10 by 10 units at scale 2, so 20 by 20 pixels or 1600 bytes. With 4 for the mask
  // and 16384 for the scratch layer the sum is 58788.
  EXPECT_EQ(app->texture_bytes(), screen + picture + canvas_picture + mask + scratch);

  // Both the stage and the local pointer own the image, so each has to let go before its textures
  // can be freed.
  image->remove_self();
  image.reset();
  canvas->remove_self();
  canvas.reset();
  // The picture stays because `again` still uses it, and the scratch layer outlives the mask it
  // was made for.
  EXPECT_EQ(app->texture_bytes(), screen + picture + scratch);  // the mask went with its image
  again.reset();
  EXPECT_EQ(app->texture_bytes(), screen + scratch);
}

// At file scope so that it outlives the app whose services write to it as they are destroyed.
std::vector<std::string> destroyed;

struct FirstService : App::Service {
  explicit FirstService(App&) {}
  ~FirstService() override { destroyed.push_back("first"); }
};
struct SecondService : App::Service {
  explicit SecondService(App& app) : stage_alive(app.stage().weak_from_this()) {
    // Asking for the other service here finishes creating it first, so destruction in reverse
    // order lets this one go while the one it relies on still exists.
    app.service<FirstService>();
  }
  ~SecondService() override {
    destroyed.push_back(stage_alive.expired() ? "second after stage" : "second");
  }
  // Weak, so that watching the stage does not itself keep it alive and spoil the check.
  std::weak_ptr<DisplayObject> stage_alive;
};

TEST(AppServices, SingleInstancesDestroyedInReverseOrderBeforeTheStage) {
  destroyed.clear();
  {
    auto app = make_app();
    SecondService& second = app->service<SecondService>();
    EXPECT_EQ(&second, &app->service<SecondService>());
  }
  EXPECT_EQ(destroyed, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(App::current_or_null(), nullptr);
}

TEST(AppWindow, WindowCoordinatesMapThroughTheLetterbox) {
  AppOptions options;
  options.device.pixel_width = 200;
  options.device.pixel_height = 100;
  options.content_width = 50;
  options.content_height = 50;
  options.headless = true;
  options.window_scale = 0.5;
  App app(options);  // content scale 2, 50 content units of bars left and right
  // The window is 100 by 50, half the pixel size. Its point (50, 25) is pixel (100, 50), or (50,
  // 25) units from the screen's corner; taking off the 25-unit left bar gives (25, 25).
  const Point p = app.window_to_content(50, 25);  // window centre
  EXPECT_NEAR(p.x, 25, 1e-9);
  EXPECT_NEAR(p.y, 25, 1e-9);
  const Point corner = app.window_to_content(0, 0);
  EXPECT_NEAR(corner.x, -25, 1e-9);
  EXPECT_NEAR(corner.y, 0, 1e-9);

  // Made taller by the player, the window shows the screen in its middle, bars above and below.
  SDL_SetWindowSize(app.backend().window, 100, 150);
  // The 2:1 screen fills the width of 100 and is 50 high, which leaves (150 - 50) / 2 = 50 above
  // it.
  const Point top_left = app.window_to_content(0, 50);  // the screen's corner, below the bar
  EXPECT_NEAR(top_left.x, -25, 1e-9);
  EXPECT_NEAR(top_left.y, 0, 1e-9);
  // The fractions are of the whole window, bars included; its middle is also the screen's middle
  // because the bars are equal.
  const Point middle = app.window_fraction_to_content(0.5, 0.5);
  EXPECT_NEAR(middle.x, 25, 1e-9);
  EXPECT_NEAR(middle.y, 25, 1e-9);
}

// The smaller of the two ratios sets the size. For 100 by 300 round 200 by 100 it is 0.5, giving
// 100 by 50 at y = (300 - 50) / 2 = 125. In the one-pixel window the width comes to less than a
// pixel and is cut to 0, and an empty picture takes the whole window, as there is no ratio to work
// out.
TEST(AppWindow, TheScreenPictureFitsAnyWindowCentred) {
  const struct {
    int outer_w, outer_h, inner_w, inner_h;
    SDL_Rect shown;
  } cases[] = {
      {200, 100, 200, 100, {0, 0, 200, 100}},    // the same shape fills it
      {400, 100, 200, 100, {100, 0, 200, 100}},  // wider: bars left and right
      {100, 300, 200, 100, {0, 125, 100, 50}},   // taller: bars above and below
      {1, 1, 1125, 2436, {0, 0, 0, 1}},          // a sliver of a window
      {50, 50, 0, 0, {0, 0, 50, 50}},            // no picture yet
  };
  for (const auto& c : cases) {
    const SDL_Rect r = letterbox(c.outer_w, c.outer_h, c.inner_w, c.inner_h);
    // SDL_Rect has no equality operator, so the fields are compared as vectors, which GoogleTest
    // can also print.
    EXPECT_EQ((std::vector{r.x, r.y, r.w, r.h}),
              (std::vector{c.shown.x, c.shown.y, c.shown.w, c.shown.h}))
        << c.outer_w << "x" << c.outer_h;
  }
}

}  // namespace
}  // namespace platform
