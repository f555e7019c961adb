/*
 * Tests turning layout documents into images and positions on the stage. A scene name and a key
 * pick a member of a preloaded document; render makes the image from its file, adds a mask where
 * the mask table has one, and the positioned calls also place it from the member's percentages.
 * RenderTest starts an app on a copy of the layout fixture and preloads the scene and dialog
 * documents, and start does so again for another device profile. Later tests cover the walks over
 * display groups and the reading of web colours, which needs no app.
 */
#include "game/lib/render.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "game/lib/helper_library.h"
#include "game/lib/render_setup.h"
#include "platform/app.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using platform::Folder;

const fs::path layout_data = fs::path(SALON_TEST_DATA) / "layout";

// The layout fixture as the resource folder, on an app with the content area the game asks for.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override { start("phone"); }

  void start(const char* profile_name) {
    fixture.restart([&](testing::test_app_options& options) { options.profile = profile_name; });
    helper_library::instance().preload_json("scene");
    helper_library::instance().preload_shared_json("dialog");
  }

  // Writable because tests remove and rename files in the resource folder.
  testing::test_app fixture{{.data = "layout", .writable_data = true}};
  platform::testing::ScratchFolder &resources = fixture.resources, &support = fixture.support,
                                   &temporary = fixture.temporary;
  // Refers to the optional and not to the App inside it, so it still reaches the current app after
  // start has replaced it.
  std::optional<platform::App>& app = fixture.app;
};

// Percentages are of a canvas of 450 by 712 units, so 50, 50 is 225, 356, and canvas mode keeps
// that on each profile. Otherwise half the width by which the canvas exceeds the content area is
// taken off: 225 - (450 - 400) / 2 = 200 on the phone and 225 - (450 - 356) / 2 = 178 at 2:1.
TEST_F(RenderTest, ScreenPositionsCentreTheCanvasOnTheContentArea) {
  struct Case {
    const char* profile;
    bool canvas_mode;
    double x, y;  // of the percentages 50, 50
  } cases[] = {
      {"phone", false, 200, 355.75},
      {"tablet", false, 225, 299.75},
      // The tall screen centres on its safe area: 712.121 units against 700.
      {"tall_phone", false, 181.911088400613, 362.060637029467},
      {"phone_2_1", false, 178, 355.75},
      {"phone", true, 225, 356},
      {"tablet", true, 225, 356},
      {"tall_phone", true, 225, 356},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + (c.canvas_mode ? " canvas" : " screen"));
    start(c.profile);
    auto image = render::instance().new_positioned_image("scene", "face", c.canvas_mode);
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->x, c.x, 1e-6);
    EXPECT_NEAR(image->y, c.y, 1e-6);
    // The member's screen position is carried whatever mode placed it.
    EXPECT_NEAR(image->center_x, render::instance().get_center_x(50), 1e-9);
  }
}

TEST_F(RenderTest, ScreenRegionsOfTheTallPhone) {
  start("tall_phone");
  const render& r = render::instance();
  // 3.0922 device pixels per unit: insets of 132 and 102 pixels, a screen of 787.8 units
  // reaching 37.9 above the content area.
  EXPECT_NEAR(r.top_inset, 42.6884, 1e-4);
  EXPECT_NEAR(r.bottom_inset, 32.9865, 1e-4);
  EXPECT_NEAR(r.bounds_full.miny, -37.8981, 1e-4);
  EXPECT_NEAR(r.bounds_full.maxy, 787.7963, 1e-4);
  // The main region starts below the top inset, at -37.8981 + 42.6884 = 4.7903. Its height is the
  // screen's 787.7963 less both insets, 712.1213, so the bottom region begins at 716.9116.
  EXPECT_NEAR(r.bounds_main.miny, 4.7903, 1e-4);
  EXPECT_NEAR(r.bounds_main.height, 712.1213, 1e-4);
  EXPECT_NEAR(r.bounds_top.maxy, 4.7903, 1e-4);
  EXPECT_NEAR(r.bounds_bottom.miny, 716.9116, 1e-4);
  EXPECT_NEAR(r.bounds_bottom.maxy, 749.8981, 1e-4);
  EXPECT_NEAR(r.bounds_main.width, 363.8222, 1e-4);
}

