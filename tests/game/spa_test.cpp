/*
 * Plays the spa scene with injected touches and a clock moved by hand, and checks how tools,
 * masks, blemishes and timed effects act on one another. A test brings a set of tools into view,
 * drags or taps a tool, advances the time and reads the live scene's objects. Painted masks are
 * also kept in the shared painted_image registry, which has to be empty once the scene is gone.
 * Much of the checking concerns delayed actions that end after the player has done something else.
 * The last suite plays a longer session from a script on two screen profiles.
 */
#include "game/scenes/spa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/ads_scene.h"
#include "game/lib/painted_image.h"
#include "game/lib/top_menu.h"
#include "platform/app.h"
#include "platform/input.h"
#include "tests/game/station_test_support.h"

namespace game {
namespace {

// The whole game on the built content, headless, with the spa entered from home by tapping a
// model.
class SpaTest : public testing::desk_station_test<spa> {
 protected:
  void SetUp() override { start("phone"); }

  void start(const char* profile_name) {
    // A fatal failure inside launch returns from launch alone, so it is wrapped here to keep enter
    // from running on a game that did not start.
    ASSERT_NO_FATAL_FAILURE(launch(profile_name, "wait 400\n"));
    enter();
  }

  void enter() {
    ASSERT_EQ(salon->run("tap-on button_jessie\nwait 600\nexpect-scene scenes.spa\n"), 0)
        << salon->errors;
    // The pointer is fetched anew on entering, because the spa is a different object after it has
    // been left.
    scene = spa::live();
    ASSERT_TRUE(scene);
  }

  // Takes the tool by its centre, passes the finger through the points and lets go. A tool acts
  // where it is before it follows the finger, so the first point acts at its place.
  void drag(platform::DisplayObject& tool, const std::vector<platform::Point>& path,
            bool release = true) {
    // The object's own origin is its centre, so this is the centre in content coordinates. The
    // first move goes to the same point: it starts the drag without shifting the tool.
    const platform::Point from = tool.local_to_content({0, 0});
    input().inject_touch(Phase::began, 0, from.x, from.y);
    input().inject_touch(Phase::moved, 0, from.x, from.y);
    for (const platform::Point& p : path) {
      // One frame runs after each move, so the scene handles the points one at a time.
      input().inject_touch(Phase::moved, 0, p.x, p.y);
      app().step();
    }
    // With release false the finger stays down, and the test has to end the touch itself with
    // let_go.
    if (release) let_go(path.empty() ? from : path.back());
  }
  // A touch at the object's centre that ends without a move.
  void tap(const platform::DisplayObject& object) {
    const platform::Point at = object.local_to_content({0, 0});
    input().inject_touch(Phase::began, 0, at.x, at.y);
    input().inject_touch(Phase::ended, 0, at.x, at.y);
  }
  void let_go(platform::Point at) {
    input().inject_touch(Phase::ended, 0, at.x, at.y);
    app().step();
  }
  // The middle of the face mask's place, whether or not a layer is there.
  static platform::Point face() { return centre_of("cleanser_mask"); }
  // A path on which the tool acts `moves` times with its rectangle over the face.
  std::vector<platform::Point> over_face(const desk_tool& tool, int moves) {
    // The path has moves + 1 points, because the tool acts at the place it reached before and the
    // last point is reached but not acted on. For 33 moves that makes 34 points and 33 acts on the
    // face. The offsets sweep 40 units left to 36 right of the centre and 0 to 6 down, which keeps
    // the tool over the face however long the path is.
    std::vector<platform::Point> path;
    const platform::Point centre = face();
    for (int i = 0; i <= moves; ++i)
      path.push_back(finger_for(tool, {centre.x - 40 + (i % 20) * 4, centre.y + (i % 3) * 3}));
    return path;
  }

