/*
 * Exercises the list of other games, opened as an overlay or as a scene, and the button that leads
 * to it. Each test writes its games into dynamic_config under the keys "game_1", "game_2" and so
 * on, then opens the list or draws the button, and advances time past the animations before
 * looking. Results are read from the boxes, the icons, the log, the opened links and the recorded
 * analytics events. Downloads are imitated by changing the configuration or the support folder
 * first and dispatching the matching global event afterwards. MoreGamesButtonTest adds the cycling
 * icon and the banner flag on top of the same fixture.
 */
#include "game/shared/scenes/more_games.h"

#include <fstream>

#include "game/lib/analytics_library.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/global_events.h"
#include "game/lib/helper_library.h"
#include "game/lib/misc.h"
#include "game/lib/net_reachability.h"
#include "game/lib/render.h"
#include "game/shared/more_games_button.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

// Has no content of its own. The unnamed namespace keeps it apart from a class of the same name in
// another test file.
class EmptyScene final : public platform::Scene {};

// The defaults make a complete entry with an accepted link, so a test spells out only the field it
// is about. No test writes "icon.png" to the support folder.
nlohmann::json game_with(std::string title, std::string file_name = "icon.png",
                         std::string url = "https://apps.example.com/app/1") {
  return {{"title", std::move(title)},
          {"description", "A game."},
          {"url", std::move(url)},
          {"file_name", std::move(file_name)}};
}

// The built game content over scratch support and temporary folders, a home scene under the
// list, and a configuration the test sets.
class MoreGamesTest : public net_testing::NetClientTest {
 protected:
  void SetUp() override {
    start_app();
    platform::set_folder_root(platform::Folder::resource, SALON_RESOURCE_DIR);
    helper_library& helper = helper_library::instance();
    for (const char* name : {"dialogs_common", "more_games"}) helper.preload_shared_json(name);
    for (const char* name : {"home", "misc", "show"}) helper.preload_json(name);
    analytics_library::instance().init({{"google", {{"game_key", "test-key"}}}});
    scenes().register_scene("scenes.home", [] { return std::make_shared<EmptyScene>(); });
    // A second scene, for the test in which closing the list has to lead somewhere other than
    // home.
    scenes().register_scene("scenes.spa", [] { return std::make_shared<EmptyScene>(); });
    scenes().go_to("scenes.home");
  }

  platform::SceneManager& scenes() { return app->service<platform::SceneManager>(); }
  // Replaces the whole configuration, not just the games. A list that is already open does not
  // follow until "on_config_downloaded" is dispatched.
  void set_games(nlohmann::json games) {
    dynamic_config::instance().config = {{"more_games", std::move(games)}};
  }
  // Gives null when the list is not open, so items() may only be called while it is.
  std::shared_ptr<more_games> list() {
    return std::static_pointer_cast<more_games>(scenes().get_scene(more_games::scene_name));
  }
  // Boxes come in child order, so "game_1" is at index 0. A child of another type would appear as
  // a null entry instead of being skipped, which keeps the count equal to the number of children.
  std::vector<std::shared_ptr<more_games_item>> items() {
    std::vector<std::shared_ptr<more_games_item>> found;
    for (const auto& child : list()->list_group->children())
      found.push_back(std::dynamic_pointer_cast<more_games_item>(child));
    return found;
  }
  // The texts of a box: title, then description.
  static std::vector<std::string> texts(const more_games_item& item) {
    std::vector<std::string> found;
    for (const auto& child : item.children())
      if (auto text = std::dynamic_pointer_cast<platform::Text>(child))
        found.push_back(text->text());
    return found;
  }
  // Copies the default icon under a new name, so the pictures look alike and tests must tell them
  // apart by is_default or by path. The copy throws if the name already exists, so each name can
  // be written once per test.
  void write_icon(const std::string& name) {
    std::filesystem::copy_file(std::filesystem::path(SALON_RESOURCE_DIR) / more_games::default_icon,
                               support / name);
  }
};