// With no insets the main region is the whole screen, and the top and bottom regions still exist
// with a height of 0.
TEST_F(RenderTest, FullBoundsOfAnUninsetScreenIsTheScreen) {
  const render& r = render::instance();
  EXPECT_EQ(r.bounds_full.miny, 0);
  EXPECT_EQ(r.bounds_full.height, app->metrics().screen_height);
  EXPECT_EQ(r.bounds_main.height, r.bounds_full.height);
  EXPECT_EQ(r.bounds_top.height, 0);
  EXPECT_EQ(r.bounds_bottom.height, 0);
}

TEST_F(RenderTest, LayoutKeyFindsJpgBeforePngAndTakesFullNames) {
  // A bare key tries the .jpg member and then the .png one, so sky gives sky.jpg although sky.png
  // is there too; a key with its extension names one member exactly.
  struct Case {
    const char* key;
    const char* member;  // nullptr: no image
  } cases[] = {
      {"sky", "sky.jpg"},       {"sky.png", "sky.png"}, {"face", "face.png"},
      {"face.png", "face.png"}, {"cloud", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto image = render::instance().new_image("scene", c.key);
    ASSERT_EQ(image != nullptr, c.member != nullptr);
    if (!image) continue;
    EXPECT_EQ(image->file_name, c.member);
    EXPECT_EQ(image->json_image_key, c.member);
    EXPECT_EQ(image->image_path, std::string("images/scene/") + c.member);
    EXPECT_EQ(image->resolved_path(), resources / image->image_path);
  }
  EXPECT_FALSE(render::instance().new_image("unloaded", "sky"));
}

// new_image fills in the centre but does not move the image; the positioned calls do that.
TEST_F(RenderTest, ImageTakesItsSizeAndCentreFromTheMemberButStaysPut) {
  auto image = render::instance().new_image("scene", "face");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width(), 40);
  EXPECT_EQ(image->height(), 20);
  EXPECT_EQ(image->center_x_perc, 50);
  EXPECT_EQ(image->center_x, 200);
  EXPECT_EQ(image->center_y, 355.75);
  EXPECT_EQ(image->x, 0);
  EXPECT_EQ(image->y, 0);
}

TEST_F(RenderTest, MissingImageFileGivesNoImage) {
  // The member is still in the loaded document, so this shows that a missing file alone is enough
  // to give no image.
  fs::remove(resources / "images/scene/face.png");
  EXPECT_FALSE(render::instance().new_image("scene", "face"));
  EXPECT_FALSE(render::instance().new_positioned_image("scene", "face"));
}

TEST_F(RenderTest, SharedImagesComeFromTheResourcesEvenInsideAHost) {
  // A game inside a host reads its own documents and images from its downloaded folder.
  fs::create_directories(support / "g1");
  fs::copy(layout_data / "json", support / "g1/json", fs::copy_options::recursive);
  fs::copy(layout_data / "images", support / "g1/images", fs::copy_options::recursive);
  // With the resource images gone, an image looked up in the wrong folder could not be found.
  fs::remove_all(resources / "images");
  start("phone");
  helper_library& helper = helper_library::instance();
  helper.set_container_build(true);
  helper.set_game_app();
  helper.current_container_game_key = "g1";
  // Loaded again now that the game key is set, so the table comes from the g1 folder; start had
  // loaded it before the host mode was switched on.
  ASSERT_TRUE(helper.preload_json("scene"));

  auto own = render::instance().new_image("scene", "face");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->image_path, "g1/images/scene/face.png");
  EXPECT_EQ(own->resolved_path(), support / "g1/images/scene/face.png");

  auto shared = render::instance().new_image("dialog", "frame");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->image_path, "shared/images/dialog/frame.png");
  EXPECT_EQ(shared->resolved_path(), resources / "shared/images/dialog/frame.png");
}

