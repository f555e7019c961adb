/*
 * Plays the station menu as a player would, on a headless app, and checks what the taps leave
 * behind. The fixture starts the app in its constructor, so a build flavour has to be chosen
 * through the system info passed up to it. A test opens a station, which builds a fresh menu, then
 * runs short scripts that tap items by layout key. Results are read from the game's shared
 * singletons and from the sounds, events and errors recorded by the salon. Items are tapped only
 * after the menu has been expanded and given 400 ms to spread out. The last test runs without the
 * fixture, because it needs several screens and a different ad network.
 */
#include "game/lib/top_menu.h"

#include <gtest/gtest.h>

#include <map>

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "platform/plugins.h"
#include "plugins/stand_ins.h"
#include "tests/game/salon_test_app.h"

namespace game {
namespace {

using testing::salon_app;

using positions = std::map<std::string, platform::Point>;

// A menu object's layout key, or its name where it has none (the two-state buttons).
std::string key_of(const platform::DisplayObject& object) {
  const std::string key = layout_key_of(object);
  return key.empty() ? object.name : key;
}

// Where each item of the latest menu lies, by layout key or name.
positions item_positions() {
  positions found;
  // Items are held weakly, so one whose object has gone is left out of the map, and the size check
  // in expect_positions then reports it. Two items sharing a key would also collapse into a single
  // entry.
  for (const top_menu::branch_item& item : top_menu::instance().branch_items())
    if (auto object = item.object.lock()) found[key_of(*object)] = {object->x, object->y};
  return found;
}

// The size comparison catches extra items, which the loop over the expected names would not
// notice. A missing name ends this helper at once, since the iterator could not be read, but the
// calling test carries on.
void expect_positions(const positions& actual, const positions& expected) {
  EXPECT_EQ(actual.size(), expected.size());
  for (const auto& [name, at] : expected) {
    SCOPED_TRACE(name);
    const auto it = actual.find(name);
    ASSERT_NE(it, actual.end());
    EXPECT_DOUBLE_EQ(it->second.x, at.x);
    EXPECT_DOUBLE_EQ(it->second.y, at.y);
  }
}

// A salon on a station that draws the menu, started from home.
class TopMenuTest : public ::testing::Test {
 protected:
  // The adjustment goes to the salon before start() runs, so the game sees the changed system info
  // from its first frame.
  explicit TopMenuTest(const std::function<void(platform::SystemInfo&)>& adjust = {})
      : salon("phone", adjust) {
    salon.start();
  }
  // Must come before anything is read from the menu, because a station draws its own. An ASSERT
  // failing in here leaves only this function, not the test that called it.
  void open(const char* station) {
    ASSERT_TRUE(salon.scenes().go_to(station));
    ASSERT_EQ(salon.run("wait 100\n"), 0) << salon.errors;
  }

  salon_app salon;
};

TEST_F(TopMenuTest, ItemsFanOutToTheirPlacesAndBackUnderTheExpandButton) {
  open("scenes.spa");
  // A script whose expectation fails returns 1, which is how these tests state that something is
  // not visible.
  EXPECT_EQ(salon.run("expect-visible icon_main_menu\n"), 1);
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\nexpect-visible icon_main_menu\n"
                      "expect-visible icon_close\nexpect-visible icon_send_email\n"),
            0)
      << salon.errors;
  // Places lie 50 units apart, counted from the expand button at 0,0: three items run along the
  // row at x 50, 100 and 150, and three down the column at y 50, 100 and 150.
  expect_positions(item_positions(), {{"icon_main_menu", {50, 0}},
                                      {"icon_music", {100, 0}},
                                      {"icon_rate", {150, 0}},
                                      {"icon_take_photo", {0, 50}},
                                      {"icon_send_email", {0, 100}},
                                      {"icon_reload", {0, 150}}});
  for (const auto& item : top_menu::instance().branch_items())
    EXPECT_DOUBLE_EQ(item.object.lock()->alpha, 1);
  EXPECT_NE(std::find(salon.sounds->played.begin(), salon.sounds->played.end(),
                      "sounds/top_menu_open.ogg"),
            salon.sounds->played.end());