TEST_F(MoreGamesTest, ListShowsGamesUpToTheFirstMissingNumberAndCutsTextsAtCharacters) {
  const std::string title_28(28, 'a');
  const std::string title_29 = title_28 + "b";
  // 27 letters, then a two-byte and a three-byte letter: the cut falls after the "é".
  const std::string multi_byte = std::string(27, 'x') + "\xC3\xA9\xE2\x82\xAC" + "z";
  // "game_4" is left out on purpose: the entry after the gap is counted by num_games but gets no
  // box, hence 4 games and 3 boxes below.
  set_games({{"game_1", game_with(title_28)},
             {"game_2", game_with(title_29)},
             {"game_3", game_with(multi_byte)},
             {"game_5", game_with("after the gap")}});
  EXPECT_EQ(more_games::num_games(), 4u);
  ASSERT_TRUE(more_games::open_dialog());
  app->advance(500);
  EXPECT_EQ(scenes().overlay_name(), more_games::scene_name);
  const auto boxes = items();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(texts(*boxes[0]).at(0), title_28);
  // 28 characters is the longest title shown whole; the 29th brings the cut and the dots.
  EXPECT_EQ(texts(*boxes[1]).at(0), title_28 + "...");
  // The title has 30 characters in 33 bytes. Keeping 28 characters means 27 + 2 = 29 bytes; a cut
  // after 28 bytes would split the "é" and leave invalid UTF-8.
  EXPECT_EQ(texts(*boxes[2]).at(0), std::string(27, 'x') + "\xC3\xA9...");
  // Box n sits (110 + 5) * (n - 1) below the first, all from the list's top left corner.
  EXPECT_DOUBLE_EQ(boxes[0]->y, 55);
  // The first box is centred at half its height, 110 / 2 = 55, and the third at 55 + 115 * 2 =
  // 285.
  EXPECT_DOUBLE_EQ(boxes[2]->y, 285);
  EXPECT_DOUBLE_EQ(boxes[0]->x, list()->item_container_width / 2);
}

TEST_F(MoreGamesTest, GamesNumberedOneAndThreeListOne) {
  set_games({{"game_1", game_with("One")}, {"game_3", game_with("Three")}});
  ASSERT_TRUE(more_games::open_dialog());
  app->advance(500);
  EXPECT_EQ(items().size(), 1u);
}

TEST_F(MoreGamesTest, CanShowNeedsConfigurationReachabilityAndAGame) {
  EXPECT_FALSE(more_games::can_show());  // no configuration
  // The section now exists but holds no game, which must count the same as having no
  // configuration.
  set_games(nlohmann::json::object());
  EXPECT_FALSE(more_games::can_show());
  set_games({{"game_1", game_with("One")}});
  EXPECT_TRUE(more_games::can_show());
  // Reachability is taken away last, while a game is configured, so it alone explains the change
  // from true to false.
  net_reachability::instance().network_listener(false);
  EXPECT_FALSE(more_games::can_show());
}