TEST_F(RenderTest, MaskComesFromTheTableUnderTheVariantName) {
  render& r = render::instance();
  // Preconditions of the numbers below: the phone uses the doubled variant, so a mask picture is
  // shown at 1 / 2 = 0.5 of its size.
  ASSERT_EQ(r.image_suffix, "@2x");
  ASSERT_EQ(r.image_divisor, 2);

  auto masked = r.new_image("scene", "hair_makeup_6");
  ASSERT_TRUE(masked);
  EXPECT_TRUE(masked->is_masked);
  EXPECT_EQ(masked->mask_file_name, "hair_mask.jpg");
  EXPECT_EQ(masked->mask_file_path, (resources / "images/scene_mask/hair_mask.png").string());
  ASSERT_TRUE(masked->mask());
  EXPECT_EQ(masked->mask_scale_x, 0.5);
  EXPECT_EQ(masked->mask_scale_y, 0.5);

  // The table names face.png only under its base name, which is not the variant in use.
  auto unmasked = r.new_image("scene", "face");
  ASSERT_TRUE(unmasked);
  EXPECT_FALSE(unmasked->is_masked);
  EXPECT_FALSE(unmasked->mask());
}

TEST_F(RenderTest, WithoutVariantsTheMaskTableIsReadUnderTheBaseName) {
  platform::DeviceProfile small = *platform::find_device_profile("phone");
  // At 400 by 712 pixels one unit is one pixel, so no variant is chosen. The two images swap roles
  // against the test above: face is masked and hair_makeup_6 is not.
  small.pixel_width = 400;
  small.pixel_height = 712;
  fixture.restart([&](testing::test_app_options& options) {
    options.profile.clear();
    options.app = {.device = small};
  });
  helper_library::instance().preload_json("scene");
  render& r = render::instance();
  ASSERT_EQ(r.image_suffix, "");
  auto face = r.new_image("scene", "face");
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->is_masked);
  EXPECT_EQ(face->mask_scale_x, 1);
  EXPECT_FALSE(r.new_image("scene", "hair_makeup_6")->is_masked);
}

TEST_F(RenderTest, MissingMaskTableIsLookedForOnceUntilForgotten) {
  render& r = render::instance();
  helper_library& helper = helper_library::instance();
  fs::rename(resources / "json/scene_mask.json", resources / "kept.json");
  EXPECT_FALSE(r.new_image("scene", "hair_makeup_6")->is_masked);
  EXPECT_TRUE(r.missing_tables.contains("scene_mask"));

  fs::rename(resources / "kept.json", resources / "json/scene_mask.json");
  // The file is back, but the name noted in missing_tables still stops the lookup; clearing that
  // set is what allows another try.
  EXPECT_FALSE(r.new_image("scene", "hair_makeup_6")->is_masked);
  EXPECT_FALSE(helper.get_scene_table("scene_mask"));

  r.missing_tables.clear();
  EXPECT_TRUE(r.new_image("scene", "hair_makeup_6")->is_masked);
}

TEST_F(RenderTest, MaskHelpers) {
  render& r = render::instance();
  // The suffix goes in before the extension, and a name without one gets .png.
  EXPECT_EQ(r.get_mask_file_name("brush_round.png"), "brush_round@2x.png");
  EXPECT_EQ(r.get_mask_file_name("brush_round"), "brush_round@2x.png");
  helper_library::instance().preload_json("scene_mask");
  // Unlike new_image, this looks up the name as passed, without the variant suffix, so the
  // base-name entry is found while @2x is in use.
  const nlohmann::json* info = r.get_mask_info("scene_mask", "face.jpg");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["mask_filename"], "hair_mask.png");
  EXPECT_FALSE(r.get_mask_info("scene_mask", "sky.png"));
  EXPECT_TRUE(r.new_mask("scene_mask", "hair_mask.png"));
  EXPECT_FALSE(r.new_mask("scene_mask", "nothing.png"));
}

