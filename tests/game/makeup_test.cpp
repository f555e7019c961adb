/*
 * Drives the makeup table headless on the built content and checks what touches, menu taps and
 * scene changes leave on the model, in the selections of game_config and in the picture folder.
 * Most tests show a page, paint with injected touches and read the result back as pixels of a
 * captured layer. Leaving the table writes the painted layers as pictures and entering it again
 * reads them, so after a trip a test must work on the newly fetched live scene and drop the old
 * one. The script tests write their play as lines of commands instead, and one of them runs the
 * program as a child process that it kills while a picture is being written.
 */
#include "game/scenes/makeup.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "game/game_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/painted_image.h"
#include "game/lib/top_menu.h"
#include "game/objects/accessory_menu.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/data.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "tests/game/station_test_support.h"

namespace game {
namespace {

// The whole game on the built content, headless, with the makeup table entered from the spa,
// the model chosen on home.
class MakeupTest : public testing::desk_station_test<makeup> {
 protected:
  void SetUp() override { start("phone"); }

  // Goes through home by tapping the model's button, so the model is chosen the way a player does
  // it. A failed launch returns here before enter() can ask a game that is not running for its
  // scenes.
  void start(const char* profile_name, const std::string& model = "jessie") {
    ASSERT_NO_FATAL_FAILURE(launch(profile_name, "wait 400\ntap-on button_" + model +
                                                     "\nwait 600\nexpect-scene scenes.spa\n"));
    enter();
  }

  // Onto the table, with its pages run in.
  void enter() {
    // The move is skipped when the table is already the current scene, so this can be called from
    // the spa, the wardrobe or the table itself.
    if (scenes().current_scene_name() != makeup::scene_name) {
      ASSERT_TRUE(scenes().go_to(makeup::scene_name));
    }
    // Waits out the run in of the desk plus 200 ms of margin, so that the tools lie still when a
    // test asks where they are.
    app().advance(makeup::desk_run_in_ms + 200);
    ASSERT_EQ(scenes().current_scene_name(), makeup::scene_name);
    scene = makeup::live();
    ASSERT_TRUE(scene);
  }
  // Back to the spa and to the table again, as the arrows lead.
  void to_spa_and_back() {
    // Each trip replaces the scene object. The layers and groups a test took from the old one are
    // stale afterwards and have to be fetched again through scene.
    scene->go_spa();
    app().advance(400);
    ASSERT_EQ(scenes().current_scene_name(), "scenes.spa");
    // The fixture's own reference goes before the table is entered again, so that the test does
    // not keep the old scene alive beside the new one.
    scene.reset();
    enter();
  }

  platform::Folder pictures() const { return helper_library::instance().SaveDirectory; }

  // Finds a wand of the open mascara by the end of its name, whatever colour the set has: wand(2)
  // gives mascara_table_color_3_type_2 once colour 3 is out. The result is null when no name
  // matches, so callers check it before use.
  std::shared_ptr<desk_tool> wand(int type) {
    auto wands =
        std::static_pointer_cast<platform::Group>(scene->open_mascara_group->children().at(0));
    for (const auto& child : wands->children())
      if (child->name.ends_with("_type_" + std::to_string(type)))
        return std::dynamic_pointer_cast<desk_tool>(child);
    return nullptr;
  }

  // Takes the tool, lets it turn in the hand, passes its rectangle over the target in a small
  // zigzag and puts it down again.
  void paint_over(desk_tool& tool, platform::Point target, int moves = 12) {
    // The touch starts at the tool's own origin in content coordinates, that is where the tool
    // lies at this moment, so the page holding it must be in view first.
    const platform::Point from = tool.local_to_content({0, 0});
    input().inject_touch(Phase::began, 0, from.x, from.y);
    input().inject_touch(Phase::moved, 0, from.x, from.y);
    // The wait comes before the first stroke because the tool turns once it is taken, and
    // finger_for reckons with the tool as it is held. Without the wait the rectangle would still
    // be turning while the strokes are aimed.
    app().advance(desk_tool::return_time_ms + 50);
    platform::Point at = from;
    for (int i = 0; i < moves; ++i) {
      // The offsets run through x -6, -3, 0, 3, 6 and y -2, 0, 2. As 5 and 3 share no factor, the
      // first 15 moves all land on different points; three moves give (-6, -2), (-3, 0) and (0,
      // 2). The finger is placed so that the tool's rectangle, not the fingertip, meets the point.
      at = finger_for(tool, {target.x - 6 + (i % 5) * 3, target.y - 2 + (i % 3) * 2});
      input().inject_touch(Phase::moved, 0, at.x, at.y);
      // A step after each move lets the game handle the positions one by one instead of seeing the
      // last one alone.
      app().step();
    }
    input().inject_touch(Phase::ended, 0, at.x, at.y);
    // Waits until the tool is back on its place, so that the next call finds it lying there and
    // the checks of its rotation and opacity see it at rest.
    app().advance(desk_tool::return_time_ms + 100);
  }