  ASSERT_EQ(salon.run("tap-on icon_close\nwait 400\nexpect-visible icon_expand\n"), 0)
      << salon.errors;
  // Collapsed items stay in the menu's list, stacked at the origin, so their positions can still
  // be read although the script no longer finds them visible.
  for (const auto& [name, at] : item_positions()) {
    EXPECT_EQ(at.x, 0) << name;
    EXPECT_EQ(at.y, 0) << name;
  }
  EXPECT_EQ(salon.run("expect-visible icon_main_menu\n"), 1);
}

TEST_F(TopMenuTest, TheShowStationHasNoReloadAndContainersAStoreItemFirstThatLeadsToTheStore) {
  open("scenes.show");
  // "Not now" to the rate prompt of the first arrival.
  ASSERT_EQ(salon.run("alert 1\nwait 100\ntap-on icon_expand\nwait 400\n"), 0) << salon.errors;
  // Without a reload item the column ends at y 100; the row is the same as in the spa.
  expect_positions(item_positions(), {{"icon_main_menu", {50, 0}},
                                      {"icon_music", {100, 0}},
                                      {"icon_rate", {150, 0}},
                                      {"icon_take_photo", {0, 50}},
                                      {"icon_send_email", {0, 100}}});

  // A host app runs the game: it has preloaded its store items.
  helper_library& helper = helper_library::instance();
  // The container flag is set while the show station's menu already stands. It shows in the menu
  // drawn for the spa opened next.
  helper.set_container_build(true);
  helper.preload_shared_json("store_misc");
  open("scenes.spa");
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\nexpect-visible return_to_store\n"), 0)
      << salon.errors;
  // The store item takes the first place in the row and moves the others one step along: home from
  // 50 to 100, music from 100 to 150, rate from 150 to 200. The column does not move.
  expect_positions(item_positions(), {{"return_to_store", {50, 0}},
                                      {"icon_main_menu", {100, 0}},
                                      {"icon_music", {150, 0}},
                                      {"icon_rate", {200, 0}},
                                      {"icon_take_photo", {0, 50}},
                                      {"icon_send_email", {0, 100}},
                                      {"icon_reload", {0, 150}}});

  // A paid game leaves for the host's store, which is free and shows adverts.
  helper.build = "paid";
  // Adverts are switched off and the build is set to paid beforehand, so that the checks after the
  // tap can only pass if leaving for the store changed both.
  ads_library::instance().disable_ads();
  // An empty scene under the store's name gives the tap somewhere to go; the script below expects
  // it as scenes_store.menu.
  salon.scenes().register_scene(top_menu::store_scene_name,
                                [] { return std::make_shared<platform::Scene>(); });
  ASSERT_EQ(salon.run("tap-on return_to_store\nwait 400\nexpect-scene scenes_store.menu\n"), 0)
      << salon.errors;
  EXPECT_EQ(helper.build, "free");
  EXPECT_TRUE(ads_library::instance().ads_enabled);
  EXPECT_EQ(salon.count("lumora_store/return_store_top_menu"), 1u);
  ASSERT_FALSE(salon.sounds->played.empty());
  // Looks at the last sound, so the tap must not be followed by another one on the way to the
  // store.
  EXPECT_EQ(salon.sounds->played.back(), "sounds/top_menu_item_tap.ogg");
}

class AmazonTopMenuTest : public TopMenuTest {
 protected:
  AmazonTopMenuTest()
      : TopMenuTest([](platform::SystemInfo& system) { system.target_store = "amazon"; }) {}
};