TEST_F(RenderTest, ImageInfoCarriesTheMemberAndItsPositions) {
  render& r = render::instance();
  const std::optional<nlohmann::json> info = r.get_image_info("scene", "face");
  ASSERT_TRUE(info);
  EXPECT_EQ((*info)["tint"], "rosy");
  EXPECT_EQ((*info)["img_width_px"], 40);
  EXPECT_EQ((*info)["image_path"], "images/scene/face.png");
  EXPECT_EQ((*info)["center_x"], 200);
  EXPECT_EQ((*info)["center_y"], 355.75);
  // The nopad pair is the canvas position, 50% of 450 and of 712, beside the screen position of
  // 200, 355.75.
  EXPECT_EQ((*info)["center_x_nopad"], 225);
  EXPECT_EQ((*info)["center_y_nopad"], 356);
  // The path is written into the document itself; the positions are not.
  const nlohmann::json& member = (*helper_library::instance().get_scene_table("scene"))["face.png"];
  EXPECT_EQ(member["image_path"], "images/scene/face.png");
  EXPECT_FALSE(member.contains("center_x"));

  EXPECT_EQ((*r.get_image_info("dialog", "frame"))["image_path"], "shared/images/dialog/frame.png");
  // Without "is_shared" in the member the path names the game folder.
  EXPECT_EQ((*r.get_image_info("dialog", "close"))["image_path"], "images/dialog/close.png");
  EXPECT_FALSE(r.get_image_info("scene", "cloud"));
  EXPECT_FALSE(r.get_image_info("unloaded", "face"));
}

TEST_F(RenderTest, PlacingByAnotherDocumentsMember) {
  render& r = render::instance();
  // dialog_button.png of "scene" sits at 10%, 90%.
  auto frame = r.new_positioned_image_other_key("dialog", "frame", "scene", "dialog_button");
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->file_name, "frame.png");
  // On the phone the screen position takes 25 and 0.25 off the canvas position, giving 20 and
  // 640.55; the canvas mode used for the label below leaves 45 and 640.8.
  EXPECT_EQ(frame->x, 10 * 4.5 - 25);
  EXPECT_DOUBLE_EQ(frame->y, 90 * 7.12 - 0.25);

  auto label = std::make_shared<platform::Rect>(5, 5);
  label->x = 7;
  EXPECT_EQ(r.new_positioned_object_other_key(label, "scene", "dialog_button", true), label);
  EXPECT_EQ(label->x, 45);
  EXPECT_DOUBLE_EQ(label->y, 640.8);
  // A member that is missing leaves the object where it is.
  r.new_positioned_object_other_key(label, "scene", "cloud");
  EXPECT_EQ(label->x, 45);
}

TEST_F(RenderTest, GroupsMoveToTheMemberAndHoldTheImageAtTheirOrigin) {
  render& r = render::instance();
  platform::Group group;
  auto image = r.position_group_and_insert_image(group, "scene", "hair_makeup_6");
  ASSERT_TRUE(image);
  // The group takes the position, 65 and 213.35, and the image stays at 0, 0 inside it; placing
  // both would count the offset twice.
  EXPECT_EQ(group.x, 20 * 4.5 - 25);
  EXPECT_DOUBLE_EQ(group.y, 30 * 7.12 - 0.25);
  ASSERT_EQ(group.num_children(), 1u);
  EXPECT_EQ(group.children()[0], image);
  EXPECT_EQ(image->x, 0);
  EXPECT_EQ(image->y, 0);

  platform::Group other;
  other.x = 3;
  // With no member the group is neither moved nor filled.
  EXPECT_FALSE(r.position_group_and_insert_image(other, "scene", "cloud"));
  EXPECT_EQ(other.x, 3);
  EXPECT_EQ(other.num_children(), 0u);
}

