#include "game/scenes/dressup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/ads_scene.h"
#include "game/lib/helper_library.h"
#include "game/lib/top_menu.h"
#include "game/objects/accessory_menu.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/plugins.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "plugins/stand_ins.h"
#include "tests/game/station_test_support.h"
#include "tests/platform/render_test_support.h"

namespace game {
namespace {

// Where the show arrives, with what the break handed over.
class show_probe final : public platform::Scene {
 public:
  explicit show_probe(std::shared_ptr<nlohmann::json> arrived) : arrived_(std::move(arrived)) {}
  void show(platform::ScenePhase phase, const nlohmann::json& params) override {
    if (phase == platform::ScenePhase::did) *arrived_ = params;
  }

 private:
  std::shared_ptr<nlohmann::json> arrived_;
};

// The whole game on the built content, headless, with a model chosen on home and the wardrobe
// entered straight from there.
class DressupTest : public testing::station_test<dressup> {
 protected:
  void SetUp() override { start(); }

  void start(const char* profile = "phone", const char* model = "jessie",
             const std::function<void()>& before_start = {}) {
    ASSERT_NO_FATAL_FAILURE(launch(
        profile, "wait 400\ntap-on button_" + std::string(model) + "\nwait 600\n", before_start));
    enter();
  }
  void enter() {
    ASSERT_TRUE(scenes().go_to(dressup::scene_name));
    app().advance(400);
    scene = dressup::live();
    ASSERT_TRUE(scene);
  }
  // Leaves for that scene, which removes the wardrobe, and comes back to a new one.
  void leave_and_return(const std::string& via) {
    ASSERT_TRUE(scenes().go_to(via));
    app().advance(600);
    scene.reset();
    enter();
  }

  game_config& session() { return game_config::instance(); }
  accessory_menu& menu() { return accessory_menu::instance(); }