TEST_F(MoreGamesTest, TappingABoxOpensOnlyHttpsAndStoreLinks) {
  // The first two are accepted, the next four refused, and the empty one ignored. The sixth has an
  // allowed scheme and is refused for the space in it.
  const std::string urls[] = {"https://apps.example.com/app/1",
                              "market://details?id=a.b",
                              "http://apps.example.com/app/1",
                              "javascript:alert(1)",
                              "file:///etc/passwd",
                              "https://example.com/a b",
                              ""};
  // The keys are numbered from 1 without a gap, since the list would otherwise stop early and some
  // links would have no box.
  nlohmann::json games = nlohmann::json::object();
  for (std::size_t i = 0; i < std::size(urls); ++i)
    games["game_" + std::to_string(i + 1)] = game_with("Game", "icon.png", urls[i]);
  set_games(games);
  ASSERT_TRUE(more_games::open_dialog());
  app->advance(500);
  // The list scrolls: each box is tapped through its own handler, the first by a real tap.
  fixture.take_log();
  fixture.tap(*items().at(0)->background);
  for (std::size_t i = 1; i < std::size(urls); ++i) list()->handle_game_tap(items().at(i)->game);
  // Each refused link says so; the game without a link does nothing.
  const std::string log = fixture.take_log();
  std::size_t refusals = 0;
  // Resuming one character past each hit counts every occurrence of the word, here one per refused
  // link.
  for (auto at = log.find("refusing"); at != std::string::npos; at = log.find("refusing", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, 4u) << log;
  EXPECT_EQ(platform::opened_urls(), (std::vector<std::string>{"https://apps.example.com/app/1",
                                                               "market://details?id=a.b"}));
  // A tap is recorded only for a link that was opened, so there are two events for seven taps.
  const auto taps = events_named("game_tapped");
  ASSERT_EQ(taps.size(), 2u);
  EXPECT_EQ(taps[0].params.value("url", ""), urls[0]);
  EXPECT_EQ(taps[0].params.value("game_name", ""), "Game");
  EXPECT_EQ(taps[0].params.value("store", ""), "google");
}

TEST_F(MoreGamesTest, IconsComeFromPlainSupportFileNamesAndSwapWhenDownloaded) {
  // Only "present.png" is both a plain name and a file in the support folder. The nested file
  // really exists, so its default icon is due to the folder in its name and not to a missing file.
  write_icon("present.png");
  std::filesystem::create_directories(support / "sub");
  write_icon("sub/nested.png");
  set_games({{"game_1", game_with("Present", "present.png")},
             {"game_2", game_with("Missing", "missing.png")},
             {"game_3", game_with("Nested", "sub/nested.png")},
             {"game_4", game_with("Climbing", "../present.png")}});
  ASSERT_TRUE(more_games::open_dialog());
  app->advance(500);
  auto boxes = items();
  const bool defaults[] = {false, true, true, true};
  for (std::size_t i = 0; i < std::size(defaults); ++i)
    EXPECT_EQ(boxes[i]->icon->is_default, defaults[i]) << i;

  // The file has to be in place before the event announces it, because the event is what makes the
  // box look for its icon again.
  write_icon("missing.png");
  global_events::instance().dispatch_event("on_resource_downloaded",
                                           {{"file_name", "missing.png"}, {"result", "success"}});
  // The swap is animated: 900 ms after the event the old icon is still there, and after 2100 ms in
  // total the new one must be at full size and opacity.
  app->advance(900);
  EXPECT_TRUE(items()[1]->icon->is_default) << "still shrinking the old icon";
  app->advance(1200);
  // The vector from items() is gone after this line, but the reference is to a member of the box,
  // which the list keeps alive.
  const auto& swapped = items()[1]->icon;
  EXPECT_FALSE(swapped->is_default);
  EXPECT_DOUBLE_EQ(swapped->x_scale, 1);
  EXPECT_DOUBLE_EQ(swapped->alpha, 1);
  // The event names one file, so the box that already had its own icon must be left as it was.
  EXPECT_FALSE(items()[0]->icon->is_default);
}

TEST_F(MoreGamesTest, NewConfigurationRebuildsTheOpenList) {
  set_games({{"game_1", game_with("One")}});
  ASSERT_TRUE(more_games::open_dialog());
  app->advance(500);
  ASSERT_EQ(items().size(), 1u);
  set_games({{"game_1", game_with("One")}, {"game_2", game_with("Two")}});
  global_events::instance().dispatch_event("on_config_downloaded");
  // Checked without advancing time: the rebuild happens during the dispatch itself.
  EXPECT_EQ(items().size(), 2u);
  EXPECT_TRUE(dynamic_config::instance().last_time_manually_reloaded.has_value())
      << "opening asks for a fresh configuration";
}

TEST_F(MoreGamesTest, ClosingTheOverlayCallsBackAndForgetsTheEvents) {
  set_games({{"game_1", game_with("One")}});
  int closed = 0;
  ASSERT_TRUE(more_games::open_dialog([&] { ++closed; }));
  app->advance(500);
  // Held weakly, so the test does not keep the list alive and expired() can show that closing
  // released it. A leftover event listener holding the list would be noticed there.
  std::weak_ptr<more_games> opened = list();
  const auto cross = render::find_shown_member("btn_close.png");
  ASSERT_TRUE(cross);
  fixture.tap(*cross);
  // One step moves the first tap's bounce along without finishing it, so the second tap lands
  // while the close is under way.
  app->step();
  fixture.tap(*cross);  // still bouncing: closes once
  app->advance(1000);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(scenes().overlay_name(), "");
  EXPECT_TRUE(opened.expired());
  // Events after closing reach nothing.
  global_events::instance().dispatch_event("on_config_downloaded");
  global_events::instance().dispatch_event("on_resource_downloaded", {{"file_name", "icon.png"}});
  EXPECT_EQ(scenes().current_scene_name(), "scenes.home");
}

TEST_F(MoreGamesTest, AsASceneTheCloseMovesOnAndTheSceneGoesWhenLeft) {
  set_games({{"game_1", game_with("One")}});
  // As a scene the list has nothing beneath it to return to, so the callback has to name the next
  // scene.
  ASSERT_TRUE(more_games::open_scene([&] { scenes().go_to("scenes.spa"); }));
  app->advance(500);
  EXPECT_EQ(scenes().current_scene_name(), more_games::scene_name);
  EXPECT_FALSE(list()->is_overlay);
  // A station's backdrop lies under everything else.
  const std::string* backdrop = file_name_of(*list()->view->children().front());
  // The pointer is null for an object without a file name, so it is checked before being read.
  ASSERT_NE(backdrop, nullptr);
  EXPECT_EQ(*backdrop, "background.png");
  list()->close();
  app->advance(1000);
  EXPECT_EQ(scenes().current_scene_name(), "scenes.spa");
  // Leaving must also drop the scene from the manager, not merely hide it.
  EXPECT_EQ(scenes().get_scene(more_games::scene_name), nullptr);
}

class MoreGamesButtonTest : public MoreGamesTest {
 protected:
  std::shared_ptr<more_games_button_group> draw() {
    auto button = more_games_button::instance().draw_button();
    scenes().get_scene("scenes.home")->view->insert(button);
    return button;
  }
  // The downloaded icon the face shows, by its file name; "" for the default one.
  std::string shown_icon(const more_games_button_group& button) const {
    const auto icon = std::dynamic_pointer_cast<platform::Group>(button.children().back());
    if (!icon || icon->num_children() == 0) return "<none>";
    const auto image = std::dynamic_pointer_cast<platform::Image>(icon->children().front());
    return image && image->resolved_path().parent_path() == support.path()
               ? image->resolved_path().filename().string()
               : "";
  }
};

TEST_F(MoreGamesButtonTest, CyclesEveryFiveSecondsAndWrapsPastAMissingNumber) {
  write_icon("one.png");
  write_icon("three.png");
  set_games({{"game_1", game_with("One", "one.png")}, {"game_3", game_with("Three", "three.png")}});
  auto button = draw();
  ASSERT_TRUE(button->visible);
  EXPECT_EQ(shown_icon(*button), "one.png");
  // Just past the five-second mark the old face is partly faded; 500 ms later the change must be
  // complete and the alpha back at exactly 1.
  app->advance(5000 + 100);
  EXPECT_LT(std::static_pointer_cast<platform::Group>(button->children().back())->alpha, 1)
      << "fading";
  app->advance(500);
  // Two games counted, but no "game_2": back to the first.
  EXPECT_EQ(shown_icon(*button), "one.png");
  EXPECT_EQ(more_games_button::instance().current_game_index, 1);
  EXPECT_EQ(std::static_pointer_cast<platform::Group>(button->children().back())->alpha, 1);
}

TEST_F(MoreGamesButtonTest, ShowsTheNextGameAndASingleGameNeverCycles) {
  write_icon("one.png");
  write_icon("two.png");
  set_games({{"game_1", game_with("One", "one.png")}, {"game_2", game_with("Two", "two.png")}});
  auto button = draw();
  // Covers the five-second wait and the 600 ms that the fade and swap are given in the test above.
  app->advance(5600);
  EXPECT_EQ(shown_icon(*button), "two.png");

  set_games({{"game_1", game_with("One", "missing.png")}});
  // The second button is drawn by the same more_games_button instance while the first was cycling,
  // so drawing it also has to end the running refresh timer.
  auto single = draw();
  EXPECT_EQ(shown_icon(*single), "") << "the default icon";
  EXPECT_FALSE(more_games_button::instance().refresh_timer.active());
  const auto face = single->children().back();
  // Long enough for two five-second cycles. Comparing the face by pointer would also catch a swap
  // to an identical icon.
  app->advance(11000);
  EXPECT_EQ(single->children().back(), face);
}

TEST_F(MoreGamesButtonTest, WithoutGamesTheButtonIsInvisibleAndTakesNoTap) {
  set_games(nlohmann::json::object());
  auto button = misc::instance().draw_more_games_button("home", "more_games_lumora", 1.5, true);
  scenes().get_scene("scenes.home")->view->insert(button);
  EXPECT_FALSE(button->visible);
  // The tap goes to the hidden button anyway, and no overlay may open from it.
  fixture.tap(*button);
  EXPECT_EQ(scenes().overlay_name(), "");
}

// Opened from home the list leaves the banner hidden; from the top menu it brings it back.
TEST_F(MoreGamesButtonTest, TapCarriesTheBannerFlagAndOpensTheList) {
  set_games({{"game_1", game_with("One")}});
  for (const bool keep_hidden : {true, false}) {
    SCOPED_TRACE(keep_hidden);
    auto button =
        misc::instance().draw_more_games_button("home", "more_games_lumora", 1.5, keep_hidden);
    scenes().get_scene("scenes.home")->view->insert(button);
    EXPECT_DOUBLE_EQ(button->x_scale, 1.5);
    fixture.tap(*button);
    // Read right after the tap, before time advances: the flag has to be set by the tap itself,
    // not once the list has opened.
    EXPECT_EQ(helper_library::instance().dont_restore_banner, keep_hidden);
    app->advance(500);
    EXPECT_EQ(scenes().overlay_name(), more_games::scene_name);
    // Each round closes the list and removes its button, so the next one starts from home with a
    // single button.
    list()->close();
    app->advance(1000);
    button->remove_self();
  }
  // One event per round, whichever way the banner flag was set.
  EXPECT_EQ(events_named("more_games_tapped").size(), 2u);
}

}  // namespace
}  // namespace game