// Something that is not an image but carries a file name, as scenes make.
class named_group final : public platform::Group, public named_object {};

TEST_F(RenderTest, FindObjectGivesTheLaterOfTwoAmongDirectChildren) {
  render& r = render::instance();
  platform::Group group;
  auto first = r.new_image("scene", "face");
  auto second = r.new_image("scene", "face");
  auto nested = std::make_shared<named_group>();
  nested->file_name = "tool.png";
  auto deep = r.new_image("scene", "sky");
  nested->insert(deep);
  group.insert(first);
  group.insert(second);
  group.insert(nested);
  group.insert(std::make_shared<platform::Rect>(1, 1));

  EXPECT_EQ(render::find_object(group, "face.png"), second);
  EXPECT_EQ(render::find_object(group, "tool.png"), nested);
  // sky.jpg sits inside the nested group, and the search does not go below direct children.
  EXPECT_FALSE(render::find_object(group, "sky.jpg"));
  EXPECT_FALSE(render::find_object(group, ""));
}

TEST_F(RenderTest, ChildObjectsListEachOnceParentFirst) {
  auto outer = std::make_shared<platform::Group>();
  auto inner = std::make_shared<platform::Group>();
  auto a = std::make_shared<platform::Rect>(1, 1);
  auto b = std::make_shared<platform::Rect>(1, 1);
  auto c = std::make_shared<platform::Rect>(1, 1);
  inner->insert(b);
  outer->insert(a);
  outer->insert(inner);
  outer->insert(c);
  // inner comes before its child b, and b before inner's sibling c; outer itself is not listed.
  EXPECT_EQ(render::get_child_objects(*outer),
            (std::vector<std::shared_ptr<platform::DisplayObject>>{a, inner, b, c}));

  app->stage().insert(outer);
  const auto all = render::get_all_stage_objects();
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0], outer);
  EXPECT_EQ(all[4], c);
}

TEST_F(RenderTest, ClearDisplayGroupRemovesEveryChild) {
  platform::Group group;
  std::vector<std::shared_ptr<platform::Rect>> children;
  for (int i = 0; i < 3; ++i) {
    // Kept here so that is_removed can still be asked after the group has let go of them.
    children.push_back(std::make_shared<platform::Rect>(1, 1));
    group.insert(children.back());
  }
  render::clear_display_group(group);
  EXPECT_EQ(group.num_children(), 0u);
  for (const auto& child : children) EXPECT_TRUE(child->is_removed());
}

// Each pair of digits is divided by 255: 94 is 148, about 0.58, and cc is 204, exactly 0.8. Text
// with fewer than six digits or with a character that is not hexadecimal gives opaque white.
TEST(WebColor, PairsOfHexDigitsOverTwoHundredFiftyFive) {
  struct Case {
    const char* text;
    float r, g, b, a;
  } cases[] = {
      {"94bcffcc", 0x94 / 255.f, 0xbc / 255.f, 1, 0.8f},
      {"94bcff", 0x94 / 255.f, 0xbc / 255.f, 1, 1},
      {"55AAFFCE", 0x55 / 255.f, 0xaa / 255.f, 1, 0xce / 255.f},
      // Alpha only with exactly eight digits.
      {"0000007f0", 0, 0, 0, 1},
      {"", 1, 1, 1, 1},
      {"12345", 1, 1, 1, 1},
      {"zz0000", 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const platform::Color color = render::from_web_color(c.text);
    EXPECT_FLOAT_EQ(color.r, c.r);
    EXPECT_FLOAT_EQ(color.g, c.g);
    EXPECT_FLOAT_EQ(color.b, c.b);
    EXPECT_FLOAT_EQ(color.a, c.a);
  }
}

}  // namespace
}  // namespace game