TEST_F(AmazonTopMenuTest, HasNoEmailAndTheReloadMovesUp) {
  open("scenes.spa");
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\n"), 0) << salon.errors;
  // With no email item the column closes up: reload takes y 100, where email would be, instead of
  // 150.
  expect_positions(item_positions(), {{"icon_main_menu", {50, 0}},
                                      {"icon_music", {100, 0}},
                                      {"icon_rate", {150, 0}},
                                      {"icon_take_photo", {0, 50}},
                                      {"icon_reload", {0, 100}}});
}

class FtuTopMenuTest : public TopMenuTest {
 protected:
  // Only the Amazon build comes in this flavour.
  FtuTopMenuTest()
      : TopMenuTest([](platform::SystemInfo& system) {
          system.target_store = "amazon";
          // The version text is what selects this flavour; the test below first asserts that the
          // helper read it as the build "ftu".
          system.version = "FTU 1.0";
        }) {}
};

TEST_F(FtuTopMenuTest, HasNoRateEmailOrMoreGames) {
  ASSERT_EQ(helper_library::instance().build, "ftu");
  open("scenes.spa");
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\n"), 0) << salon.errors;
  // Dropping rate ends the row at x 100, and dropping email lets reload move up to y 100.
  expect_positions(item_positions(), {{"icon_main_menu", {50, 0}},
                                      {"icon_music", {100, 0}},
                                      {"icon_take_photo", {0, 50}},
                                      {"icon_reload", {0, 100}}});
  // The menu holds the button's group weakly, so an expired handle means that no such group is
  // alive.
  EXPECT_TRUE(top_menu::instance().more_games_icon_group.expired());
}

TEST_F(TopMenuTest, MusicSwitchedOffStaysOffWhenTheStationIsRebuilt) {
  open("scenes.spa");
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\ntap-on icon_music_on\nwait 100\n"), 0)
      << salon.errors;
  // The stored setting and the player are checked separately: the flag has to outlive the station,
  // and the track has to be paused now.
  EXPECT_FALSE(game_config::instance().is_music_enabled);
  EXPECT_TRUE(salon.sounds->is_paused("sounds/music.ogg"));
  EXPECT_EQ(salon.count("top_nav_menu/music_off_tapped"), 1u);

  // The rebuilt menu starts collapsed, so it is expanded again before looking for the button,
  // which must come up in its off state.
  ASSERT_EQ(salon.run("tap-on icon_reload\nwait 600\nexpect-scene scenes.spa\n"
                      "tap-on icon_expand\nwait 400\nexpect-visible icon_music_off\n"),
            0)
      << salon.errors;
  // The new button reported its state as it was made.
  EXPECT_EQ(salon.count("top_nav_menu/music_off_tapped"), 2u);
  EXPECT_TRUE(salon.sounds->is_paused("sounds/music.ogg"));

  ASSERT_EQ(salon.run("tap-on icon_music_off\nwait 100\nexpect-visible icon_music_on\n"), 0)
      << salon.errors;
  EXPECT_TRUE(game_config::instance().is_music_enabled);
  EXPECT_FALSE(salon.sounds->is_paused("sounds/music.ogg"));
  // Still 2: one from the tap and one from the rebuilt button. Switching the music on adds nothing
  // to the off event.
  EXPECT_EQ(salon.count("top_nav_menu/music_off_tapped"), 2u);
}

TEST_F(TopMenuTest, ReloadRunsItsHookFirstThenBuildsTheStationAfreshAndCollapsed) {
  open("scenes.spa");
  // Kept to compare with the scene registered after the reload; a different one proves that the
  // station was rebuilt and not just shown again.
  const auto before = salon.scenes().get_scene("scenes.spa");
  std::string scene_at_hook;
  // The hook writes to a local of this test through a reference, which is why it is cleared once
  // the script has played the reload.
  top_menu::instance().on_reload_tapped = [&] {
    scene_at_hook = salon.scenes().current_scene_name();
  };
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\ntap-on icon_reload\nwait 600\n"
                      "expect-scene scenes.spa\nexpect-visible icon_expand\n"),
            0)
      << salon.errors;
  top_menu::instance().on_reload_tapped = nullptr;
  EXPECT_EQ(scene_at_hook, "scenes.spa");
  EXPECT_NE(salon.scenes().get_scene("scenes.spa"), before);
  EXPECT_EQ(top_menu::instance().next_scene, "scenes.spa");
  EXPECT_EQ(salon.count("top_nav_menu/reload_tapped"), 1u);
  EXPECT_EQ(salon.run("expect-visible icon_main_menu\n"), 1);
}