  long times_played(const std::string& key) const {
    const std::vector<std::string>& played = salon->sounds->played;
    // Compares the whole file name without its folder: "sounds/desk_swipe.ogg" counts for the key
    // desk_swipe, and a name that merely contains the key does not.
    return std::count_if(played.begin(), played.end(), [&](const std::string& file) {
      return file.substr(file.rfind('/') + 1) == key + ".ogg";
    });
  }
};

TEST_F(SpaTest, BuildsTheModelWithEveryBlemishAndTheFirstSetInView) {
  // Sets are counted from 1, as in the calls to show_set and tool.
  EXPECT_EQ(scene->desk_group->current_item_set_index, 1);
  EXPECT_EQ(scene->current_itemset_name(), "cleanser_hose");
  EXPECT_EQ(scene->eyebrow_hairs_group->num_children(), 40u);
  EXPECT_EQ(scene->dirt->alpha, 1);
  EXPECT_EQ(scene->freckles->alpha, 1);
  EXPECT_TRUE(scene->eye_puffy_right->visible && scene->eye_puffy_left->visible);
  EXPECT_EQ(scene->eyelids_group->num_children(), 1u);
  EXPECT_EQ(scene->face_mask_group->num_children(), 0u);
  EXPECT_EQ(scene->desk_group->desk_items_group->num_children(), 6u);
  EXPECT_EQ(scene->desk_group->low_nav_group->num_children(), 6u);
  // The sparkle lies above everything else.
  EXPECT_EQ(scene->view->children().back(), scene->powder_magic);
}

TEST_F(SpaTest, OnlyAQuickLastMoveChangesTheSetAndNeverBeyondTheEnds) {
  // A long slow drag: every move 3 units, no more than the least speed.
  swipe(true, 3, 60);
  EXPECT_EQ(scene->desk_group->current_item_set_index, 1);
  EXPECT_EQ(scene->desk_group->desk_items_group->x, 0);
  // A quick swipe towards the previous set, at the first set: there is none, so neither the index
  // nor the sound changes.
  swipe(false);
  EXPECT_EQ(scene->desk_group->current_item_set_index, 1);
  EXPECT_EQ(times_played("desk_swipe"), 0);

  swipe(true);
  EXPECT_EQ(scene->current_itemset_name(), "exfoliator_hose");
  EXPECT_EQ(times_played("desk_swipe"), 1);
  // The row of sets moves left by one page for each set after the first, so set 2 stands at -1
  // page and set 6 at -5 pages.
  EXPECT_DOUBLE_EQ(scene->desk_group->desk_items_group->x, -scene->desk_group->page_spacing());

  show_set(6);
  EXPECT_EQ(scene->current_itemset_name(), "powder");
  // Counted afresh, since getting to the sixth set may have played the sound as well.
  const long swipes = times_played("desk_swipe");
  swipe(true);
  EXPECT_EQ(scene->desk_group->current_item_set_index, 6);
  EXPECT_EQ(times_played("desk_swipe"), swipes);
  EXPECT_DOUBLE_EQ(scene->desk_group->desk_items_group->x, -5 * scene->desk_group->page_spacing());
}

TEST_F(SpaTest, RinsingTheCleanserMaskClearsTheDirtInThirtyFourMoves) {
  auto hose = tool(1, "hose");
  ASSERT_TRUE(hose);
  // No mask yet: the hose rinses nothing off.
  drag(*hose, over_face(*hose, 10));
  app().advance(400);
  EXPECT_EQ(scene->dirt->alpha, 1);

  // Picked up and put down again: a mask exists though it never touched the face.
  auto cleanser = tool(1, "cleanser_cloth");
  drag(*cleanser, {finger_for(*cleanser, {40, 600})});
  app().advance(400);
  ASSERT_TRUE(scene->current_makeup);
  EXPECT_EQ(scene->current_makeup->image_name, "cleanser_mask");

  // A rinsing move takes 0.03 off the dirt. After 33 of them 1 - 0.99 = 0.01 is left, which one
  // more move has to bring to exactly 0 and not below.
  drag(*hose, over_face(*hose, 33));
  EXPECT_NEAR(scene->dirt->alpha, 0.01, 1e-9);
  app().advance(400);
  // Two points, hence a single act: the thirty-fourth. The advance before it gives the hose time
  // to return to its place on the desk.
  drag(*hose, over_face(*hose, 1));
  EXPECT_EQ(scene->dirt->alpha, 0);
  EXPECT_EQ(scene->freckles->alpha, 1);
  // Rinsing never takes the mask layer itself away.
  EXPECT_TRUE(scene->current_makeup);
}

TEST_F(SpaTest, ChangingTheSetMidRinseDropsTheMaskAndKeepsTheDirtAsFaded) {
  auto cleanser = tool(1, "cleanser_cloth");
  drag(*cleanser, over_face(*cleanser, 10));
  app().advance(400);
  auto layer = scene->current_makeup;
  ASSERT_TRUE(layer);
  auto hose = tool(1, "hose");
  drag(*hose, over_face(*hose, 10));
  app().advance(400);
  const double faded = scene->dirt->alpha;
  // Ten moves at 0.03 each leave 1 - 0.3 = 0.7.
  EXPECT_NEAR(faded, 0.7, 1e-9);

  swipe(true);
  EXPECT_FALSE(scene->current_makeup);
  EXPECT_TRUE(layer->is_removed());
  // The layer has to leave the registry too, not just the display, or the next mask of that name
  // could find the old one.
  EXPECT_EQ(painted_image::instance().all_painted_images().count("cleanser_mask"), 0u);
  swipe(false);
  EXPECT_EQ(scene->current_itemset_name(), "cleanser_hose");
  EXPECT_EQ(scene->face_mask_group->num_children(), 0u);
  // Coming back to the set restores neither the mask nor the dirt: what was rinsed off stays off
  // and nothing more goes.
  EXPECT_EQ(scene->dirt->alpha, faded);
}

TEST_F(SpaTest, TheExfoliatorFadesTheFrecklesAndTheGelOnlyErases) {
  show_set(2);
  auto exfoliator = tool(2, "exfoliator_cloth");
  drag(*exfoliator, over_face(*exfoliator, 5));
  app().advance(400);
  auto hose = tool(2, "hose");
  drag(*hose, over_face(*hose, 5));
  app().advance(400);
  // Five moves at 0.03 take the freckles from 1 to 0.85, while the dirt belongs to the other mask
  // and stays whole.
  EXPECT_NEAR(scene->freckles->alpha, 0.85, 1e-9);
  EXPECT_EQ(scene->dirt->alpha, 1);

  show_set(4);
  auto gel = tool(4, "gel_cloth");
  drag(*gel, over_face(*gel, 5));
  app().advance(400);
  ASSERT_TRUE(scene->current_makeup);
  EXPECT_EQ(scene->current_makeup->image_name, "gel_mask");
  // The hose of this set meets a gel mask. It switches the layer to erasing, but no blemish is
  // tied to the gel, so the freckles keep their 0.85 through eight more moves.
  drag(*tool(4, "hose"), over_face(*tool(4, "hose"), 8));
  EXPECT_EQ(scene->current_makeup->mode, painted_layer::paint_mode::erase);
  EXPECT_NEAR(scene->freckles->alpha, 0.85, 1e-9);
  EXPECT_EQ(scene->dirt->alpha, 1);
}

TEST_F(SpaTest, PuffyEyesGoOnlyWhenBothStripsHaveRestedThreeSeconds) {
  show_set(3);
  // A strip is two objects, one on the desk and one worn on the eye. On landing the first is
  // hidden and the second shown.
  auto right = scene->eye_strips[spa::right].on_desk;
  // A mere tap puts the strip on its eye.
  tap(*right);
  app().advance(spa::eye_item_flight_ms + 50);
  EXPECT_TRUE(scene->eye_strips[spa::right].is_on_eye);
  EXPECT_FALSE(right->visible);
  EXPECT_TRUE(scene->eye_strips[spa::right].worn->visible);
  EXPECT_EQ(times_played("eye_strips"), 1);
  // Longer than the rest of three seconds, yet the puffiness stays because the other eye has no
  // strip.
  app().advance(5000);
  EXPECT_TRUE(scene->eye_puffy_right->visible);

  // The other one dropped far from the face.
  auto left = scene->eye_strips[spa::left].on_desk;
  drag(*left, {{20, 690}, {10, 700}});
  app().advance(spa::eye_item_flight_ms + 50);
  EXPECT_TRUE(scene->eye_strips[spa::left].is_on_eye);
  // The strip landed some 50 ms ago, so this stops about 350 ms before the rest is over. The next
  // advance passes both the end of the rest and the fall.
  app().advance(spa::eye_rest_ms - 400);
  EXPECT_TRUE(scene->eye_puffy_left->visible);
  app().advance(400 + spa::eye_item_fall_ms + 50);
  EXPECT_FALSE(scene->eye_puffy_right->visible);
  EXPECT_FALSE(scene->eye_puffy_left->visible);
  EXPECT_EQ(scene->eye_strips[spa::left].worn->alpha, 0);
}

TEST_F(SpaTest, CucumbersRestFallAndComeBackToThePlate) {
  show_set(5);
  // The second round shows that the cucumbers are fully reset: one whose state was left over from
  // the first round could not be laid on the eye again.
  for (int round = 0; round < 2; ++round) {
    for (auto& cucumber : scene->cucumbers) tap(*cucumber.on_desk);
    app().advance(spa::eye_item_flight_ms + 50);
    ASSERT_TRUE(scene->cucumbers[spa::left].is_on_eye && scene->cucumbers[spa::right].is_on_eye);
    // Covers the rest, the fall and the fading in on the plate one after another, with 100 ms to
    // spare.
    app().advance(spa::eye_rest_ms + spa::eye_item_fall_ms + spa::cucumber_fade_in_ms + 100);
    for (const auto& cucumber : scene->cucumbers) {
      EXPECT_FALSE(cucumber.is_on_eye);
      EXPECT_FALSE(cucumber.worn->visible);
      EXPECT_TRUE(cucumber.on_desk->visible);
      EXPECT_EQ(cucumber.on_desk->alpha, 1);
      EXPECT_EQ(cucumber.on_desk->x, cucumber.desk_place.x);
    }
  }
  // The cucumbers rest on both eyes as the strips do, but they leave the puffiness alone.
  EXPECT_TRUE(scene->eye_puffy_right->visible);
}

TEST_F(SpaTest, TheMistFadeRemovesOnlyTheVeilItFaded) {
  show_set(5);
  auto mist = tool(5, "mist_table");
  drag(*mist, over_face(*mist, 4));
  app().advance(400);
  auto veil = scene->current_makeup;
  ASSERT_TRUE(veil);
  EXPECT_EQ(veil->image_name, "mist");

  // Grabbed again mid-fade: it paints on the fading veil, which goes at the fade's end while held.
  app().advance(1000);
  EXPECT_GT(veil->alpha, 0);
  EXPECT_LT(veil->alpha, 1);
  // The place of the latest stamp on the veil. If it changes while current_makeup is still the
  // same layer, the tool has painted on the fading veil and not on a new one.
  const double last_stamp = veil->image->mask_x;
  drag(*mist, over_face(*mist, 3), false);
  EXPECT_EQ(scene->current_makeup, veil);
  EXPECT_NE(veil->image->mask_x, last_stamp);
  app().advance(1100);
  EXPECT_FALSE(scene->current_makeup);
  // The tool is still held and keeps moving after its veil has gone. These moves must not bring a
  // new veil into being.
  for (const platform::Point& p : over_face(*mist, 3)) {
    input().inject_touch(Phase::moved, 0, p.x, p.y);
    app().step();
  }
  EXPECT_FALSE(scene->current_makeup);
  let_go(over_face(*mist, 1).back());
  app().advance(400);

  // A new veil, then a swipe and a gel mask within the fade: the gel mask stays.
  drag(*mist, over_face(*mist, 3));
  app().advance(400);
  ASSERT_TRUE(scene->current_makeup);
  // Goes back from set 5 to set 4, where the gel is. The veil's fade is still running at this
  // point.
  swipe(false);
  auto gel = tool(4, "gel_cloth");
  drag(*gel, over_face(*gel, 3));
  auto mask = scene->current_makeup;
  ASSERT_TRUE(mask);
  EXPECT_EQ(mask->image_name, "gel_mask");
  // Waits past the end of the old veil's fade. The action due then has to be tied to the veil it
  // started with: one that removed whatever layer is current would take the gel mask.
  app().advance(spa::mist_fade_ms + spa::mist_effect_fade_ms);
  EXPECT_EQ(scene->current_makeup, mask);
  EXPECT_FALSE(mask->is_removed());
  // The clouds of the veil that went still fade away.
  EXPECT_EQ(scene->mist_effect->alpha, 0);
}

TEST_F(SpaTest, ASecondPowderDoesNotRestartTheSparkle) {
  show_set(6);
  auto powder = tool(6, "powder_cloth");
  drag(*powder, {{200, 300}, {210, 310}});
  app().advance(400);
  EXPECT_TRUE(scene->is_powder_magic_playing);
  EXPECT_EQ(times_played("powder_sparkles"), 1);
  // Part of the way through the fade, so that a restart would show as a rise back towards full.
  app().advance(2000);
  const double fading = scene->powder_magic->alpha;
  EXPECT_LT(fading, 1);
  drag(*powder, {{200, 300}, {210, 310}});
  app().advance(400);
  // Lower than before the second powder, so the first fade went on undisturbed.
  EXPECT_LT(scene->powder_magic->alpha, fading);
  EXPECT_EQ(times_played("powder_sparkles"), 1);
  app().advance(spa::sparkle_fade_ms);
  EXPECT_FALSE(scene->is_powder_magic_playing);
  EXPECT_FALSE(scene->powder_magic->is_emitting());
}

TEST_F(SpaTest, PluckingTheLastHairPraisesTheBrowsOnce) {
  show_set(3);
  auto tweezers = tool(3, "tweezers");
  ASSERT_TRUE(tweezers);
  // Take it, then visit every hair with the tips, twice over.
  drag(*tweezers, {{200, 600}}, false);
  // Lets the tweezers finish turning in the hand before points are aimed, since the turn shifts
  // the tips against the finger.
  app().advance(400);
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& hair : std::vector(scene->eyebrow_hairs_group->children())) {
      const platform::Bounds b = hair->content_bounds();
      const platform::Point p =
          finger_for(*tweezers, {(b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2});
      input().inject_touch(Phase::moved, 0, p.x, p.y);
      app().step();
      // The first move brings the tips to the hair. The tool acts where it already is, so this
      // repeated move is what plucks there.
      input().inject_touch(Phase::moved, 0, p.x, p.y);
    }
  let_go({200, 600});
  app().advance(spa::hair_fall_ms * 3);
  EXPECT_EQ(scene->eyebrow_hairs_group->num_children(), 0u);
  EXPECT_EQ(times_played("voice_neat_eyebrows"), 1);
}

TEST_F(SpaTest, AQuickPickUpAndReleaseOfAMaskLeavesTheEyesOpen) {
  auto cleanser = tool(1, "cleanser_cloth");
  // One point means that the tool acts just at its own place on the desk, and the pick-up and the
  // release follow closely on each other. The eyes must not be left shut by an action that started
  // on the pick-up and ended after the release.
  drag(*cleanser, {finger_for(*cleanser, {100, 500})});
  app().advance(1000);
  const auto& frame = static_cast<const layout_image&>(*scene->eyelids_group->children().at(0));
  EXPECT_EQ(frame.file_name, game_config::instance().selected_model_name + "_eyelids_1.png");
}

TEST_F(SpaTest, AToolCaughtOnItsWayBackStillReturnsToItsPlace) {
  auto cleanser = tool(1, "cleanser_cloth");
  const platform::Point home{cleanser->x, cleanser->y};
  drag(*cleanser, {{200, 200}, {210, 210}});
  app().advance(100);
  // The tool is caught 100 ms into its way back, somewhere between the hand and the desk. Its
  // place must remain the one from before the first drag, not the point where it was caught.
  drag(*cleanser, {{cleanser->x + 100, cleanser->y - 100}});
  app().advance(400);
  EXPECT_EQ(cleanser->x, home.x);
  EXPECT_EQ(cleanser->y, home.y);
  EXPECT_EQ(cleanser->rotation, 0);
  EXPECT_TRUE(cleanser->reflection->visible);
}

TEST_F(SpaTest, NextGoesThroughTheSpaBreakAndPreviousFadesHomeEachDroppingTheBanner) {
  const ads_library& ads = ads_library::instance();
  EXPECT_EQ(ads.last_banner_type, "smart_banner");
  EXPECT_EQ(ads.last_banner_position_horiz, "right");
  EXPECT_EQ(ads.last_banner_position_vert, "top");

  const std::vector<std::string>& calls = salon->ad_network->calls;
  // Counts in the live list of recorded calls, so calling it again includes what has been added
  // since. The test compares two counts, because banners may have been hidden before the spa.
  const auto hides = [&] { return std::count(calls.begin(), calls.end(), "hide_b"); };
  const long hidden = hides();
  scene->go_makeup();
  // Leaving forwards passes through the ad scene, which is told the name of the scene being left;
  // makeup follows within the next 600 ms.
  EXPECT_EQ(ads_scene::instance().ad_scene_name, "spa");
  EXPECT_GT(hides(), hidden);
  app().advance(600);
  EXPECT_EQ(scenes().current_scene_name(), "scenes.makeup");

  ASSERT_TRUE(scenes().go_to("scenes.home"));
  ASSERT_EQ(salon->run("wait 400\n"), 0) << salon->errors;
  enter();
  EXPECT_EQ(ads.last_banner_type, "smart_banner");
  scene->go_home();
  EXPECT_TRUE(scenes().in_effect());
  // The effect has to last longer than half of scene_fade_time and be over 20 ms after the whole,
  // which pins the length of the fade from both sides.
  app().advance(game_config::scene_fade_time / 2);
  EXPECT_TRUE(scenes().in_effect());
  app().advance(game_config::scene_fade_time / 2 + 20);
  EXPECT_FALSE(scenes().in_effect());
  EXPECT_EQ(scenes().current_scene_name(), "scenes.home");
  EXPECT_FALSE(ads.last_banner_type);
}

// Leaving, or rebuilding through the cut-scene, in the middle of every delayed action.
TEST_F(SpaTest, LeavingMidwayLeavesNothingBehindThatActs) {
  // The first round leaves for home and has to enter the spa again. The second stays in the spa,
  // where the reload builds a new scene by itself.
  for (const bool reload : {false, true}) {
    SCOPED_TRACE(reload ? "reload" : "home");
    show_set(3);
    // None of the steps below waits for the one before it to finish, so flights, falls, masks and
    // fades from several sets are under way together when the scene is left.
    for (auto& strip : scene->eye_strips) tap(*strip.on_desk);
    auto tweezers = tool(3, "tweezers");
    drag(*tweezers,
         {finger_for(*tweezers,
                     scene->eyebrow_hairs_group->children()[0]->local_to_content({0, 0}))});
    swipe(true);
    auto gel = tool(4, "gel_cloth");
    drag(*gel, over_face(*gel, 2));
    swipe(true);
    auto mist = tool(5, "mist_table");
    drag(*mist, over_face(*mist, 2));
    for (auto& cucumber : scene->cucumbers) tap(*cucumber.on_desk);
    swipe(true);
    auto powder = tool(6, "powder_cloth");
    drag(*powder, {{200, 300}});
    // Long enough for the cucumbers to land and the sparkle to start, as the two checks confirm,
    // and short enough for later actions to be still ahead.
    app().advance(350);
    ASSERT_TRUE(scene->is_powder_magic_playing);
    ASSERT_TRUE(scene->cucumbers[spa::left].is_on_eye);
    std::weak_ptr<spa> old = scene;
    if (reload)
      top_menu::instance().reload_current_scene();
    else
      scene->go_home();
    app().advance(100);
    // The test's own pointer is dropped, so that just the game could still keep the old scene
    // alive. The five seconds then give outstanding delayed actions time to come due.
    scene.reset();
    app().advance(5000);
    EXPECT_TRUE(old.expired());
    EXPECT_TRUE(painted_image::instance().all_painted_images().empty());
    if (!reload) enter();
    scene = spa::live();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->current_itemset_name(), "cleanser_hose");
    EXPECT_EQ(scene->eyebrow_hairs_group->num_children(), 40u);
  }
}

// The spa played through the script commands on each kind of screen, as a person would, with a
// screenshot after each step left beside the tests to look at.
class SpaRunTest : public SpaTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // Replaces the fixed phone profile of the base fixture with the one the test is run for.
  void SetUp() override { start(GetParam()); }