  // The straight colour of a picture of the picture folder at a point of the screen, the picture
  // shown at the place and size it was taken from.
  platform::Color file_pixel(const std::string& name, const platform::Bounds& taken,
                             platform::Point at) {
    // The picture is loaded at the size in content units of the area it was taken from, so screen
    // points can be looked up in it without knowing how many pixels the file has.
    auto picture =
        std::make_shared<platform::Image>(pictures(), name, taken.width(), taken.height());
    EXPECT_TRUE(picture->loaded()) << name;
    // The image is placed by its middle, hence the centre of the taken bounds rather than their
    // corner.
    picture->x = (taken.minx + taken.maxx) / 2;
    picture->y = (taken.miny + taken.maxy) / 2;
    app().stage().insert(picture);
    const std::optional<platform::Capture> shot = platform::capture_object(app(), *picture);
    // The picture is on the stage for the capture alone and must not stay there over the scene.
    picture->remove_self();
    if (!shot) return {};
    // Captures are in pixels and points in content units. A capture 300 pixels wide of an area 150
    // units wide gives 2 pixels per unit, so a point 10 units right of minx is read from column
    // 20. The same scale serves for the rows.
    const double per_unit = shot->pixel_width() / taken.width();
    return shot->pixel(static_cast<int>((at.x - taken.minx) * per_unit),
                       static_cast<int>((at.y - taken.miny) * per_unit));
  }
  // The colour of a layer on screen at a point.
  platform::Color layer_pixel(const painted_layer& layer, platform::Point at) {
    // The step lets strokes made just before reach the layer before it is captured.
    app().step();
    const std::optional<platform::Capture> shot = platform::capture_object(app(), layer);
    if (!shot) return {};
    // Unlike file_pixel, which is given the bounds of an earlier capture, this uses where the
    // layer is now, so the point has to lie inside the layer's present bounds.
    const platform::Bounds b = layer.content_bounds();
    const double per_unit = shot->pixel_width() / b.width();
    return shot->pixel(static_cast<int>((at.x - b.minx) * per_unit),
                       static_cast<int>((at.y - b.miny) * per_unit));
  }
  // What painted() measures on a layer. All values stay 0 when the layer cannot be captured or
  // shows no paint, so an unpainted layer and a black one differ by their share.
  struct paint_seen {
    double share = 0;            // of the layer's pixels that show paint
    double r = 0, g = 0, b = 0;  // their mean colour
  };
  // Captures the whole layer and walks its pixels, counting the painted ones and summing their
  // colours. With 500 painted pixels in a capture of 100 by 50 the share is 0.1. It is a share of
  // the layer's whole rectangle, so it can be compared between states of the same layer but not
  // between layers of different sizes.
  paint_seen painted(const painted_layer& layer) {
    app().step();
    const std::optional<platform::Capture> shot = platform::capture_object(app(), layer);
    paint_seen seen;
    if (!shot || shot->pixel_width() == 0) return seen;
    int shown = 0;
    for (int y = 0; y < shot->pixel_height(); ++y)
      for (int x = 0; x < shot->pixel_width(); ++x) {
        const platform::Color c = shot->pixel(x, y);
        // Pixels at most half opaque, such as the soft edge of a stroke, count neither for the
        // share nor for the mean, so that they do not blur the colour.
        if (c.a <= 0.5f) continue;
        ++shown;
        seen.r += c.r, seen.g += c.g, seen.b += c.b;
      }
    // Returns before the means are taken, as dividing by a count of 0 would make them NaN and
    // every comparison with them false.
    if (shown == 0) return seen;
    // The cast comes first because both counts are integers: 500 / 5000 without it would be 0.
    seen.share = static_cast<double>(shown) / (shot->pixel_width() * shot->pixel_height());
    seen.r /= shown, seen.g /= shown, seen.b /= shown;
    return seen;
  }
  double painted_share(const painted_layer& layer) { return painted(layer).share; }
};

// The indexes pin the stacking of the layers, not just their presence: the head comes first of the
// eight parts and the lips last, and the gems come after everything else in the model group. A
// part inserted in another place would break this before any picture looked wrong.
TEST_F(MakeupTest, BuildsTheModelInLayersAndRunsTheDeskInToTheFirstSet) {
  const auto& parts = scene->head_group->children();
  ASSERT_EQ(parts.size(), 8u);
  EXPECT_EQ(parts[0], scene->head);
  EXPECT_EQ(parts[3], scene->contacts_group);
  EXPECT_EQ(parts[7], scene->lips_group);
  EXPECT_EQ(scene->model_group->children().back(), scene->gems_group);
  EXPECT_EQ(scene->desk_group->desk_items_group->num_children(), 8u);
  EXPECT_EQ(scene->desk_group->low_nav_group->num_children(), 8u);
  EXPECT_EQ(scene->desk_group->desk_items_group->x, 0);
  EXPECT_EQ(scene->lips_group->current_file_name, "lips_makeup_1");
  EXPECT_EQ(scene->eyelashes_group->current_file_name, "eyelashes_makeup_color_1_type_1");
  EXPECT_EQ(accessory_menu::instance().menu_group->menu_state, "closed");
  // A fresh table holds no painted layers; they come with the first stroke or with a picture read
  // back.
  EXPECT_TRUE(painted_image::instance().all_painted_images().empty());
}

// Goes through both ways off the table, back to the spa and forward to the wardrobe, because each
// has to write the pictures. The first leg checks that paint comes back, the second that wiped
// paint stays away.
TEST_F(MakeupTest, LipstickSurvivesTheTripToTheSpaAndTheTripForward) {
  game_config& config = game_config::instance();
  show_set(5);
  paint_over(*tool(5, "lipstick_table_3"), centre_of("lips_makeup_3"));
  ASSERT_EQ(config.selected_lipstick_file_name, "lips_makeup_3");
  ASSERT_TRUE(scene->saved_lipstick.live());
  const platform::Point lips = centre_of("lips_makeup_3");
  // Read before the trip, as the layer is gone with its scene; the same point is read again on the
  // restored layer.
  const platform::Color painted = layer_pixel(*scene->lips_group->current_makeup, lips);
  EXPECT_GT(painted.a, 0.5f);

  to_spa_and_back();
  ASSERT_TRUE(scene->lips_group->current_makeup);
  // The restored layer has to be the one the saved entry refers to as well. Were they two objects,
  // later strokes would go to one and the next save would take the other.
  EXPECT_EQ(scene->lips_group->current_makeup, scene->saved_lipstick.live());
  EXPECT_EQ(scene->lips_group->current_file_name, "lips_makeup_3");
  platform::Color restored = layer_pixel(*scene->lips_group->current_makeup, lips);
  // The margin of 0.05 leaves room for rounding when the picture is written and read back.
  EXPECT_NEAR(restored.r, painted.r, 0.05);
  EXPECT_NEAR(restored.a, painted.a, 0.05);

  // Wiped clean, the lips are kept so: the rewritten picture is the one read back.
  show_set(5);
  paint_over(*tool(5, "makeup_remover"), lips, 20);
  EXPECT_LT(layer_pixel(*scene->lips_group->current_makeup, lips).a, 0.05f);
  // Capturing the head is the way forward: it also moves on to the wardrobe, as the scene name
  // checked below shows.
  scene->capture_head();
  app().advance(1000);
  EXPECT_EQ(scenes().current_scene_name(), "scenes.dressup");
  scene.reset();
  enter();
  // A picture wiped empty still gives a layer, because the selection is still set. The layer is
  // there and shows nothing at the point that was painted.
  ASSERT_TRUE(scene->lips_group->current_makeup);
  EXPECT_LT(layer_pixel(*scene->lips_group->current_makeup, lips).a, 0.05f);
}

TEST_F(MakeupTest, OnlyTheRightEyelinerPaintedWritesBothSidesAndRestoresTheRight) {
  game_config& config = game_config::instance();
  show_set(2);
  paint_over(*tool(2, "eyeliner_table_4"), centre_of("eyeliner_makeup_4_right"));
  EXPECT_EQ(config.selected_eyeliner_right_file_name, "eyeliner_makeup_4_right");
  EXPECT_FALSE(config.selected_eyeliner_left_file_name);
  // One stroke on the right makes the layers of both sides, while just the right selection is set.
  // A layer being there therefore does not mean its side is made up.
  ASSERT_TRUE(scene->eyeliner_group->left_current_makeup);

  const double painted = painted_share(*scene->eyeliner_group->right_current_makeup);
  EXPECT_GT(painted, 0.05);

  to_spa_and_back();
  // Both pictures are written, the left one without any paint in it. On the way back it is the
  // selection that decides, so no left layer is built from the left picture.
  for (const saved_layer* side : {&scene->saved_eyeliner_right, &scene->saved_eyeliner_left})
    EXPECT_TRUE(platform::file_exists(pictures(), side->file_name)) << side->file_name;
  ASSERT_TRUE(scene->eyeliner_group->right_current_makeup);
  EXPECT_FALSE(scene->eyeliner_group->left_current_makeup);
  EXPECT_EQ(scene->eyeliner_group->current_file_name, "eyeliner_makeup_4");
  EXPECT_EQ(scene->saved_eyeliner_right.live(), scene->eyeliner_group->right_current_makeup);
  EXPECT_NEAR(painted_share(*scene->eyeliner_group->right_current_makeup), painted, 0.02);
}

// What a new colour does to the strokes already on a side, by item.
TEST_F(MakeupTest, ANewColourPaintsOverEyelinerAndClearsEyeshadowSideBySide) {
  show_set(2);
  const platform::Point right_eye = centre_of("eyeliner_makeup_2_right");
  paint_over(*tool(2, "eyeliner_table_2"), right_eye);
  // The layer is kept in hand across the colour change. The checks on its image name and share
  // further down show that the new colour goes on to this same object.
  auto liner = scene->eyeliner_group->right_current_makeup;
  const double first_colour = painted_share(*liner);
  ASSERT_GT(first_colour, 0.05);
  paint_over(*tool(2, "eyeliner_table_5"), right_eye);
  EXPECT_EQ(game_config::instance().selected_eyeliner_right_file_name, "eyeliner_makeup_5_right");
  EXPECT_EQ(liner->image_name, "eyeliner_makeup_5_right");
  // The first colour's strokes stay under the new ones.
  EXPECT_GE(painted_share(*liner), first_colour - 0.01);

  show_set(3);
  auto brush = tool(3, "eyeshadow_brush_table");
  const platform::Point right_lid = centre_of("eye_shadow_makeup_1_right");
  paint_over(*brush, right_lid);
  paint_over(*brush, centre_of("eye_shadow_makeup_1_left"));
  auto right_lid_layer = scene->eyeshadow_group->right_current_makeup;
  auto left_lid_layer = scene->eyeshadow_group->left_current_makeup;
  // Makes sure there is paint to replace; without it the check for yellow would pass on a fresh
  // lid as well.
  ASSERT_GT(painted_share(*right_lid_layer), 0.1);
  // Pink at first; a new colour, sun yellow, replaces it on the side it is stroked on, and the
  // other side keeps its pink.
  EXPECT_LT(painted(*right_lid_layer).g, 0.6);
  // Sets the group's colour directly, which is what a tap on a listed colour comes to. Nothing on
  // her changes until the next stroke.
  scene->eyeshadow_group->current_file_name = "eye_shadow_makeup_4";
  // Three moves are enough to start the new colour. If the old pink were kept, its parts beside
  // this short stroke would pull the mean green down, so the check for more than 0.7 shows that it
  // went.
  paint_over(*brush, right_lid, 3);
  EXPECT_EQ(game_config::instance().selected_eyeshadow_right_file_name,
            "eye_shadow_makeup_4_right");
  EXPECT_EQ(game_config::instance().selected_eyeshadow_left_file_name, "eye_shadow_makeup_1_left");
  EXPECT_GT(painted(*right_lid_layer).g, 0.7);
  EXPECT_LT(painted(*left_lid_layer).g, 0.6);
}

// Page 3 holds the blush and the eyeshadow and page 2 the eyeliner. Each page has its own remover,
// and the test strokes both of them over the same cheek.
TEST_F(MakeupTest, TheRemoverWipesOnlyWhatItsPageHolds) {
  show_set(3);
  const platform::Point cheek = centre_of("blush_makeup_1_right");
  const platform::Point lid = centre_of("eye_shadow_makeup_1_right");
  paint_over(*tool(3, "blush_table_cloth"), cheek);
  paint_over(*tool(3, "eyeshadow_brush_table"), lid);
  auto blush = scene->blush_group->right_current_makeup;
  auto shadow = scene->eyeshadow_group->right_current_makeup;
  const double blushed = painted_share(*blush);
  ASSERT_GT(blushed, 0.1);
  ASSERT_GT(painted_share(*shadow), 0.1);

  // The eyeliner page's remover leaves eyeshadow and blush alone.
  show_set(2);
  paint_over(*tool(2, "makeup_remover"), cheek, 20);
  // The layer must be untouched, so the two shares come from the same pixels and the tolerance is
  // practically zero.
  EXPECT_NEAR(painted_share(*blush), blushed, 1e-9);

  show_set(3);
  auto remover = tool(3, "makeup_remover");
  paint_over(*remover, cheek, 20);
  paint_over(*remover, lid, 20);
  // The strokes stay near the middle of the cheek and paint may remain at the rim, hence less than
  // half for the share, while the point that was stroked has to be clear.
  EXPECT_LT(painted_share(*blush), blushed / 2);
  EXPECT_LT(layer_pixel(*blush, cheek).a, 0.05f);
  EXPECT_LT(layer_pixel(*shadow, lid).a, 0.05f);
  // Wiping changes no selection, and the remover is back to full opacity on its place.
  EXPECT_EQ(game_config::instance().selected_blush_right_file_name, "blush_makeup_1_right");
  EXPECT_EQ(remover->alpha, 1);
  EXPECT_EQ(remover->rotation, 0);
}

// Changing the colour replaces the whole set of wands, also one that is still on its way back. The
// old wand has to be released, and the new one has to paint in the new colour.
TEST_F(MakeupTest, AClosedMascaraSwapsTheWandsEvenWhileOneGlidesBack) {
  show_set(4);
  auto first = wand(2);
  ASSERT_TRUE(first);
  paint_over(*first, centre_of("eyelashes_makeup_color_1_type_2_left"));
  EXPECT_EQ(game_config::instance().selected_mascara_left_file_name,
            "eyelashes_makeup_color_1_type_2_left");

  // Let go, and while it glides back the colour changes: the wand it was goes with its set.
  const platform::Point from = first->local_to_content({0, 0});
  input().inject_touch(Phase::began, 0, from.x, from.y);
  input().inject_touch(Phase::moved, 0, from.x, from.y);
  // The wand is dragged 30 units right and 80 up and let go there, so that it has a way to glide
  // back.
  input().inject_touch(Phase::moved, 0, from.x + 30, from.y - 80);
  input().inject_touch(Phase::ended, 0, from.x + 30, from.y - 80);
  app().advance(100);
  // A weak reference watches the old wand without keeping it. The strong one is reset right after
  // the tap, otherwise the test itself would prevent the expiry it waits for.
  std::weak_ptr<desk_tool> gliding = first;
  scene->closed_mascara_tap(3);
  first.reset();
  // Runs past the whole return time, so that a glide still holding the old wand has come to its
  // end before the check.
  app().advance(desk_tool::return_time_ms + 100);
  EXPECT_TRUE(gliding.expired());
  auto blue = wand(2);
  ASSERT_TRUE(blue);
  EXPECT_EQ(blue->name, "mascara_table_color_3_type_2");
  EXPECT_TRUE(blue->reflection->visible);

  paint_over(*blue, centre_of("eyelashes_makeup_color_3_type_2_left"));
  EXPECT_EQ(game_config::instance().selected_mascara_left_file_name,
            "eyelashes_makeup_color_3_type_2_left");
  EXPECT_EQ(scene->eyelashes_group->left_current_makeup->image_name,
            "eyelashes_makeup_color_3_type_2_left");
}

TEST_F(MakeupTest, ReloadTakesAllPaintAwayAndBringsTheDefaultsBack) {
  show_set(5);
  paint_over(*tool(5, "lipstick_table_1"), centre_of("lips_makeup_1"));
  show_set(6);
  scene->face_paint_group->current_file_name = "face_paint_makeup_2";
  paint_over(*tool(6, "face_paint_brush_table"), centre_of("face_paint_makeup_2"));
  ASSERT_EQ(game_config::instance().selected_face_paint_file_name, "face_paint_makeup_2");
  // The crown is set in the selections alone and not put on her, as reload has to clear the
  // selections whatever she is wearing.
  game_config::instance().selected_crown_file_name = "crown_makeup_1";
  // Writes the pictures now, so that their absence after the reload means they were deleted and
  // not that they were never there.
  scene->save_makeup();

  top_menu::instance().reload_tap();
  app().advance(3000);
  // Reload builds the table anew, so the fixture has to take the live scene again before it looks
  // at any group.
  scene = makeup::live();
  ASSERT_TRUE(scene);
  const game_config& config = game_config::instance();
  EXPECT_EQ(config.selected_hair_file_name, "hair_makeup_31");
  EXPECT_EQ(config.selected_contacts_file_name, "contacts_makeup_12");
  EXPECT_FALSE(config.selected_lipstick_file_name || config.selected_face_paint_file_name ||
               config.selected_crown_file_name);
  for (const saved_layer* kept : {&scene->saved_lipstick, &scene->saved_face_paint})
    EXPECT_FALSE(platform::file_exists(pictures(), kept->file_name)) << kept->file_name;
  EXPECT_TRUE(painted_image::instance().all_painted_images().empty());
  EXPECT_EQ(scene->lips_group->num_children(), 0u);
  EXPECT_EQ(scene->crown_group->num_children(), 0u);
  // The picture on her is checked when the layout has the default hair image; the selection
  // checked above holds either way.
  if (render::instance().get_image_info("makeup", "hair_makeup_31")) {
    ASSERT_EQ(scene->hair_group->num_children(), 1u);
    // The layout image names its file with the extension, unlike the selection, which is the bare
    // key.
    EXPECT_EQ(static_cast<const layout_image&>(*scene->hair_group->children()[0]).file_name,
              "hair_makeup_31.png");
  }
}

TEST_F(MakeupTest, TheHeadPictureHoldsContactsAndPaintButNoHairOrJewellery) {
  game_config& config = game_config::instance();
  // The selections are set directly and the trip then builds the table from them, which puts the
  // crown and the necklace on her without opening the menu.
  config.selected_crown_file_name = "crown_makeup_1";
  config.selected_necklace_file_name = "necklace_makeup_1";
  to_spa_and_back();
  ASSERT_EQ(scene->crown_group->num_children(), 1u);
  ASSERT_EQ(scene->hair_group->num_children(), 1u);
  ASSERT_EQ(scene->contacts_group->num_children(), 1u);
  const auto middle = [](const platform::DisplayObject& object) {
    const platform::Bounds b = object.content_bounds();
    return platform::Point{(b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2};
  };
  const platform::Point crown = middle(*scene->crown_group);
  const platform::Bounds face = scene->head->content_bounds();
  // Above the forehead, where only her hair is.
  const platform::Point hair{(face.minx + face.maxx) / 2, face.miny + face.height() * 0.12};
  const platform::Point iris = middle(*scene->contacts_group->children()[0]);
  show_set(5);
  const platform::Point lips = centre_of("lips_makeup_2");
  paint_over(*tool(5, "lipstick_table_2"), lips);
  // The picture covers her head image, where the wardrobe puts it, at device pixels.
  const platform::Bounds taken = scene->head->content_bounds();
  // Turns content units into device pixels. A screen 960 pixels wide showing 320 units has 3
  // pixels per unit, so a head 100 units wide must give a picture of about 300 pixels.
  const double pixels_per_unit =
      static_cast<double>(app().metrics().pixel_width) / app().metrics().content_width;
  ASSERT_TRUE(scene->capture_head());
  app().advance(1000);
  const std::string& head = game_config::instance().makeup_head_file_name;
  const std::optional<std::string> png = platform::read_file(pictures(), head);
  // The PNG header needs 24 bytes here: 8 of signature, 4 of chunk length and 4 of chunk type,
  // then the width at 16 and the height at 20, 4 bytes each.
  ASSERT_TRUE(png && png->size() > 24);
  const auto header_number = [&](std::size_t at) {
    std::uint32_t n = 0;
    // PNG numbers have their highest byte first, so 00 00 01 2C reads as 300. The cast to an
    // unsigned byte keeps values from 128 up from being extended with their sign and spoiling the
    // higher bytes.
    for (std::size_t i = at; i < at + 4; ++i) n = n << 8 | static_cast<std::uint8_t>((*png)[i]);
    return static_cast<double>(n);
  };
  // The tolerance of 1.5 pixels allows for the rounding of both edges to whole pixels.
  EXPECT_NEAR(header_number(16), taken.width() * pixels_per_unit, 1.5);
  EXPECT_NEAR(header_number(20), taken.height() * pixels_per_unit, 1.5);
  const platform::Color on_lips = file_pixel(head, taken, lips);
  EXPECT_GT(on_lips.a, 0.9f);
  // The lipstick's red, not the skin's peach.
  EXPECT_GT(on_lips.r - on_lips.g, 0.3f);
  // A point 40 units left of the lips and 20 above serves as bare skin. It shows that the strong
  // red is paint and not a tint of the whole picture.
  const platform::Color on_cheek = file_pixel(head, taken, {lips.x - 40, lips.y - 20});
  EXPECT_LT(on_cheek.r - on_cheek.g, 0.25f);
  // Both lie within the picture and on screen under her hair and her crown.
  for (const platform::Point p : {hair, crown}) {
    // Guards the transparency checks below: a point outside the picture, or one where she wears
    // nothing on screen, would also read as clear and prove nothing.
    ASSERT_TRUE(p.x > taken.minx && p.x < taken.maxx && p.y > taken.miny && p.y < taken.maxy);
    EXPECT_TRUE(scene->hair_group->children()[0]->hit(p) ||
                scene->crown_group->children()[0]->hit(p));
  }
  // The iris has to be opaque while hair and crown are clear, so the contacts are in the picture
  // and the things worn over her head are not.
  EXPECT_GT(file_pixel(head, taken, iris).a, 0.9f);
  EXPECT_LT(file_pixel(head, taken, hair).a, 0.1f);
  EXPECT_LT(file_pixel(head, taken, crown).a, 0.1f);
}

TEST_F(MakeupTest, AFailedWriteIsAnErrorAndTheOtherPicturesAreStillWritten) {
  show_set(5);
  paint_over(*tool(5, "lipstick_table_1"), centre_of("lips_makeup_1"));
  show_set(2);
  paint_over(*tool(2, "eyeliner_table_1"), centre_of("eyeliner_makeup_1_right"));
  // A folder where the lipstick's picture goes: its write cannot replace it.
  const std::optional<std::filesystem::path> lipstick =
      platform::resolve(pictures(), scene->saved_lipstick.file_name);
  ASSERT_TRUE(lipstick);
  // The folder inside makes the obstacle non-empty, so neither a rename nor a plain removal of an
  // empty folder can put the picture in its place.
  std::filesystem::create_directories(*lipstick / "kept");
  // Errors reach the error reporter's kind of listener, with the console off as in a player's
  // build.
  std::vector<std::string> errors;
  // The listener holds the local vector by reference, so it is removed right after the save,
  // before the vector can go out of scope.
  const platform::Log::ListenerId listener = app().log().add_listener(
      platform::Severity::error,
      [&errors](const platform::LogEntry& entry) { errors.emplace_back(entry.message); });
  scene->save_makeup();
  app().log().remove_listener(listener);
  // Comparing the whole list asks for exactly one error, the lipstick's. A second message would
  // mean that another picture had failed along with it.
  EXPECT_EQ(errors, std::vector<std::string>{"Unable to save painted layer " +
                                             scene->saved_lipstick.file_name});
  EXPECT_TRUE(std::filesystem::is_directory(*lipstick / "kept"));
  EXPECT_TRUE(platform::file_exists(pictures(), scene->saved_eyeliner_right.file_name));
  EXPECT_TRUE(platform::file_exists(pictures(), scene->saved_eyeliner_left.file_name));
}

TEST_F(MakeupTest, ASwipeClosesTheSideMenuAndKeepsTheMakeup) {
  show_set(5);
  paint_over(*tool(5, "lipstick_table_1"), centre_of("lips_makeup_1"));
  auto lips = scene->lips_group->current_makeup;
  accessory_menu& menu = accessory_menu::instance();
  menu.open_menu();
  app().advance(accessory_menu::slide_time_ms + 50);
  ASSERT_EQ(menu.menu_group->menu_state, "open");
  // With the menu open the swipe closes it and does nothing to the model.
  swipe(true);
  EXPECT_EQ(menu.menu_group->menu_state, "closed");
  // The same layer object as before, still on her, shows that the lips were not built again.
  EXPECT_EQ(scene->lips_group->current_makeup, lips);
  EXPECT_FALSE(lips->is_removed());
  EXPECT_GT(layer_pixel(*lips, centre_of("lips_makeup_1")).a, 0.5f);
}

// The finger is lifted away from the pencil's place and the scene is left at once, with no time
// for the tool to return. Whatever is still due for the tool or the scene must neither act later
// nor keep them alive.
TEST_F(MakeupTest, LeavingMidStrokeLeavesNothingBehindThatActs) {
  show_set(2);
  auto pencil = tool(2, "eyeliner_table_1");
  const platform::Point from = pencil->local_to_content({0, 0});
  input().inject_touch(Phase::began, 0, from.x, from.y);
  input().inject_touch(Phase::moved, 0, from.x, from.y);
  input().inject_touch(Phase::moved, 0, from.x + 20, from.y - 60);
  input().inject_touch(Phase::ended, 0, from.x + 20, from.y - 60);
  std::weak_ptr<makeup> old = scene;
  scene->go_spa();
  // The test's references to the scene and the pencil both have to go, or they could hold the
  // scene and the expiry below could not happen.
  scene.reset();
  pencil.reset();
  // Long enough for the change of scene and for any movement still pending to run out.
  app().advance(3000);
  EXPECT_TRUE(old.expired());
  EXPECT_TRUE(painted_image::instance().all_painted_images().empty());
}

// Scripts that play the table as a person would, written from where its tools lie.
class MakeupScriptTest : public MakeupTest {
 protected:
  // Takes the tool, lets it turn in the hand and passes its rectangle round each target.
  void stroke(platform::Point tool, const char* entry, double rotation_deg,
              const std::vector<platform::Point>& targets) {
    // The scripted counterpart of paint_over: the same order of touch, wait, strokes, release and
    // wait, written as commands with fixed times.
    line("touch", {tool});
    line("move", {tool});
    line("wait 400");
    platform::Point at = tool;
    for (const platform::Point& target : targets)
      for (int i = 0; i < 8; ++i) {
        // The angle is passed in because the script is written while the tool still lies on the
        // table, not yet turned. The offsets alternate through (-6, -2), (-2, 2), (2, -2) and (6,
        // 2), so the eight moves go over each of these four points twice.
        at = finger_for_turned(entry, rotation_deg,
                               {target.x - 6 + (i % 4) * 4, target.y - 2 + (i % 2) * 4});
        line("move", {at});
      }
    line("move", {at});
    line("release", {at});
    line("wait 400");
  }

  // From home onto the table, with its pages run in.
  void to_the_table() {
    line("wait 400");
    line("tap-on button_jessie");
    line("wait 600");
    from_the_spa();
  }
  // From the spa on to the table.
  void from_the_spa() {
    line("expect-scene scenes.spa");
    line("tap-on icon_next_scene");
    line("wait 800");
    line("expect-scene scenes.makeup");
    line("wait 2400");
  }
  // Hands out the collected lines and empties the stream, so that the next script starts from
  // nothing. Forgetting this between two runs would play the first one again.
  std::string take_script() {
    std::string text = script_.str();
    script_.str("");
    return text;
  }
};

// The table played through the script commands on a phone and a tablet: eyeliner on both eyes,
// blush on both cheeks and lipstick, to the spa and back, then on to the wardrobe; screenshots
// before and after the trip and the head picture it leaves are kept beside the tests to look at.
class MakeupRunTest : public MakeupScriptTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { start(GetParam()); }
};

TEST_P(MakeupRunTest, MadeUpBeforeAndAfterTheSpaAndHerHeadPicture) {
  // The folder is named by the screen, so the phone's and the tablet's pictures do not overwrite
  // each other.
  const std::filesystem::path folder = run_folder("makeup_run", GetParam());
  line("screenshot 0_table.png");
  swipe_to_next();
  // The table starts on page 1, so one swipe leads to page 2. in_view is given the page because
  // the position needed is the one the tool has once that page is shown.
  stroke(in_view(*tool(2, "eyeliner_table_1"), 2), "eyeliner", -35,
         {centre_of("eyeliner_makeup_1_right"), centre_of("eyeliner_makeup_1_left")});
  swipe_to_next();
  stroke(in_view(*tool(3, "blush_table_cloth"), 3), "blush", 0,
         {centre_of("blush_makeup_1_right"), centre_of("blush_makeup_1_left")});
  // Two swipes in a row pass over page 4, the mascara, and arrive at the lipsticks on page 5.
  swipe_to_next();
  swipe_to_next();
  stroke(in_view(*tool(5, "lipstick_table_2"), 5), "lipstick", -35,
         {centre_of("lips_makeup_2"), centre_of("lips_makeup_2")});
  line("screenshot 1_made_up.png");
  line("tap-on icon_previous_scene");
  line("wait 600");
  from_the_spa();
  line("screenshot 2_back_from_the_spa.png");
  line("tap-on icon_next_scene");
  line("wait 800");
  line("expect-scene scenes.dressup");
  ASSERT_EQ(play_script(folder, "makeup.script"), 0);

  const game_config& config = game_config::instance();
  EXPECT_EQ(config.selected_eyeliner_right_file_name, "eyeliner_makeup_1_right");
  EXPECT_EQ(config.selected_eyeliner_left_file_name, "eyeliner_makeup_1_left");
  EXPECT_EQ(config.selected_blush_right_file_name, "blush_makeup_1_right");
  EXPECT_EQ(config.selected_blush_left_file_name, "blush_makeup_1_left");
  EXPECT_EQ(config.selected_lipstick_file_name, "lips_makeup_2");
  const std::optional<std::filesystem::path> head =
      platform::resolve(pictures(), config.makeup_head_file_name);
  ASSERT_TRUE(head && std::filesystem::exists(*head));
  // An earlier run's copy is overwritten; without the option copy_file would fail as soon as the
  // tests are run a second time.
  std::filesystem::copy_file(*head, folder / "3_head_picture.png",
                             std::filesystem::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(Screens, MakeupRunTest, ::testing::Values("phone", "tablet"));

#ifdef SALON_PROGRAM
// The game in a process of its own, on its own folders, playing a script.
class salon_process {
 public:
  // Writes the script and starts the program on it. The support and temporary folders lie beside
  // root, not in it: roots makeup_kill/first and makeup_kill/second share makeup_kill/support, so
  // the second run starts with the pictures of the first.
  salon_process(const std::filesystem::path& root, const std::string& script) {
    std::filesystem::create_directories(root);
    std::ofstream(root / "run.script") << script;
    // No adverts in the way; the pictures go to the support folder, as on the phone itself.
    const std::vector<std::string> args = {SALON_PROGRAM,
                                           "--device",
                                           "phone",
                                           "--platform",
                                           "android",
                                           "--setting",
                                           "plugins.ad_network=false",
                                           "--support",
                                           (root.parent_path() / "support").string(),
                                           "--temporary",
                                           (root.parent_path() / "temporary").string(),
                                           "--script",
                                           (root / "run.script").string()};
    pid_ = fork();
    // The parent returns here with the child's id; a failed fork returns too, with -1. What
    // follows runs in the child alone.
    if (pid_ != 0) return;
    std::vector<char*> argv;
    // execv wants pointers to non-const characters although it does not change them. They point
    // into args, which stays in place until the program is replaced.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached when execv has failed. _exit ends the child without running the test program's exit
    // handlers a second time, and 127 makes the parent's check for 0 fail.
    _exit(127);
  }
  // The exit code, or -1 when it was killed.
  int wait() {
    // A child can be waited for once. When running() has already collected the status, it is taken
    // from there instead of asking for a child that is gone.
    if (!status_) {
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = status;
    }
    return WIFEXITED(*status_) ? WEXITSTATUS(*status_) : -1;
  }
  bool running() {
    int status = 0;
    // With WNOHANG the call returns 0 while the child lives and its id once it has ended. In that
    // second case the status is now used up, so it is kept for wait().
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    status_ = status;
    return false;
  }
  // SIGKILL cannot be caught, so the program gets no chance to finish or tidy up its write.
  void kill_now() { ::kill(pid_, SIGKILL); }

 private:
  pid_t pid_ = -1;
  // Empty until the child's end has been collected, by wait() or by running().
  std::optional<int> status_;
};

TEST_F(MakeupScriptTest, AKillDuringSaveMakeupLeavesEveryEarlierPictureWhole) {
  const std::filesystem::path root = std::filesystem::path(SALON_TEST_OUTPUT) / "makeup_kill";
  // Clears what an earlier run left, because the count of pictures below would otherwise include
  // old ones.
  std::filesystem::remove_all(root);
  const std::filesystem::path folder = root / "support";
  // Lipstick and both eyeliners, then back to the spa, which writes their pictures.
  to_the_table();
  swipe_to_next();
  stroke(in_view(*tool(2, "eyeliner_table_1"), 2), "eyeliner", -35,
         {centre_of("eyeliner_makeup_1_right"), centre_of("eyeliner_makeup_1_left")});
  swipe_to_next();
  swipe_to_next();
  swipe_to_next();
  stroke(in_view(*tool(5, "lipstick_table_2"), 5), "lipstick", -35, {centre_of("lips_makeup_2")});
  line("tap-on icon_previous_scene");
  line("wait 600");
  line("expect-scene scenes.spa");
  // The first process has to end normally before its pictures are read; wait() gives -1 for one
  // that was killed.
  ASSERT_EQ(salon_process(root / "first", take_script()).wait(), 0);
  // Maps the name of each makeup picture to its bytes. Names starting with a dot are left out
  // because the temporary copies are named that way, and they are not finished pictures.
  const auto pictures_now = [&] {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.find("_makeup_") != std::string::npos && !name.starts_with("."))
        bytes[name] = *platform::read_file(entry.path());
    }
    return bytes;
  };
  const std::map<std::string, std::string> earlier = pictures_now();
  // One lipstick picture and one eyeliner picture for each eye.
  ASSERT_EQ(earlier.size(), 3u);

  // Another colour, then back again, killed as soon as the first picture's new copy is begun.
  to_the_table();
  swipe_to_next();
  swipe_to_next();
  swipe_to_next();
  swipe_to_next();
  stroke(in_view(*tool(5, "lipstick_table_7"), 5), "lipstick", -35, {centre_of("lips_makeup_7")});
  line("tap-on icon_previous_scene");
  line("wait 600");
  const std::string second = take_script();
  // Reading must not block, or the loop could hang on a program that ends without creating a file
  // instead of noticing through running() that it is over.
  const int watch = inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  // The watch is set before the process starts, so that not even its first file can be missed.
  ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE), 0);
  salon_process run(root / "second", second);
  std::optional<std::string> begun;
  while (!begun && run.running()) {
    // The events are read in place from this buffer, so it needs the alignment of the event
    // structure.
    alignas(inotify_event) char buffer[4096];
    const ssize_t got = read(watch, buffer, sizeof buffer);
    // When nothing is waiting, read returns -1 and this loop is not entered; the outer one then
    // asks again whether the program still runs.
    for (ssize_t at = 0; got > 0 && at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      const std::string name = event->len ? event->name : "";
      // The temporary copy of a makeup picture: the kill comes as soon as such a file is created,
      // which is before or during the writing of its content.
      if (name.find("_makeup_") != std::string::npos && name.find("tmp") != std::string::npos) {
        run.kill_now();
        begun = name;
        break;
      }
      // Events vary in length: the name follows the fixed part and len counts its padding too, so
      // both have to be added to reach the next event.
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  close(watch);
  ASSERT_TRUE(begun) << "the run ended before it wrote a picture";
  // -1 means ended by a signal. An exit code here would mean the program had finished before the
  // kill took effect.
  EXPECT_EQ(run.wait(), -1);

  // Every earlier picture is there, each the old one or a whole new one; the one being written
  // when the kill came is the old one, byte for byte, unless its copy was already in place.
  const std::map<std::string, std::string> after = pictures_now();
  for (const auto& [name, old_bytes] : earlier) {
    ASSERT_TRUE(after.contains(name)) << name;
    const std::string& now = after.at(name);
    if (now == old_bytes) continue;
    // A whole PNG begins with its signature and ends with the IEND chunk and its checksum. A copy
    // cut short can have the beginning but lacks the end.
    EXPECT_TRUE(now.starts_with("\x89PNG") && now.ends_with(std::string("IEND\xae\x42\x60\x82", 8)))
        << name << " is cut short";
  }
  // Takes the picture's name out of that of its copy. In .a_makeup_1.png.salon-tmp-7 the mark is
  // found at 15, so 14 characters from position 1 are taken: a_makeup_1.png.
  const std::string target = begun->substr(1, begun->find(".salon-tmp-") - 1);
  // A copy still lying there has not been moved into place, so the picture itself must be
  // unchanged. If the copy is gone the move was made, and the loop above has checked the new
  // picture.
  if (std::filesystem::exists(folder / *begun)) {
    EXPECT_EQ(after.at(target), earlier.at(target));
  }
}
#endif

// --- the side menu's series ------------------------------------------------------------------

class MakeupSideMenuTest : public MakeupTest {
 protected:
  accessory_menu& menu() { return accessory_menu::instance(); }

  // One touch on the desk item of the set, pressed, slid a little and lifted: the slide must
  // not act again.
  // In the middle of the item, or just inside the corner of its rectangle.
  void touch_opener(int set, const std::string& key, bool in_corner = false) {
    // The page is shown first and the opener's bounds are read after it, since they depend on
    // which page is in view.
    show_set(set);
    std::shared_ptr<platform::DisplayObject> opener;
    for (const auto& child : page(set).children())
      if (child->name == key) opener = child;
    ASSERT_TRUE(opener) << key;
    const platform::Bounds b = opener->content_bounds();
    // 2 units inside the corner is still in the rectangle, but may lie where the image draws
    // nothing. This tells openers that go by their rectangle from those that go by their picture.
    const double x = in_corner ? b.minx + 2 : (b.minx + b.maxx) / 2;
    const double y = in_corner ? b.miny + 2 : (b.miny + b.maxy) / 2;
    input().inject_touch(Phase::began, 0, x, y);
    input().inject_touch(Phase::moved, 0, x + 3, y);
    input().inject_touch(Phase::ended, 0, x + 3, y);
    app().advance(accessory_menu::slide_time_ms + 50);
  }
  std::vector<std::shared_ptr<accessory_item>> listed() {
    std::vector<std::shared_ptr<accessory_item>> items;
    for (const auto& child : menu().frame_group->items()->children())
      items.push_back(std::dynamic_pointer_cast<accessory_item>(child));
    return items;
  }
  // Looks an item up by its number and not by its place in the list; the stop item has number 0.
  // Null means that the open series has no such number.
  std::shared_ptr<accessory_item> listed(int number) {
    for (const auto& item : listed())
      if (item->accessory_number == number) return item;
    return nullptr;
  }
  // A finger's tap on the listed item, where the open menu shows it.
  void tap_listed(int number) {
    const std::shared_ptr<accessory_item> item = listed(number);
    ASSERT_TRUE(item) << number;
    // Taps where the item is now, so it has to be within the visible part of the list. Tests that
    // want items further down call side_menu_tap instead.
    const platform::Bounds b = item->content_bounds();
    const double x = (b.minx + b.maxx) / 2, y = (b.miny + b.maxy) / 2;
    input().inject_touch(Phase::began, 0, x, y);
    input().inject_touch(Phase::ended, 0, x, y);
    // Waits for both halves of the item's pulse, so the choice has been carried out before the
    // test looks.
    app().advance(2 * makeup::item_pulse_ms + 50);
  }
  // What the group shows: the layout keys of its images.
  static std::vector<std::string> worn(const platform::Group& group) {
    std::vector<std::string> keys;
    for (const auto& child : group.children()) keys.push_back(layout_key_of(*child));
    return keys;
  }
  void fill_gems(int taps) {
    touch_opener(8, "gem_box_table");
    // Goes round the gems 1 to 8, so 15 taps give 1 to 8 and then 1 to 7. The handler is called
    // directly because not all the items need to be in view.
    for (int i = 0; i < taps; ++i) scene->side_menu_tap(*listed(1 + i % 8));
  }
};

TEST_F(MakeupSideMenuTest, AnOpenerOpensSwapsAndClosesTheMenuOncePerTouch) {
  touch_opener(1, "hair_comb_table");
  ASSERT_EQ(menu().menu_group->menu_state, "open");
  EXPECT_EQ(menu().cur_accessory_name, "hair");
  EXPECT_EQ(listed().size(), 40u);
  // Another series swaps the list in the open menu, without a slide.
  touch_opener(1, "contacts_container_table");
  EXPECT_EQ(menu().menu_group->menu_state, "open");
  // No slide: the menu stands where it is when open, although its list has changed.
  EXPECT_EQ(menu().menu_group->x, menu().menu_group->original_x);
  EXPECT_EQ(menu().cur_accessory_name, "contacts");
  EXPECT_EQ(listed().size(), 12u);
  touch_opener(1, "contacts_container_table");
  EXPECT_EQ(menu().menu_group->menu_state, "closed");
  // The comb takes a touch anywhere in its rectangle; the contacts case only where it is drawn.
  touch_opener(1, "contacts_container_table", true);
  EXPECT_EQ(menu().menu_group->menu_state, "closed");
  touch_opener(1, "hair_comb_table", true);
  EXPECT_EQ(menu().menu_group->menu_state, "open");
  // Touches the comb once more to close the menu, so that the necklace below opens it afresh.
  touch_opener(1, "hair_comb_table");
  // The jewellery ends with the stop item.
  touch_opener(7, "necklace_table");
  // Six necklaces and the stop item.
  ASSERT_EQ(listed().size(), 7u);
  EXPECT_TRUE(listed().back()->is_stop_item);
  EXPECT_EQ(listed().back()->accessory_number, 0);
}

TEST_F(MakeupSideMenuTest, ATouchThatSlidOffAnOpenerDoesNotSpoilTheNextTouch) {
  show_set(1);
  std::shared_ptr<platform::DisplayObject> comb;
  for (const auto& child : page(1).children())
    if (child->name == "hair_comb_table") comb = child;
  ASSERT_TRUE(comb);
  const platform::Bounds b = comb->content_bounds();
  const platform::Bounds face = scene->head->content_bounds();
  // The finger opens the menu on the comb, then leaves it and is lifted over her face.
  input().inject_touch(Phase::began, 0, (b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2);
  // The touch both leaves the opener and ends elsewhere, so the opener does not get the lift over
  // itself. If it went on waiting for that lift, the next touch would be taken for part of this
  // one.
  input().inject_touch(Phase::moved, 0, (face.minx + face.maxx) / 2, (face.miny + face.maxy) / 2);
  input().inject_touch(Phase::ended, 0, (face.minx + face.maxx) / 2, (face.miny + face.maxy) / 2);
  app().advance(accessory_menu::slide_time_ms + 50);
  ASSERT_EQ(menu().menu_group->menu_state, "open");
  touch_opener(1, "hair_comb_table");
  EXPECT_EQ(menu().menu_group->menu_state, "closed");
}

TEST_F(MakeupSideMenuTest, ChosenItemsGoOnHerAndIntoTheSelectionsAndStopItemsTakeThemOff) {
  game_config& config = game_config::instance();
  struct row {
    int set;
    const char* opener;
    int number;
    // Pointers to members, not to the groups themselves: the trip to the spa replaces the scene,
    // and the same row then has to reach the group of the new one.
    std::shared_ptr<platform::Group> makeup::*group;
    game_config::selection game_config::*selected;
    bool has_stop_item;
  };
  const row rows[] = {
      {1, "hair_comb_table", 2, &makeup::hair_group, &game_config::selected_hair_file_name, false},
      {1, "contacts_container_table", 3, &makeup::contacts_group,
       &game_config::selected_contacts_file_name, false},
      {7, "necklace_table", 2, &makeup::necklace_group, &game_config::selected_necklace_file_name,
       true},
      {7, "earing_box_table", 1, &makeup::earrings_group, &game_config::selected_earrings_file_name,
       true},
      {8, "crown_table", 3, &makeup::crown_group, &game_config::selected_crown_file_name, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.opener);
    touch_opener(r.set, r.opener);
    tap_listed(r.number);
    // The layout key is put together from the open series and the number: hair and 2 give
    // hair_makeup_2.
    const std::string key =
        menu().cur_accessory_name.value_or("") + "_makeup_" + std::to_string(r.number);
    // Exactly one image, so a choice replaces what she wore in that group, her default hair for
    // instance.
    EXPECT_EQ(worn(*((*scene).*r.group)), std::vector<std::string>{key});
    EXPECT_EQ(config.*r.selected, key);
  }
  // As they are on her, so the table builds her again.
  to_spa_and_back();
  for (const row& r : rows) {
    SCOPED_TRACE(r.opener);
    EXPECT_EQ(worn(*((*scene).*r.group)), std::vector<std::string>{*(config.*r.selected)});
  }
  // The stop item ends the list, below what the menu shows at first.
  for (const row& r : rows) {
    // Hair and contacts have no stop item; they can be exchanged but not taken off.
    if (!r.has_stop_item) continue;
    SCOPED_TRACE(r.opener);
    touch_opener(r.set, r.opener);
    scene->side_menu_tap(*listed(0));
    EXPECT_TRUE(((*scene).*r.group)->children().empty());
    EXPECT_FALSE(config.*r.selected);
  }
}

TEST_F(MakeupSideMenuTest, AColourChoosesTheNextStrokesAndPaintsNothing) {
  game_config& config = game_config::instance();
  touch_opener(3, "eyeshadow_box_table");
  tap_listed(3);
  touch_opener(3, "blush_table");
  tap_listed(2);
  EXPECT_EQ(scene->eyeshadow_group->current_file_name, "eye_shadow_makeup_3");
  EXPECT_EQ(scene->blush_group->current_file_name, "blush_makeup_2");
  // No layer is made by the choice and no selection is set. For colours both come with the first
  // stroke, so a colour merely looked at is not remembered as worn.
  EXPECT_TRUE(scene->eyeshadow_group->children().empty());
  EXPECT_TRUE(scene->blush_group->children().empty());
  EXPECT_FALSE(config.selected_eyeshadow_right_file_name);
  EXPECT_FALSE(config.selected_blush_left_file_name);
  // The brush then paints that colour.
  paint_over(*tool(3, "eyeshadow_brush_table"), centre_of("eye_shadow_makeup_3_right"));
  paint_over(*tool(3, "eyeshadow_brush_table"), centre_of("eye_shadow_makeup_3_right"));
  EXPECT_EQ(config.selected_eyeshadow_right_file_name, "eye_shadow_makeup_3_right");
}

TEST_F(MakeupSideMenuTest, ANewFacePaintDesignWipesThePaintForGood) {
  game_config& config = game_config::instance();
  const platform::Point cheek = centre_of("blush_makeup_1_right");
  show_set(6);
  paint_over(*tool(6, "face_paint_brush_table"), cheek, 20);
  ASSERT_TRUE(scene->face_paint_group->current_makeup);
  // Kept over a visit, as any painted layer.
  to_spa_and_back();
  ASSERT_TRUE(scene->face_paint_group->current_makeup);
  ASSERT_GT(painted_share(*scene->face_paint_group->current_makeup), 0);

  touch_opener(6, "face_paint_table");
  tap_listed(2);
  EXPECT_TRUE(scene->face_paint_group->children().empty());
  EXPECT_FALSE(scene->face_paint_group->current_makeup);
  EXPECT_TRUE(painted_image::instance().all_painted_images().empty());
  // Unlike a colour, a design becomes the selection as soon as it is tapped, before anything is
  // painted with it.
  EXPECT_EQ(config.selected_face_paint_file_name, "face_paint_makeup_2");
  EXPECT_EQ(scene->face_paint_group->current_file_name, "face_paint_makeup_2");
  // The wiped paint does not come back with the next visit.
  to_spa_and_back();
  // The selection is set but there is no picture to read, so no layer is built.
  EXPECT_FALSE(scene->face_paint_group->current_makeup);
  EXPECT_FALSE(platform::file_exists(pictures(), scene->saved_face_paint.file_name));
  // The brush paints the chosen design from the next stroke on.
  touch_opener(6, "face_paint_table");
  tap_listed(3);
  paint_over(*tool(6, "face_paint_brush_table"), cheek, 20);
  ASSERT_TRUE(scene->face_paint_group->current_makeup);
  EXPECT_EQ(scene->face_paint_group->current_makeup->image_name, "face_paint_makeup_3");
  EXPECT_GT(painted_share(*scene->face_paint_group->current_makeup), 0);
}

TEST_F(MakeupSideMenuTest, GemsStickOnTheHeadFourteenAtMostAndGoOneByOne) {
  // One tap more than the limit: the fifteenth gem must not be added.
  fill_gems(15);
  const auto& gems = scene->gems_group->children();
  ASSERT_EQ(gems.size(), static_cast<std::size_t>(makeup::max_gems));
  const platform::Bounds head = scene->head->content_bounds();
  for (const auto& gem : gems) {
    const platform::Point at = gem->local_to_content({0, 0});
    // A gem sits with its origin on whole units within the head. For a head from 10.4 to 99.6 the
    // allowed range is 11 to 99.
    EXPECT_TRUE(at.x >= std::ceil(head.minx) && at.x <= std::floor(head.maxx) &&
                at.y >= std::ceil(head.miny) && at.y <= std::floor(head.maxy))
        << at.x << ", " << at.y;
  }
  // Copies of the pointers, so that both gems can be asked about after they have left the group.
  // gems itself refers to the live list and shrinks with every removal.
  const std::shared_ptr<platform::DisplayObject> last = gems.back(), first = gems.front();
  scene->side_menu_tap(*listed(0));
  EXPECT_EQ(gems.size(), static_cast<std::size_t>(makeup::max_gems - 1));
  EXPECT_TRUE(last->is_removed());
  EXPECT_FALSE(first->is_removed());
  // Starts at 1 because one gem has already been taken off.
  for (int i = 1; i < makeup::max_gems; ++i) scene->side_menu_tap(*listed(0));
  EXPECT_TRUE(gems.empty());
  EXPECT_TRUE(first->is_removed());
  scene->side_menu_tap(*listed(0));  // none left: nothing happens
  EXPECT_TRUE(gems.empty());
  // Nothing of them is kept.
  fill_gems(3);
  to_spa_and_back();
  EXPECT_TRUE(scene->gems_group->children().empty());
}

TEST_F(MakeupSideMenuTest, AGemSlidesOnTheHeadAndStopsAtItsEdge) {
  fill_gems(1);
  const std::shared_ptr<platform::DisplayObject> gem = scene->gems_group->children().front();
  const platform::Bounds head = scene->head->content_bounds();
  // Puts the gem in the middle of the head, so that the first short drag meets no edge.
  gem->x = (head.minx + head.maxx) / 2;
  gem->y = (head.miny + head.maxy) / 2;
  // Drags in 40 small parts, since a gem is stopped by where it is on the way and not just by
  // where the finger ends: 400 units make moves of 10 each. Returns the gem's place once its pulse
  // is over.
  const auto drag = [&](double dx, double dy) {
    const platform::Point from = gem->local_to_content({0, 0});
    input().inject_touch(Phase::began, 0, from.x, from.y);
    // The first move takes the gem where the finger is; the rest carry it along.
    for (int i = 0; i <= 40; ++i)
      input().inject_touch(Phase::moved, 0, from.x + dx * i / 40, from.y + dy * i / 40);
    input().inject_touch(Phase::ended, 0, from.x + dx, from.y + dy);
    app().advance(2 * makeup::gem_pulse_ms + 50);
    return gem->local_to_content({0, 0});
  };
  const platform::Point slid = drag(30, 20);
  EXPECT_NEAR(slid.x, (head.minx + head.maxx) / 2 + 30, 0.01);
  EXPECT_NEAR(slid.y, (head.miny + head.maxy) / 2 + 20, 0.01);
  // Far past the right edge it stops where it still touches the head.
  const platform::Point stopped = drag(400, 0);
  EXPECT_TRUE(helper_library::has_collided(gem.get(), scene->head.get()));
  // It has to come up to the edge, within its own width, and not stop somewhere on the way.
  EXPECT_GT(stopped.x, head.maxx - gem->width());
  EXPECT_LE(gem->content_bounds().minx, head.maxx);
  // Off the head it cannot be moved at all.
  gem->x = head.maxx + 200;
  const platform::Point off = gem->local_to_content({0, 0});
  // This drag would lead back over the head, and still the gem stays: being on the head is
  // required before a move, not after it.
  const platform::Point after = drag(-300, 0);
  EXPECT_EQ(after.x, off.x);
}

// The side menu open on each series, and each model in another look of hair, contacts,
// jewellery, crown and gems, on a phone and a tablet: screenshots kept beside the tests, in
// makeup_side_menu/SCREEN/, to look at.
class MakeupSideMenuRunTest
    : public MakeupSideMenuTest,
      public ::testing::WithParamInterface<std::tuple<const char*, const char*>> {
 protected:
  void SetUp() override {
    const auto [screen, model] = GetParam();
    // The assertion returns from SetUp when the launch fails, before a folder is prepared for
    // screenshots that will not come.
    ASSERT_NO_FATAL_FAILURE(start(screen, model));
    folder = run_folder("makeup_side_menu", screen);
  }
  void screenshot(const std::string& name) {
    // One step, so that the latest changes are on the screen that is saved.
    app().step();
    EXPECT_TRUE(app().save_screenshot(folder / name)) << name;
  }
  std::filesystem::path folder;
};

TEST_P(MakeupSideMenuRunTest, EachSeriesOpenAndHerLook) {
  const std::string model = std::get<1>(GetParam());
  struct opener {
    int set;
    const char* key;
    const char* series;
  };
  static const opener openers[] = {{1, "hair_comb_table", "hair"},
                                   {1, "contacts_container_table", "contacts"},
                                   {3, "eyeshadow_box_table", "eye_shadow"},
                                   {3, "blush_table", "blush"},
                                   {6, "face_paint_table", "face_paint"},
                                   {7, "necklace_table", "necklace"},
                                   {7, "earing_box_table", "earrings"},
                                   {8, "gem_box_table", "gem"},
                                   {8, "crown_table", "crown"}};
  // The menu screenshots are named by series alone, so running this for the other models would
  // overwrite the same files.
  if (model == "jessie")
    for (const opener& o : openers) {
      touch_opener(o.set, o.key);
      ASSERT_EQ(menu().cur_accessory_name, o.series);
      ASSERT_EQ(menu().menu_group->menu_state, "open");
      screenshot(std::string("menu_") + o.series + ".png");
    }
  // hair, contacts, necklace, earrings, crown: each model another look than her own
  const std::map<std::string, std::array<int, 5>> looks = {
      {"jessie", {20, 9, 2, 1, 4}}, {"ashley", {15, 6, 4, 6, 3}}, {"nicki", {22, 11, 1, 2, 2}}};
  const std::array<int, 5>& look = looks.at(model);
  for (std::size_t i = 0; i < look.size(); ++i) {
    // Picks the openers for hair, contacts, necklace, earrings and crown out of the table above.
    // For the third number of a look, i is 2, which gives index 5, the necklace. Adding or moving
    // a row of the table shifts these indexes.
    const opener& o = openers[std::array<std::size_t, 5>{0, 1, 5, 6, 8}[i]];
    touch_opener(o.set, o.key);
    scene->side_menu_tap(*listed(look[i]));
  }
  touch_opener(8, "gem_box_table");
  for (int n : {1, 3, 6}) scene->side_menu_tap(*listed(n));
  // The menu is closed and its slide waited out, so that it does not cover her in the picture.
  menu().hide_menu();
  app().advance(accessory_menu::slide_time_ms + 50);
  const game_config& config = game_config::instance();
  EXPECT_EQ(config.selected_hair_file_name, "hair_makeup_" + std::to_string(look[0]));
  EXPECT_EQ(config.selected_crown_file_name, "crown_makeup_" + std::to_string(look[4]));
  screenshot("look_" + model + ".png");
}

// Two screens with three models each make six runs.
INSTANTIATE_TEST_SUITE_P(Screens, MakeupSideMenuRunTest,
                         ::testing::Combine(::testing::Values("phone", "tablet"),
                                            ::testing::Values("jessie", "ashley", "nicki")));

}  // namespace
}  // namespace game