TEST_F(TopMenuTest, HomeResetsTheChoicesAndGoesHome) {
  open("scenes.spa");
  // Any choice will do, as long as it is set before going home, so that the empty value afterwards
  // shows a reset and not a default.
  game_config::instance().selected_lipstick_file_name = "lipstick_makeup_3";
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\ntap-on icon_main_menu\nwait 400\n"
                      "expect-scene scenes.home\n"),
            0)
      << salon.errors;
  EXPECT_EQ(game_config::instance().selected_lipstick_file_name, std::nullopt);
  EXPECT_EQ(salon.count("top_nav_menu/home_tapped"), 1u);
}

TEST_F(TopMenuTest, PhotoEmailAndRateItemsOpenTheirDialogsAndTheStoresRatingPage) {
  // The second field is a whole script command, appended after the tap and a 500 ms wait, so a
  // dialog and an opened address can go through the same loop.
  struct Case {
    const char* item;
    const char* opens;  // the dialog, or for the rate item the rating page
    const char* event;
    const char* sound;
  } cases[] = {
      {"icon_take_photo", "expect-overlay shared.scenes.picture_taking",
       "top_nav_menu/take_photo_tapped", "sounds/picture.ogg"},
      {"icon_send_email", "expect-overlay shared.scenes.email_invite",
       "top_nav_menu/send_email_tapped", "sounds/top_menu_item_tap.ogg"},
      {"icon_rate",
       "expect-opened-url https://play.google.com/store/apps/details?id=com.maker.salon",
       "rate/rate_store_link", "sounds/top_menu_item_tap.ogg"},
  };
  open("scenes.spa");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\ntap-on " + std::string(c.item) +
                        "\nwait 500\n" + c.opens + "\n"),
              0)
        << salon.errors;
    // The cases share one app and its counts are not cleared between them, so 1 means that this
    // item reported its own tap once and no other case raised the same event.
    EXPECT_EQ(salon.count(c.event), 1u);
    EXPECT_NE(std::find(salon.sounds->played.begin(), salon.sounds->played.end(), c.sound),
              salon.sounds->played.end());
    // Back on the station with its menu collapsed again.
    salon.scenes().hide_overlay();
    // The items stay spread out after a dialog is hidden. Closing the menu here gives the next
    // round the expand button it begins by tapping.
    ASSERT_EQ(salon.run("wait 100\ntap-on icon_close\nwait 400\n"), 0) << salon.errors;
  }
}

TEST_F(TopMenuTest, ThePhotoLeavesTheMenuOutOfThePicture) {
  open("scenes.spa");
  const auto group = top_menu::instance().top_menu_group.lock();
  // The script stops at the tap with no wait after it, so the group is examined as the tap left
  // it, before later frames could show it again.
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\ntap-on icon_take_photo\n"), 0) << salon.errors;
  EXPECT_FALSE(group->visible);
}