  // Takes the tool at its place and passes it through the points: it acts at each point it has
  // reached when the next move comes, and a last move acts at the last point.
  void stroke(platform::Point tool, const std::vector<platform::Point>& path) {
    line("touch", {tool});
    line("move", {tool});
    for (const platform::Point& p : path) line("move", {p});
    line("move", {path.back()});
    line("release", {path.back()});
  }
  // A zigzag from brow to chin, `rows` rows of 15 points, moved by the finger's offset to the tool.
  std::vector<platform::Point> over_the_face(platform::Point offset, int rows) const {
    std::vector<platform::Point> path;
    const platform::Point centre = face();
    // Rows run alternately right and left from -84 to 84 in steps of 12, so the tool never jumps
    // back across the face. The heights are spread over 170 units from -70 to 100; five rows lie
    // 42.5 apart. There must be at least two rows, as the spacing divides by rows - 1.
    for (int row = 0; row < rows; ++row)
      for (int i = 0; i < 15; ++i) {
        const double x = (row % 2 ? 84 - i * 12 : i * 12 - 84);
        const double y = -70 + row * 170.0 / (rows - 1);
        path.push_back({centre.x + x + offset.x, centre.y + y + offset.y});
      }
    return path;
  }
};

TEST_P(SpaRunTest, CleanserRinsedHairsPluckedStripsOnAndMistSprayed) {
  // The lines are gathered into a script first and played by play_script at the end, so the scene
  // has not moved while they are written. Places on the desk are therefore asked for as they will
  // be once the given set is in view.
  const std::filesystem::path folder = run_folder("spa_run", GetParam());
  stroke(in_view(*tool(1, "cleanser_cloth"), 1), over_the_face({0, 0}, 4));
  line("wait 400");
  line("screenshot 1_cleanser.png");
  // Five rows of 15 points give 75 moves, well above the 34 that clear the dirt, which leaves room
  // for moves that miss the face.
  stroke(in_view(*tool(1, "hose"), 1), over_the_face(finger_for_turned("hose", 0, {0, 0}), 5));
  line("wait 400");
  line("screenshot 2_rinsed.png");

  swipe_to_next();
  swipe_to_next();
  line("expect-scene scenes.spa");
  std::vector<platform::Point> hairs;
  const auto& all_hairs = scene->eyebrow_hairs_group->children();
  // Every fourth hair, ten at most: with 40 hairs these are numbers 0, 4 and so on up to 36. The
  // points allow for tweezers turned by 35 degrees, as they will be in the hand.
  for (std::size_t i = 0; i < all_hairs.size() && hairs.size() < 10; i += 4) {
    const platform::Bounds b = all_hairs[i]->content_bounds();
    hairs.push_back(
        finger_for_turned("tweezers", 35, {(b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2}));
  }
  const platform::Point tweezers = in_view(*tool(3, "tweezers"), 3);
  line("touch", {tweezers});
  line("move", {tweezers});
  line("wait 400");  // turned in the hand
  for (const platform::Point& p : hairs) line("move", {p});
  line("move", {hairs.back()});
  line("release", {hairs.back()});
  line("wait 700");
  line("screenshot 3_plucked.png");

  for (const spa::eye_item& strip : scene->eye_strips) line("tap", {in_view(*strip.on_desk, 3)});
  line("wait 400");
  line("screenshot 4_strips_on.png");
  // Time for the strips to rest and fall. The wait of 400 ms above has already covered their
  // flight to the eyes.
  line("wait " + std::to_string(int(spa::eye_rest_ms + spa::eye_item_fall_ms)));
  line("screenshot 5_strips_off.png");

  swipe_to_next();
  swipe_to_next();
  stroke(in_view(*tool(5, "mist_table"), 5), over_the_face({0, 0}, 2));
  line("wait 400");
  line("screenshot 6_mist.png");

  ASSERT_EQ(play_script(folder, "spa.script"), 0);
  EXPECT_EQ(scene->dirt->alpha, 0);
  // Ten of the 40 hairs were aimed at, so no more than 30 may be left; neighbours plucked along
  // with them do no harm.
  EXPECT_LE(scene->eyebrow_hairs_group->num_children(), 30u);
  EXPECT_FALSE(scene->eye_puffy_right->visible || scene->eye_puffy_left->visible);
  // The cleanser mask went with the changes of set, so the layer found now is the veil from the
  // last stroke.
  ASSERT_TRUE(scene->current_makeup);
  EXPECT_EQ(scene->current_makeup->image_name, "mist");
  EXPECT_GT(scene->mist_effect->alpha, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, SpaRunTest, ::testing::Values("phone", "tablet"));

}  // namespace
}  // namespace game