  static std::size_t index_of(const std::string& series) {
    return static_cast<std::size_t>(dressup::find_category(series) - dressup::categories.data());
  }
  platform::Point centre(const platform::DisplayObject& object) const {
    const platform::Bounds b = object.content_bounds();
    return {(b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2};
  }
  void touch_icon(const std::string& series) {
    const platform::Point at = centre(*scene->icons[index_of(series)].image);
    input().inject_touch(Phase::began, 0, at.x, at.y);
    input().inject_touch(Phase::ended, 0, at.x, at.y);
    app().advance(accessory_menu::slide_time_ms + 50);
  }
  // The listed item of that number (0: the stop item), or nullptr.
  std::shared_ptr<accessory_item> listed(int number) {
    for (const auto& child : menu().frame_group->items()->children()) {
      auto item = std::dynamic_pointer_cast<accessory_item>(child);
      if (item && item->accessory_number == number) return item;
    }
    return nullptr;
  }
  // Taps an item as the list hands its taps on, wherever it has scrolled to.
  void pick(int number) {
    auto item = listed(number);
    ASSERT_TRUE(item) << "no item " << number;
    item->on_tap(platform::TapEvent{.target = item.get()});
    app().advance(100);
  }
  void choose(const std::string& series, int number) {
    if (menu().cur_accessory_name != series || menu().menu_group->menu_state != "open")
      touch_icon(series);
    pick(number);
  }
  platform::Group& layer(const std::string& series) {
    return *(scene.get()->*dressup::find_category(series)->group);
  }
  // The one item of a layer, or nullptr.
  std::shared_ptr<platform::DisplayObject> worn(platform::Group& group) {
    EXPECT_LE(group.num_children(), 1u);
    return group.num_children() ? group.children().front() : nullptr;
  }
  std::string worn_key(platform::Group& group) {
    auto item = worn(group);
    return item ? layout_key_of(*item) : "";
  }
};

TEST_F(DressupTest, BuildsTheModelInHerLayersUnderTheBarAndTheMenus) {
  const std::vector<std::shared_ptr<platform::Group>> order = {
      scene->wand_group, scene->tights_group,   scene->pants_group,    scene->shoes_group,
      scene->tops_group, scene->gloves_group,   scene->necklace_group, scene->cape_group,
      scene->hair_group, scene->earrings_group, scene->crown_group,    scene->creature_group};
  const auto& layers = scene->model_group->children();
  ASSERT_EQ(layers.size(), 14u);
  EXPECT_EQ(layers[0], scene->wand_group);
  EXPECT_EQ(layout_key_of(*layers[1]), "body_jessie");
  EXPECT_EQ(layers[2], scene->head_group);
  for (std::size_t i = 1; i < order.size(); ++i) EXPECT_EQ(layers[i + 2], order[i]) << i;

  // The defaults of a chosen model: her top, pants and board, nothing else.
  EXPECT_EQ(worn_key(*scene->tops_group), "top_makeup_5");
  EXPECT_EQ(worn_key(*scene->pants_group), "pants_makeup_9");
  EXPECT_EQ(worn_key(*scene->wand_group), "wand_makeup_10");
  for (const char* series : {"shoes", "tights", "creature", "crown", "cape", "gloves"})
    EXPECT_EQ(layer(series).num_children(), 0u) << series;

  // Nine icons in one row along the bottom, each one tops icon apart.
  const double step = scene->icons[0].image->width() + dressup::icon_gap;
  for (std::size_t k = 0; k < scene->icons.size(); ++k) {
    ASSERT_TRUE(scene->icons[k].image) << k;
    EXPECT_DOUBLE_EQ(scene->icons[k].image->x, static_cast<double>(k) * step);
  }
  EXPECT_LE(scene->menu_bar->content_bounds().maxy, app().metrics().content_height);
  EXPECT_LE(scene->menu_bar->content_bounds().maxx, app().metrics().content_width);
  // The sparkles lie under the top menu, above everything else.
  const auto& top = scene->view->children();
  EXPECT_EQ(top[top.size() - 2], scene->apply_item);
  EXPECT_EQ(top.back(), top_menu::instance().top_menu_group.lock());
  EXPECT_EQ(scene->apply_item->alpha, 0);
  EXPECT_FALSE(scene->apply_item->is_emitting());
}

TEST_F(DressupTest, ChoosingTwiceReplacesAndOnlyTheRemovableHaveAStopItem) {
  struct Case {
    const char* series;
    bool removable;
  } cases[] = {{"top", false},  {"pants", false},   {"shoes", true}, {"tights", true},
               {"wand", false}, {"creature", true}, {"cape", true},  {"gloves", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.series);
    const dressup::category& kind = dressup::categories[index_of(c.series)];
    choose(c.series, 1);
    EXPECT_EQ(worn_key(layer(c.series)), std::string(c.series) + "_makeup_1");
    choose(c.series, 2);
    const std::string second = std::string(c.series) + "_makeup_2";
    EXPECT_EQ(worn_key(layer(c.series)), second);
    EXPECT_EQ(session().*kind.selection, second);
    // The sparkles burst where the item sits, except for gloves.
    const std::optional<nlohmann::json> at = render::instance().get_image_info("dressup", second);
    if (kind.sparkles) {
      EXPECT_EQ(scene->apply_item->x, (*at)["center_x"].get<double>());
      EXPECT_GT(scene->apply_item->alpha, 0.5);
      EXPECT_TRUE(scene->apply_item->is_emitting());
    }
    EXPECT_EQ(static_cast<bool>(listed(0)), c.removable);
    if (!c.removable) continue;
    pick(0);
    EXPECT_EQ(layer(c.series).num_children(), 0u);
    EXPECT_FALSE(session().*kind.selection);
  }
  app().advance(dressup::sparkle_fade_ms);
  EXPECT_EQ(scene->apply_item->alpha, 0);
}

TEST_F(DressupTest, ATopBringsPantsAndPantsATop) {
  struct Case {
    const char* chosen;
    const char* emptied;
    const char* partner;
  } cases[] = {{"top", "pants", "pants_makeup_1"}, {"pants", "top", "top_makeup_1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    (session().*dressup::find_category(c.emptied)->selection).reset();
    leave_and_return("scenes.home");
    EXPECT_EQ(layer(c.emptied).num_children(), 0u);
    choose(c.chosen, 3);
    EXPECT_EQ(worn_key(layer(c.emptied)), c.partner);
    EXPECT_EQ(session().*dressup::find_category(c.emptied)->selection, c.partner);
    // With both on, a new choice leaves the other one alone.
    choose(c.chosen, 4);
    EXPECT_EQ(worn_key(layer(c.emptied)), c.partner);
  }
}

TEST_F(DressupTest, ATouchActsOnceAndAFingerSlidingOntoAnIconActsToo) {
  const platform::Point shoes = centre(*scene->icons[index_of("shoes")].image);
  const platform::Point tights = centre(*scene->icons[index_of("tights")].image);
  // Pressed, moved about on the icon and let go: it opens once.
  input().inject_touch(Phase::began, 0, shoes.x, shoes.y);
  input().inject_touch(Phase::moved, 0, shoes.x + 3, shoes.y);
  input().inject_touch(Phase::moved, 0, shoes.x - 3, shoes.y);
  input().inject_touch(Phase::ended, 0, shoes.x, shoes.y);
  app().advance(400);
  EXPECT_EQ(menu().menu_group->menu_state, "open");
  EXPECT_EQ(menu().cur_accessory_name, "shoes");

  // From the shoes on to the tights in one touch: the list swaps to tights.
  input().inject_touch(Phase::began, 0, shoes.x, shoes.y - 80);
  input().inject_touch(Phase::moved, 0, tights.x, tights.y);
  input().inject_touch(Phase::ended, 0, tights.x, tights.y);
  app().advance(400);
  EXPECT_EQ(menu().cur_accessory_name, "tights");
  EXPECT_TRUE(listed(1));
  EXPECT_EQ(listed(1)->accessory_name, "tights");

  // A touch that left the shoes' icon for another one still lets the next touch on it act.
  input().inject_touch(Phase::began, 0, shoes.x, shoes.y);
  input().inject_touch(Phase::moved, 0, tights.x, tights.y);
  input().inject_touch(Phase::ended, 0, tights.x, tights.y);
  app().advance(400);
  touch_icon("shoes");
  EXPECT_EQ(menu().cur_accessory_name, "shoes");
  EXPECT_EQ(menu().menu_group->menu_state, "open");
  // The same icon again closes the menu.
  touch_icon("shoes");
  EXPECT_EQ(menu().menu_group->menu_state, "closed");
  // Every touch event on the tights counts.
  EXPECT_EQ(salon->count("dressup/tights_touched"), 4u);
}

TEST_F(DressupTest, PreviousAndBackKeepsEveryChoiceReloadBringsTheDefaults) {
  choose("top", 2);
  choose("pants", 3);
  choose("shoes", 4);
  choose("wand", 1);
  choose("creature", 2);
  choose("cape", 1);
  choose("gloves", 3);
  choose("tights", 2);
  const std::vector<std::string> look = {"top_makeup_2",    "pants_makeup_3",    "shoes_makeup_4",
                                         "wand_makeup_1",   "creature_makeup_2", "cape_makeup_1",
                                         "gloves_makeup_3", "tights_makeup_2"};
  const auto worn_now = [&] {
    std::vector<std::string> keys;
    for (const char* series :
         {"top", "pants", "shoes", "wand", "creature", "cape", "gloves", "tights"})
      keys.push_back(worn_key(layer(series)));
    return keys;
  };
  const std::weak_ptr<dressup> before = scene;
  dressup::go_makeup();
  app().advance(game_config::scene_fade_time + 50);
  EXPECT_EQ(scenes().current_scene_name(), "scenes.makeup");
  // As the makeup table does when it is built: the wardrobe is built anew on the way back.
  session().clean_up_scenes();
  scene.reset();
  enter();
  EXPECT_TRUE(before.expired());
  EXPECT_EQ(worn_now(), look);

  top_menu::instance().reload_tap();
  app().advance(5000);
  scene = dressup::live();
  ASSERT_TRUE(scene);
  EXPECT_EQ(scenes().current_scene_name(), dressup::scene_name);
  EXPECT_EQ(worn_now(), (std::vector<std::string>{"top_makeup_5", "pants_makeup_9", "",
                                                  "wand_makeup_10", "", "", "", ""}));
}

TEST_F(DressupTest, AMissingHeadPictureShowsThePlainHeadAndAPaintedOneIsReadAfresh) {
  const std::shared_ptr<platform::DisplayObject> plain = worn(*scene->head_group);
  ASSERT_TRUE(plain);
  EXPECT_EQ(layout_key_of(*plain), "head_jessie");

  // A head picture of one colour, then of another under the same name.
  const std::filesystem::path picture =
      *platform::resolve(helper_library::instance().SaveDirectory, session().makeup_head_file_name);
  const platform::Bounds place = plain->content_bounds();
  for (const platform::Color colour : {platform::Color{1, 0, 0, 1}, platform::Color{0, 0, 1, 1}}) {
    platform::testing::write_solid_png(picture, 40, 40, colour);
    leave_and_return("scenes.home");
    const std::shared_ptr<platform::DisplayObject> head = worn(*scene->head_group);
    ASSERT_TRUE(head);
    EXPECT_EQ(layout_key_of(*head), "");
    const platform::Bounds b = head->content_bounds();
    // A unit larger each way about the same centre.
    EXPECT_NEAR(b.width(), place.width() + 1, 1e-9);
    EXPECT_NEAR(b.height(), place.height() + 1, 1e-9);
    EXPECT_NEAR(b.minx + b.maxx, place.minx + place.maxx, 1e-9);
    const platform::Capture shot = platform::testing::screen(app());
    EXPECT_TRUE(platform::testing::near_colour(
        salon->fixture.pixel(shot, (b.minx + b.maxx) / 2, (b.miny + b.maxy) / 2), colour));
  }
}

TEST_F(DressupTest, TheFullModelPictureHoldsThePetAndTheBoardAndItsSizeReachesTheShow) {
  auto arrived = std::make_shared<nlohmann::json>();
  scenes().register_scene("scenes.show",
                          [arrived] { return std::make_shared<show_probe>(arrived); });
  // Her measure is of what she shows, about her own middle: an empty layer adds no margin (a
  // group's bounds would count its origin), which the show would centre with her.
  const platform::Bounds dressed = scene->model_group->content_bounds();
  const platform::Bounds body = scene->model_group->children()[1]->content_bounds();
  EXPECT_NEAR((dressed.minx + dressed.maxx) / 2, (body.minx + body.maxx) / 2, 3);
  choose("creature", 1);
  choose("wand", 3);
  app().advance(dressup::sparkle_fade_ms);
  const platform::Bounds model = scene->model_group->content_bounds();
  const platform::Bounds pet = worn(layer("creature"))->content_bounds();
  const platform::Bounds board = worn(layer("wand"))->content_bounds();
  ASSERT_TRUE(scene->capture_full_model());
  app().advance(1000);
  EXPECT_EQ(scenes().current_scene_name(), "scenes.show");
  EXPECT_EQ(ads_scene::instance().ad_scene_name, "dressup");
  ASSERT_TRUE(arrived->is_object());
  EXPECT_DOUBLE_EQ(arrived->value("width", 0.0), model.width() + 1);
  EXPECT_DOUBLE_EQ(arrived->value("height", 0.0), model.height() + 1);

  // The picture as the show draws it: at the measured size less the unit.
  platform::Image picture(helper_library::instance().SaveDirectory, session().dressup_full_load,
                          model.width(), model.height());
  ASSERT_TRUE(picture.loaded());
  picture.x = model.minx + model.width() / 2;
  picture.y = model.miny + model.height() / 2;
  const std::optional<platform::Capture> shot = platform::capture_object(app(), picture);
  ASSERT_TRUE(shot);
  const double scale = app().metrics().content_scale;
  const auto alpha_at = [&](double x, double y) {
    return shot
        ->pixel(static_cast<int>((x - model.minx) * scale),
                static_cast<int>((y - model.miny) * scale))
        .a;
  };
  // The pet's head, the board's deck between her feet, and nothing in the corner above the pet.
  EXPECT_GT(alpha_at((pet.minx + pet.maxx) / 2, pet.miny + pet.height() * 0.45), 0.9);
  EXPECT_GT(alpha_at((board.minx + board.maxx) / 2, board.miny + board.height() * 0.25), 0.9);
  EXPECT_LT(alpha_at(model.minx + 2, model.miny + 2), 0.1);
}

TEST_F(DressupTest, AFailedFullModelPictureLeavesNoEarlierLookBehind) {
  const platform::Folder pictures = helper_library::instance().SaveDirectory;
  const std::string& name = session().dressup_full_save;
  platform::testing::write_solid_png(*platform::resolve(pictures, name), 10, 10, {1, 0, 0, 1});
  // Nothing left to photograph: the capture fails.
  scene->model_group->remove_all();
  platform::set_console_enabled(true);
  salon->fixture.take_log();
  EXPECT_FALSE(scene->capture_full_model());
  EXPECT_FALSE(platform::file_exists(pictures, name));
  EXPECT_NE(salon->fixture.take_log().find("capture_full_model_failed"), std::string::npos);
  app().advance(1000);
  EXPECT_EQ(scenes().current_scene_name(), "scenes.show");
}

// The ratio rules on the makeup table's own hair and crowns.
class DressupRatioTest : public DressupTest {
 protected:
  void enter_with(const game_config::selection& hair, const std::string& crown) {
    session().selected_hair_file_name = hair;
    session().selected_crown_file_name = crown;
    leave_and_return("scenes.home");
  }
  static std::pair<double, double> size_in(const char* document, const std::string& key) {
    const std::optional<nlohmann::json> info = render::instance().get_image_info(document, key);
    EXPECT_TRUE(info) << document << " " << key;
    if (!info) return {};
    return {(*info)["img_width_px"].get<double>(), (*info)["img_height_px"].get<double>()};
  }
  // The wardrobe's size of the entry over the makeup table's.
  static std::pair<double, double> ratio_of(const std::string& key) {
    const auto [small_w, small_h] = size_in("dressup", key);
    const auto [large_w, large_h] = size_in("makeup", key);
    return {small_w / large_w, small_h / large_h};
  }
  // The shown size of the one crown.
  std::pair<double, double> crown_size() {
    auto crown = worn(*scene->crown_group);
    EXPECT_TRUE(crown);
    if (!crown) return {};
    return {crown->content_bounds().width(), crown->content_bounds().height()};
  }
  static bool differ(std::pair<double, double> a, std::pair<double, double> b) {
    return std::abs(a.first - b.first) > 1e-6 || std::abs(a.second - b.second) > 1e-6;
  }
};

TEST_F(DressupRatioTest, ACrownFollowsTheHairOrHeadRatioOnEntryAndFitsItsEntryWhenChosen) {
  const std::string crown = "crown_makeup_2";
  const auto [crown_w, crown_h] = size_in("makeup", crown);
  const std::pair<double, double> hair = ratio_of("hair_makeup_31"), head = ratio_of("head_jessie"),
                                  own = ratio_of(crown);
  // Sizes are whole units, so the three rules give three sizes and each case tells them apart.
  ASSERT_TRUE(differ(hair, head) && differ(hair, own) && differ(head, own));
  struct Case {
    game_config::selection hair;
    std::pair<double, double> ratio;
  } cases[] = {{"hair_makeup_31", hair}, {std::nullopt, head}, {"hair_makeup_0", head}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hair.value_or("no hair"));
    enter_with(c.hair, crown);
    EXPECT_EQ(scene->hair_group->num_children(), c.hair == "hair_makeup_31" ? 1u : 0u);
    const auto [w, h] = crown_size();
    EXPECT_NEAR(w, crown_w * c.ratio.first, 1e-9);
    EXPECT_NEAR(h, crown_h * c.ratio.second, 1e-9);
  }
  const std::pair<double, double> head_ratio{scene->model_group->ratio_x,
                                             scene->model_group->ratio_y};
  EXPECT_FALSE(differ(head_ratio, head));

  // Chosen here: exactly the wardrobe's entry, centred on it.
  choose("crown", 2);
  const auto [w, h] = crown_size();
  const auto [entry_w, entry_h] = size_in("dressup", crown);
  EXPECT_NEAR(w, entry_w, 1e-9);
  EXPECT_NEAR(h, entry_h, 1e-9);
  const std::optional<nlohmann::json> entry = render::instance().get_image_info("dressup", crown);
  const platform::Bounds b = worn(*scene->crown_group)->content_bounds();
  EXPECT_NEAR((b.minx + b.maxx) / 2, (*entry)["center_x"].get<double>(), 1e-9);
  EXPECT_EQ(session().selected_crown_file_name, crown);
  pick(0);
  EXPECT_FALSE(session().selected_crown_file_name);
  EXPECT_EQ(scene->crown_group->num_children(), 0u);
}

// Each model dressed from head to toe on each kind of screen, with the side menu open on two
// categories, screenshots left beside the tests to look at.
class DressupRunTest : public DressupTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {}
};

TEST_P(DressupRunTest, EachModelInACompleteOutfitWithTheMenuOpen) {
  struct Outfit {
    const char* model;
    std::vector<std::pair<const char*, int>> items;
    const char* menus[2];
  } outfits[] = {
      {"jessie",
       {{"wand", 2},
        {"tights", 2},
        {"pants", 4},
        {"shoes", 3},
        {"top", 3},
        {"gloves", 4},
        {"cape", 2},
        {"creature", 3}},
       {"icon_capes", "icon_creature"}},
      {"ashley",
       {{"wand", 5}, {"tights", 3}, {"pants", 2}, {"shoes", 2}, {"top", 6}, {"creature", 1}},
       {"icon_tops", "icon_shoes"}},
      {"nicki",
       {{"wand", 6},
        {"tights", 4},
        {"pants", 7},
        {"shoes", 4},
        {"top", 8},
        {"gloves", 2},
        {"cape", 3},
        {"creature", 4}},
       {"icon_pants", "icon_gloves"}},
  };
  const std::filesystem::path folder = run_folder("dressup_run", GetParam());
  for (const Outfit& outfit : outfits) {
    SCOPED_TRACE(outfit.model);
    start(GetParam(), outfit.model);
    for (const auto& [series, number] : outfit.items) choose(series, number);
    menu().hide_menu();
    std::ostringstream script;
    script << "wait 1500\nscreenshot "
           << (folder / (std::string(outfit.model) + "_dressed.png")).string() << "\n";
    for (const char* icon : outfit.menus)
      script << "tap-on " << icon << "\nwait 500\nscreenshot "
             << (folder / (std::string(outfit.model) + "_" + icon + ".png")).string() << "\n";
    ASSERT_EQ(salon->run(script.str()), 0) << salon->errors;
    EXPECT_EQ(menu().menu_group->menu_state, "open");
    for (const auto& [series, number] : outfit.items)
      EXPECT_EQ(worn_key(layer(series)), std::string(series) + "_makeup_" + std::to_string(number));
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, DressupRunTest,
                         ::testing::Values("phone", "tall_phone", "tablet"));

// The wardrobe on each kind of screen, each test starting its own game.
class DressupScreenTest : public DressupTest {
 protected:
  void SetUp() override {}

  // The wardrobe on that screen with the ad network's stand-in, which draws its banner where a real
  // one lies, entered again once its top banner has loaded; she wears the hair of the makeup table
  // in the run the play-through plays.
  void start_under_a_top_banner(const char* screen) {
    ASSERT_NO_FATAL_FAILURE(start(screen, "jessie", [] {
      platform::register_plugin(platform::ad_network_plugin_name,
                                plugins::make_ad_network_stand_in);
    }));
    session().selected_hair_file_name = "hair_makeup_2";
    leave_and_return("scenes.home");
    app().advance(1000);
  }
};

// The whole figure, from her hair and a crown chosen here down to her board, lies between the
// loaded top banner, with the panel behind it, and the category bar.
TEST_F(DressupScreenTest, TheWholeFigureLiesBetweenALoadedTopBannerAndTheBar) {
  for (const char* screen : {"phone", "tall_phone", "tablet"}) {
    SCOPED_TRACE(screen);
    ASSERT_NO_FATAL_FAILURE(start_under_a_top_banner(screen));
    std::shared_ptr<platform::DisplayObject> banner, panel;
    for (const auto& object : render::get_all_stage_objects()) {
      if (object->name == "test ad banner") banner = object;
      if (object->name == "banner background") panel = object;
    }
    ASSERT_TRUE(banner);
    ASSERT_TRUE(panel);
    choose("crown", 1);
    for (const char* series : {"crown", "wand"}) ASSERT_TRUE(worn(layer(series))) << series;
    ASSERT_TRUE(worn(*scene->hair_group));

    platform::Bounds figure{
        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const auto& part : render::get_child_objects(*scene->model_group)) {
      if (dynamic_cast<const platform::Group*>(part.get())) continue;
      const platform::Bounds b = part->content_bounds();
      figure = {std::min(figure.minx, b.minx), std::min(figure.miny, b.miny),
                std::max(figure.maxx, b.maxx), std::max(figure.maxy, b.maxy)};
    }
    // The panel reaches below the banner.
    EXPECT_GE(figure.miny, panel->content_bounds().maxy - 1e-9);
    EXPECT_LE(figure.maxy, scene->menu_bar->content_bounds().miny);
    // The crown's sparkles burst on the crown, wherever she stands.
    const platform::Point crown = centre(*worn(layer("crown")));
    EXPECT_NEAR(scene->apply_item->x, crown.x, 1e-9);
    EXPECT_NEAR(scene->apply_item->y, crown.y, 1e-9);
    // The phone has room: she only moves down clear of the panel, unshrunk.
    if (std::string_view(screen) == "phone") {
      EXPECT_EQ(scene->model_group->x, 0);
      EXPECT_EQ(scene->model_group->x_scale, 1);
    }
  }
}

// A banner that loads while the wardrobe still slides in fits her as one that loads once it rests.
TEST_F(DressupScreenTest, ABannerLoadedWhileTheWardrobeSlidesInFitsHerAsOnceItRests) {
  ASSERT_NO_FATAL_FAILURE(start_under_a_top_banner("tablet"));
  const platform::Affine rested = scene->model_group->local_transform();
  ASSERT_TRUE(scenes().go_to("scenes.home"));
  app().advance(600);
  scene.reset();
  ASSERT_TRUE(scenes().go_to(dressup::scene_name, platform::SceneEffect::from_bottom, 3000));
  app().advance(4000);
  scene = dressup::live();
  ASSERT_TRUE(scene);
  const platform::Affine fitted = scene->model_group->local_transform();
  EXPECT_NEAR(fitted.a, rested.a, 1e-9);
  EXPECT_NEAR(fitted.d, rested.d, 1e-9);
  EXPECT_NEAR(fitted.tx, rested.tx, 1e-9);
  EXPECT_NEAR(fitted.ty, rested.ty, 1e-9);
}

// The show has room for all of her: its picture and measure are hers at her own size, however far
// a top banner made her shrink in the wardrobe, where she stays as fitted while it fades out.
TEST_F(DressupScreenTest, TheShowGetsHerAtHerOwnSizeUnderALoadedTopBanner) {
  ASSERT_NO_FATAL_FAILURE(start("tablet"));
  session().selected_hair_file_name = "hair_makeup_2";
  leave_and_return("scenes.home");
  const platform::Bounds own = scene->model_group->content_bounds();
  ASSERT_EQ(scene->model_group->x_scale, 1);

  ASSERT_NO_FATAL_FAILURE(start_under_a_top_banner("tablet"));
  const double fitted = scene->model_group->x_scale;
  ASSERT_LT(fitted, 1) << "no longer shrunk under the banner: this test shows nothing";
  auto arrived = std::make_shared<nlohmann::json>();
  scenes().register_scene("scenes.show",
                          [arrived] { return std::make_shared<show_probe>(arrived); });
  ASSERT_TRUE(scene->capture_full_model());
  EXPECT_EQ(scene->model_group->x_scale, fitted);
  EXPECT_EQ(scene->model_group->y_scale, fitted);
  app().advance(1000);
  ASSERT_TRUE(arrived->is_object());
  EXPECT_NEAR(arrived->value("width", 0.0), own.width() + 1, 1e-9);
  EXPECT_NEAR(arrived->value("height", 0.0), own.height() + 1, 1e-9);
  // The picture as many pixels wide as she is at her own size: a PNG keeps its width in bytes
  // 16 to 19, after its signature and its header chunk's length and type.
  const std::optional<std::filesystem::path> path =
      platform::resolve(helper_library::instance().SaveDirectory, session().dressup_full_save);
  ASSERT_TRUE(path);
  std::ifstream png(*path, std::ios::binary);
  unsigned char head[20] = {};
  ASSERT_TRUE(png.read(reinterpret_cast<char*>(head), sizeof head));
  const int pixels_wide = head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19];
  EXPECT_NEAR(pixels_wide, own.width() * app().metrics().content_scale, 2);
}

// The bar keeps its place at the left on the phones and stands in the middle of a wider screen.
TEST_F(DressupScreenTest, TheBarStandsInTheMiddleOfAScreenWiderThanThePhone) {
  struct Case {
    const char* screen;
    bool centred;
  } cases[] = {{"phone", false}, {"tall_phone", false}, {"tablet", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    ASSERT_NO_FATAL_FAILURE(start(c.screen));
    const platform::Bounds bar = scene->menu_bar->content_bounds();
    const double right_margin = app().metrics().content_width - bar.maxx;
    if (c.centred) {
      EXPECT_NEAR(bar.minx, right_margin, 1e-9);
      EXPECT_GT(bar.minx, dressup::bar_left);
    } else {
      // Its first icon's edge where it always was.
      EXPECT_DOUBLE_EQ(scene->menu_bar->x, scene->icons[0].image->width() / 2 + dressup::bar_left);
      EXPECT_LT(right_margin, bar.minx);
    }
  }
}

}  // namespace
}  // namespace game