TEST_F(TopMenuTest, TheMoreGamesButtonStepsAsideAndOpensAListThatBringsTheBannerBack) {
  // The list of games is filled in before the station opens, because the menu and its button are
  // built then.
  dynamic_config::instance().config = {
      {"more_games", {{"game_1", {{"title", "One"}, {"url", "https://apps.example.com/app/1"}}}}}};
  // The home scene's list left the banner hidden.
  helper_library::instance().dont_restore_banner = true;
  open("scenes.spa");
  const auto button = top_menu::instance().more_games_icon_group.lock();
  ASSERT_TRUE(button);
  const auto expect_at = [&](double x, double y) {
    EXPECT_DOUBLE_EQ(button->x, x);
    EXPECT_DOUBLE_EQ(button->y, y);
  };
  // Collapsed, the button sits at 0,50, the very place the photo item takes when the menu opens.
  // It therefore moves to 50,50 on expanding and returns on closing.
  expect_at(0, 50);
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\n"), 0) << salon.errors;
  expect_at(50, 50);
  ASSERT_EQ(salon.run("tap-on icon_close\nwait 400\n"), 0) << salon.errors;
  expect_at(0, 50);

  ASSERT_EQ(
      salon.run("tap-on more_games_button\nwait 500\nexpect-overlay shared.scenes.more_games\n"), 0)
      << salon.errors;
  // It was set to true before the station opened, so false here comes from opening the list
  // through this button.
  EXPECT_FALSE(helper_library::instance().dont_restore_banner);
  EXPECT_EQ(salon.count("top_nav_menu/more_games_tapped"), 1u);
  ASSERT_FALSE(salon.sounds->played.empty());
  EXPECT_EQ(salon.sounds->played.back(), "sounds/top_menu_item_tap.ogg");
}

TEST_F(TopMenuTest, OnlyABannerLoadedAtTheTopSetsTheMenuBelowIt) {
  salon.ad_network->banner_height = 300;
  open("scenes.spa");
  const auto group = top_menu::instance().top_menu_group.lock();
  ASSERT_TRUE(group);
  // The spa asked for its top banner and made room for it at once.
  EXPECT_DOUBLE_EQ(group->y, 100);
  ads_library& ads = ads_library::instance();
  const double below_banner = 25 + ads.get_menu_banner_distance();
  // Makes sure the distance holds more than the padding on both sides, that is, that the 300 high
  // banner really counts in it. Otherwise the last case below would prove little.
  ASSERT_GT(below_banner, 25 + 2 * ads_library::banner_padding);

  // The order matters: the first three events must leave the menu at 100, each failing one
  // condition (type, phase or vertical place), and only the last, which meets all three, moves it.
  struct Case {
    nlohmann::json event;
    const char* vertical;
    double y;
  } cases[] = {
      {{{"type", "interstitial"}, {"phase", "loaded"}}, "top", 100},
      {{{"type", "banner"}, {"phase", "error"}, {"response", "No fill"}}, "top", 100},
      {{{"type", "banner"}, {"phase", "loaded"}}, "bottom", 100},
      {{{"type", "banner"}, {"phase", "loaded"}}, "top", below_banner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.dump() + " " + c.vertical);
    // Attached anew for each case, before the event is delivered, so that every event meets a
    // waiting listener.
    top_menu::instance().attach_banner_load_shift_down();
    ads.show_banner("smart_banner", "right", c.vertical);
    // Hands the event straight to the game's ad listener, as the network would, so the shift can
    // be checked without running any frames.
    salon.ad_network->listener(c.event);
    EXPECT_DOUBLE_EQ(group->y, c.y);
  }

  // A banner that loads after the station has gone moves nothing and touches no removed menu.
  ASSERT_EQ(salon.run("tap-on icon_expand\nwait 400\ntap-on icon_main_menu\nwait 400\n"
                      "expect-scene scenes.home\n"),
            0)
      << salon.errors;
  // Going home alone does not remove the station. The test does so explicitly, while its own
  // handle keeps the group alive to be inspected.
  helper_library::remove_scene_entirely("scenes.spa");
  ASSERT_TRUE(group->is_removed());
  // The last case left the group below the banner, so it is put back to 100 and the banner's place
  // set to top. With the other conditions for a shift met, only the removal can account for it
  // staying put.
  group->y = 100;
  ads.last_banner_position_vert = "top";
  salon.ad_network->listener({{"type", "banner"}, {"phase", "loaded"}});
  EXPECT_DOUBLE_EQ(group->y, 100);
}

TEST_F(TopMenuTest, ArrowsSitAtTheRightAndCallTheirHooks) {
  top_menu& menu = top_menu::instance();
  const double width = render::instance().content_width;
  auto both = menu.draw_navigation_menu("both");
  ASSERT_EQ(both->num_children(), 2u);
  EXPECT_EQ(layout_key_of(*both->children()[0]), "icon_next_scene");
  // Arrows fill 50 unit slots from the right edge: next at width - 50, previous at width - 100.
  EXPECT_DOUBLE_EQ(both->children()[0]->x, width - 50);
  EXPECT_DOUBLE_EQ(both->children()[1]->x, width - 100);
  EXPECT_DOUBLE_EQ(both->children()[1]->width(), 40);
  auto previous = menu.draw_navigation_menu("previous");
  ASSERT_EQ(previous->num_children(), 1u);
  // A lone previous arrow takes the rightmost slot, so the place depends on how many arrows are
  // drawn and not on which one it is.
  EXPECT_DOUBLE_EQ(previous->children()[0]->x, width - 50);

  // The stand-in station's arrow leads home.
  open("scenes.spa");
  ASSERT_EQ(salon.run("tap-on icon_previous_scene\nwait 400\nexpect-scene scenes.home\n"), 0)
      << salon.errors;
  ASSERT_FALSE(salon.sounds->played.empty());
  EXPECT_EQ(salon.sounds->played.back(), "sounds/next_previous.ogg");
}

// Wherever the ad network puts its top banner on a screen (below a notch, on a tall phone), the
// menu's top row lies below it once it has loaded, so a child can still tap the buttons.
TEST(TopMenuBannerTest, TheTopRowLiesBelowALoadedTopBannerOnEveryScreen) {
  for (const char* screen : {"phone", "tall_phone", "tablet"}) {
    SCOPED_TRACE(screen);
    // A new app for each screen, gone at the end of its round, so no menu or banner carries over
    // to the next.
    salon_app salon(screen);
    // Registered after the salon is built and before it starts, so that the game picks up a
    // network that puts a real object on the stage, which can be measured.
    platform::register_plugin(platform::ad_network_plugin_name, plugins::make_ad_network_stand_in);
    salon.start();
    for (const char* station : {"scenes.spa", "scenes.makeup", "scenes.dressup"}) {
      SCOPED_TRACE(station);
      ASSERT_TRUE(salon.scenes().go_to(station));
      ASSERT_EQ(salon.run("wait 1000\n"), 0) << salon.errors;
      std::shared_ptr<platform::DisplayObject> banner;
      for (const auto& object : render::get_all_stage_objects())
        if (object->name == "test ad banner") banner = object;
      ASSERT_TRUE(banner);
      const auto group = top_menu::instance().top_menu_group.lock();
      ASSERT_TRUE(group);
      std::map<std::string, double> tops;
      // Only the three buttons of the top row are measured; the menu's other children are passed
      // over.
      for (const auto& object : render::get_child_objects(*group))
        if (const std::string key = key_of(*object);
            key == "icon_expand" || key == "icon_next_scene" || key == "icon_previous_scene")
          tops[key] = object->content_bounds().miny;
      // Without this count a renamed or missing button would simply drop out of the map, and the
      // loop below would pass without checking it.
      EXPECT_EQ(tops.size(), 3u);
      // Y grows downwards, so a button lies clear of the banner when its upper edge is at or
      // beyond the banner's lower edge. Both are content bounds and can be compared directly.
      for (const auto& [key, top] : tops) EXPECT_GE(top, banner->content_bounds().maxy) << key;
    }
  }
}

}  // namespace
}  // namespace game
