/*
 * Runs the whole game headless and checks how looks are kept, listed, opened, saved, deleted and
 * recovered after damage or a kill. The fixture starts the app, writes the wardrobe's picture,
 * walks scenes by script and compares look_gallery's answers with the files in its folder. Some
 * tests arrive on the stage as a player does, while others call add_look() directly to fill the
 * gallery quickly. Unloading the gallery's module stands for a restart, so whatever is read after
 * it has come from disk. The derived fixtures change only the screen profile or the settings the
 * game starts with.
 */
#include "game/scenes/gallery.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/game_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/look_gallery.h"
#include "game/lib/parental_gate.h"
#include "game/lib/render.h"
#include "game/scenes/show.h"
#include "platform/alert.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/data.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/modules.h"
#include "platform/scene.h"
#include "tests/game/salon_test_app.h"
#include "tests/platform/render_test_support.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using testing::salon_app;
using testing::test_app;

// A picture the wardrobe could have written: a solid colour of its own size.
platform::Capture solid_capture(int width, int height, std::uint8_t shade) {
  // Four bytes a pixel, all of the same value, the fourth channel included: 8 by 20 takes 640
  // bytes.
  return platform::Capture(
      width, height, width, height,
      std::vector<std::uint8_t>(static_cast<std::size_t>(width * height) * 4, shade));
}

// The whole game on the built content, headless, with the wardrobe's picture written by the test
// before each arrival on the stage.
class GalleryTest : public ::testing::Test {
 protected:
  // The game is started in this constructor, before the test body runs, so a fixture that needs
  // another screen or setting has to hand it over here.
  explicit GalleryTest(const char* profile_name = "phone",
                       const nlohmann::json& settings = nlohmann::json::object())
      : salon(profile_name, {}, settings) {
    salon.start();
    run("wait 400\n");
  }

  platform::App& app() { return *salon.app; }
  platform::SceneManager& scenes() { return salon.scenes(); }
  // A failed ASSERT leaves only this helper, not the test that called it; the later lines of the
  // test still run.
  void run(const std::string& lines) { ASSERT_EQ(salon.run(lines), 0) << salon.errors; }
  // Asks for the instance on each call because reload() unloads the module; a reference held
  // across a reload would be to the old one.
  look_gallery& kept() { return look_gallery::instance(); }
  fs::path folder() { return salon.fixture.support.path() / look_gallery::folder(); }
  const platform::AlertContent* open_alert() {
    return app().service<platform::Alerts>().open_alert();
  }

  // The wardrobe's picture of her in a colour of its own; its bytes.
  std::string dress(float red) {
    // The picture goes where the wardrobe saves its own, so the next arrival picks it up. The
    // bytes are read back from the file so that a test can compare them exactly with what the
    // gallery kept.
    const std::optional<fs::path> path = platform::resolve(
        helper_library::instance().SaveDirectory, game_config::instance().dressup_full_save);
    platform::testing::write_solid_png(*path, 40, 96, {red, 0.3f, 0.6f, 1});
    return *platform::read_file(*path);
  }
  // Arrives on the stage from the wardrobe as it leads on, past the rate prompt of the first
  // arrival.
  void arrive() {
    // The stage has to be entered from the wardrobe, so go there first unless it is already the
    // current scene. Entering it does not write a picture here; call dress() beforehand for a new
    // look.
    if (scenes().current_scene_name() != show_stage::previous_scene_name) {
      ASSERT_TRUE(scenes().go_to(show_stage::previous_scene_name, platform::SceneEffect::none, 0));
      run("wait 100\n");
    }
    // The width and height handed to the stage are what the kept look records; the first test
    // finds 95 and 232 again in each entry.
    ASSERT_TRUE(scenes().go_to(show_stage::scene_name, platform::SceneEffect::none, 0,
                               {{"width", 95}, {"height", 232}}));
    run("wait 100\nexpect-scene scenes.show\n");
    // The prompt is answered only if it is open, so later arrivals without one pass straight
    // through.
    if (const platform::AlertContent* alert = open_alert(); alert && alert->title == "Rate")
      run("alert 1\nwait 100\n");
  }
  // EXPECT is used because ASSERT cannot stand in a function that returns a value. A failure can
  // therefore end in a null pointer, which callers must check.
  std::shared_ptr<gallery> open_gallery() {
    EXPECT_TRUE(scenes().go_to(gallery::scene_name, platform::SceneEffect::none, 0));
    run("wait 100\nexpect-scene scenes.gallery\n");
    return std::dynamic_pointer_cast<gallery>(scenes().get_scene(gallery::scene_name));
  }
  // The looks in the grid, in its order.
  static std::vector<std::string> cards(const gallery& scene) {
    std::vector<std::string> names;
    for (const auto& cell : scene.grid->content().children()) names.push_back(cell->name);
    return names;
  }
  // As the next start finds it.
  void reload() { ASSERT_TRUE(platform::modules().unload(look_gallery::module_name)); }
  // The numbers in the order looks() gives them, which the tests expect to be newest first.
  std::vector<int> ids() {
    std::vector<int> numbers;
    for (const kept_look& look : kept().looks()) numbers.push_back(look.id);
    return numbers;
  }

  salon_app salon;
};

TEST_F(GalleryTest, EveryArrivalKeepsItsLookOnceNewestFirst) {
  std::vector<std::string> pictures;
  for (float red : {0.1f, 0.5f, 0.9f}) {
    pictures.push_back(dress(red));
    arrive();
  }
  ASSERT_EQ(ids(), (std::vector<int>{3, 2, 1}));
  const std::vector<kept_look> looks = kept().looks();
  for (std::size_t n = 0; n < looks.size(); ++n) {
    SCOPED_TRACE(looks[n].id);
    // Looks run newest first and pictures oldest first, so look n pairs with picture 2 - n: look
    // 3, at index 0, must hold the bytes of pictures[2].
    EXPECT_EQ(platform::read_file(folder() / looks[n].picture()), pictures[2 - n]);
    EXPECT_DOUBLE_EQ(looks[n].width, 95);
    EXPECT_DOUBLE_EQ(looks[n].height, 232);
    // The date depends on the clock, so only its length is compared: 16 characters.
    EXPECT_EQ(looks[n].date.size(), std::string("2026-12-24 09:41").size());
  }
  // The thumbnail is the picture made small, at the screen's pixels.
  const std::string png = *platform::read_file(folder() / looks[0].thumbnail());
  // A PNG opens with an 8-byte signature, then a 4-byte length and the 4 letters IHDR, so the
  // width stands at byte 16 and the height at byte 20. Reading both needs the first 24 bytes.
  ASSERT_GT(png.size(), 24u);
  // Each byte is made unsigned before it is widened; a plain char of 0x80 or more could be
  // negative and would spoil the higher bits.
  const auto big_endian = [&](std::size_t at) {
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  const double scale = app().metrics().content_scale;
  // thumbnail_height is in content units, so the picture's pixel height is that times the content
  // scale.
  EXPECT_NEAR(big_endian(20), look_gallery::thumbnail_height * scale, 1);
  // Whole pixels: the width is rounded out at both edges.
  EXPECT_NEAR(big_endian(16), 95.0 / 232 * look_gallery::thumbnail_height * scale, 2);
  auto small = std::make_shared<platform::Image>(
      platform::Folder::support, look_gallery::file_in_folder(looks[0].thumbnail()), 20, 40);
  small->x = 10;
  small->y = 20;
  const std::optional<platform::Capture> drawn = platform::capture_object(app(), *small);
  ASSERT_TRUE(drawn);
  // The newest look was dressed with red 0.9, and the middle of its thumbnail has to show that
  // colour again. The tolerance leaves room for scaling and for eight-bit colour.
  EXPECT_NEAR(drawn->pixel(drawn->pixel_width() / 2, drawn->pixel_height() / 2).r, 0.9, 0.02);

  // Start over cancelled, back to the wardrobe and on again in the same look: nothing more.
  run("tap-on icon_next_scene\nwait 100\nalert 2\nwait 400\n"
      "tap-on icon_previous_scene\nwait 1000\nexpect-scene scenes.dressup\n");
  // The wardrobe is already on screen and its picture has not been dressed anew, so this arrival
  // brings the look that was kept last.
  arrive();
  EXPECT_EQ(ids(), (std::vector<int>{3, 2, 1}));
  // Without a picture of the wardrobe's nothing is kept.
  fs::remove(*platform::resolve(helper_library::instance().SaveDirectory,
                                game_config::instance().dressup_full_save));
  run("tap-on icon_previous_scene\nwait 1000\n");
  arrive();
  EXPECT_EQ(ids(), (std::vector<int>{3, 2, 1}));
}

// Checks the limit and the numbering together: a dropped number is not given out again, neither at
// once nor after a restart.
TEST_F(GalleryTest, TheSixtyFirstLookDropsTheOldestAndNumbersGoOnAfterARestart) {
  const platform::Capture thumbnail = solid_capture(8, 20, 200);
  // Runs from 0 up to and including the limit, which makes one look too many. Numbers start at 1,
  // so look n + 1 holds "picture n" and look_2.png must read "picture 1".
  for (int n = 0; n <= static_cast<int>(look_gallery::max_looks); ++n)
    ASSERT_TRUE(kept().add_look("picture " + std::to_string(n), thumbnail, 40, 96));
  std::vector<int> expected;
  // With 61 looks added and the oldest gone, 61 down to 2 remain, which is sixty.
  for (int id = 61; id >= 2; --id) expected.push_back(id);
  EXPECT_EQ(ids(), expected);
  EXPECT_FALSE(fs::exists(folder() / "look_1.png"));
  EXPECT_FALSE(fs::exists(folder() / "look_1_thumbnail.png"));
  EXPECT_EQ(platform::read_file(folder() / "look_2.png"), "picture 1");

  reload();
  EXPECT_EQ(ids(), expected);
  ASSERT_TRUE(kept().add_look("picture 61", thumbnail, 40, 96));
  // The next number after the restart is 62, and adding it pushes out look 2, so the list now ends
  // at 3.
  EXPECT_EQ(ids().front(), 62);
  EXPECT_EQ(ids().back(), 3);
  EXPECT_EQ(ids().size(), look_gallery::max_looks);
}

TEST_F(GalleryTest, ADamagedOrMissingPictureIsLeftOutAndADamagedIndexIsKeptAside) {
  const platform::Capture thumbnail = solid_capture(8, 20, 200);
  const std::string picture = dress(0.5f);
  // add_look() itself accepts equal pictures as separate looks, which gives numbers 1 to 4 here;
  // skipping a repeated look belongs to the arrival on the stage.
  for (int n = 0; n < 4; ++n) ASSERT_TRUE(kept().add_look(picture, thumbnail, 40, 96));
  // Three kinds of damage, all done before the scene opens: look 2 loses a readable thumbnail,
  // look 3 its picture file, and look 4 keeps a good thumbnail over an unreadable picture. Only
  // look 1 stays whole.
  platform::write_file_atomic(folder() / "look_2_thumbnail.png", "not a picture");
  fs::remove(folder() / "look_3.png");
  // A picture that cannot be drawn opens nothing: the grid stays.
  platform::write_file_atomic(folder() / "look_4.png", "not a picture either");
  const std::shared_ptr<gallery> scene = open_gallery();
  ASSERT_TRUE(scene);
  // Look 4 still has a card because its thumbnail can be drawn; its bad picture shows only when it
  // is opened.
  EXPECT_EQ(cards(*scene), (std::vector<std::string>{"look_4", "look_1"}));
  EXPECT_FALSE(scene->open_look(4));
  EXPECT_FALSE(scene->open_look(3));
  // A refused open must leave the grid in place, so that the player can go on and choose look 1.
  EXPECT_TRUE(scene->grid);
  EXPECT_TRUE(scene->open_look(1));

  // An index that cannot be read goes aside, as does one with a number past any look's, which
  // would not fit an int; the gallery starts empty and keeps again.
  for (const char* damaged :
       {"not json", "[1, 2]", R"({"looks": 7})", R"({"next_id": 1e20, "looks": []})",
        R"({"next_id": 4294967297, "looks": []})",
        R"({"next_id": 2, "looks": [{"id": 4294967297, "width": 40, "height": 96}]})"}) {
    // 4294967297 is 2^32 + 1, which cut down to 32 bits would pass for look 1. The range therefore
    // has to be checked before the number becomes an int.
    SCOPED_TRACE(damaged);
    // Unload first and write the damaged index afterwards, so that the next kept() has to read it
    // from disk.
    reload();
    platform::write_file_atomic(folder() / look_gallery::index_name, damaged);
    EXPECT_TRUE(kept().looks().empty());
    // The damaged text is kept byte for byte under a name of its own, and each round's text takes
    // the place of the one before.
    EXPECT_EQ(platform::read_file(folder() / "index.json.damaged"), damaged);
    EXPECT_TRUE(kept().add_look("picture", thumbnail, 40, 96));
    EXPECT_EQ(kept().looks().size(), 1u);
  }
}

// After a damaged index the gallery is empty, but the old pictures are still in the folder. New
// looks must not take their file names, and the tidying at a later start must not delete them.
TEST_F(GalleryTest, ThePicturesOfADamagedIndexAreNeitherOverwrittenNorSweptAway) {
  const platform::Capture thumbnail = solid_capture(8, 20, 200);
  ASSERT_TRUE(kept().add_look("before the damage", thumbnail, 40, 96));
  reload();
  platform::write_file_atomic(folder() / look_gallery::index_name, "not json");
  // Asking for the looks makes the gallery read the damaged index before anything is added.
  ASSERT_TRUE(kept().looks().empty());
  const std::optional<kept_look> after = kept().add_look("after the damage", thumbnail, 40, 96);
  ASSERT_TRUE(after);
  // Number 1 would write over look_1.png, the only copy of the earlier look.
  EXPECT_NE(after->id, 1);
  // The next run, with the new index whole, still leaves the old picture for mending.
  reload();
  EXPECT_EQ(ids(), std::vector<int>{after->id});
  // The new index does not name look 1, yet its files survive this second start too.
  EXPECT_EQ(platform::read_file(folder() / "look_1.png"), "before the damage");
  EXPECT_TRUE(fs::exists(folder() / "look_1_thumbnail.png"));
}

TEST_F(GalleryTest, HomesButtonOpensTheGridAndATapOpensTheLookLargeWhereTheShowHadHer) {
  const platform::Capture thumbnail = solid_capture(8, 20, 200);
  // A red of 0.2 times n gives each look its own colour. The picture is 40 by 96 pixels but is
  // kept with a size of 95 by 232, which lets the check on the opened look tell the two apart.
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(kept().add_look(dress(0.2f * n), thumbnail, 95, 232));
  run("tap-on btn_gallery\nwait 600\nexpect-scene scenes.gallery\n");
  // Fetched after the tap, because the gallery scene is made on the way there.
  auto scene = std::dynamic_pointer_cast<gallery>(scenes().get_scene(gallery::scene_name));
  ASSERT_TRUE(scene);
  EXPECT_EQ(cards(*scene),
            (std::vector<std::string>{"look_5", "look_4", "look_3", "look_2", "look_1"}));
  // The newest, first in the grid.
  test_app& fixture = salon.fixture;
  fixture.tap(*scene->grid->content().children().front());
  run("wait 400\nexpect-visible btn_save\nexpect-visible btn_delete\n");
  ASSERT_TRUE(scene->opened);
  EXPECT_EQ(scene->opened->id, 5);
  // The place of the girl comes from the show's own layout data, so the test follows along if that
  // layout moves.
  const std::optional<nlohmann::json> girl = render::instance().get_image_info("show", "girl");
  ASSERT_TRUE(girl);
  const auto& look = scene->page->children().front();
  EXPECT_EQ(look->name, "look");
  EXPECT_DOUBLE_EQ(look->x, (*girl)["center_x"].get<double>());
  EXPECT_DOUBLE_EQ(look->y, (*girl)["center_y"].get<double>());
  // The look is drawn at its kept width, 95, and not at the 40 pixels of its file.
  EXPECT_DOUBLE_EQ(look->width(), 95);

  // Saved as a photo, the buttons out of it and back on screen afterwards.
  run("tap-on btn_save\nwait 400\n");
  const fs::path photos = salon.fixture.temporary.path() / "photos";
  ASSERT_TRUE(fs::exists(photos));
  // Exactly one file: one tap on save makes one photo.
  EXPECT_EQ(std::distance(fs::directory_iterator(photos), fs::directory_iterator()), 1);
  // The controls are hidden while the photo is taken; if they stayed hidden the player could not
  // get back to the grid.
  EXPECT_TRUE(scene->look_controls->visible);

  // Back to the grid, back home.
  run("tap-on btn_back\nwait 400\nexpect-visible heading\n");
  EXPECT_FALSE(scene->opened);
  run("tap-on btn_back\nwait 600\nexpect-scene scenes.home\n");
  // Leaving for home removes the scene from the manager. The local pointer still holds the object,
  // so the manager is asked instead.
  EXPECT_FALSE(scenes().get_scene(gallery::scene_name));
}

// Runs the deletion with the kids category off and on; the setting has to be in place before the
// game starts, so it goes through the constructor.
class GalleryDeleteTest : public GalleryTest, public ::testing::WithParamInterface<bool> {
 protected:
  GalleryDeleteTest() : GalleryTest("phone", {{"kids_category", GetParam()}}) {}
};

TEST_P(GalleryDeleteTest, DeleteAsksFirstThenRemovesThePictureItsThumbnailAndItsEntry) {
  const platform::Capture thumbnail = solid_capture(8, 20, 200);
  const std::string picture = dress(0.5f);
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(kept().add_look(picture, thumbnail, 40, 96));
  std::shared_ptr<gallery> scene = open_gallery();
  ASSERT_TRUE(scene && scene->open_look(2));
  // With the kids category on, a parental gate stands before the confirmation. The answer is typed
  // one digit at a time: 42 would tap btn_digit_4 and then btn_digit_2. With it off there is no
  // gate and this does nothing.
  const auto pass_gate = [&] {
    if (!GetParam()) return;
    run("wait 500\n");
    ASSERT_TRUE(parental_gate::instance().is_open());
    for (char digit : std::to_string(parental_gate::instance().asked().value()))
      run("tap-on btn_digit_" + std::string(1, digit) + "\nwait 250\n");
  };
  // "No" keeps it.
  run("tap-on btn_delete\nwait 300\n");
  pass_gate();
  run("wait 500\nexpect-overlay shared.scenes.confirm\ntap-on btn_no\nwait 800\n"
      "expect-overlay \n");
  EXPECT_EQ(ids(), (std::vector<int>{3, 2, 1}));
  // "Yes" deletes it.
  run("tap-on btn_delete\nwait 300\n");
  pass_gate();
  run("wait 500\ntap-on btn_yes\nwait 800\nexpect-visible heading\n");
  // The remaining looks keep their numbers; closing the gap would part them from their files.
  EXPECT_EQ(ids(), (std::vector<int>{3, 1}));
  EXPECT_FALSE(fs::exists(folder() / "look_2.png"));
  EXPECT_FALSE(fs::exists(folder() / "look_2_thumbnail.png"));
  // The index is read from disk rather than through kept(), which shows that the deletion was
  // written and not just made in memory.
  const std::optional<nlohmann::json> index =
      platform::json_read_file(folder() / look_gallery::index_name);
  ASSERT_TRUE(index);
  EXPECT_EQ(index->at("looks").size(), 2u);
  // The same scene object is looked at again: its grid has to drop the card without being
  // reopened.
  EXPECT_EQ(cards(*scene), (std::vector<std::string>{"look_3", "look_1"}));
}

INSTANTIATE_TEST_SUITE_P(KidsCategory, GalleryDeleteTest, ::testing::Bool());

class GalleryOffTest : public GalleryTest {
 protected:
  GalleryOffTest() : GalleryTest("phone", {{"gallery", false}}) {}
};

TEST_F(GalleryOffTest, WithTheSettingOffHomeHasNoButtonAndNoLookIsKept) {
  // Calls salon.run() directly because the script is meant to fail; the fixture's run() would
  // report that as a test failure.
  EXPECT_EQ(salon.run("expect-visible btn_gallery\n"), 1);
  dress(0.4f);
  arrive();
  EXPECT_TRUE(kept().looks().empty());
  // With the gallery off an arrival does not even create the folder.
  EXPECT_FALSE(fs::exists(folder()));
}

// The key is changed on the running game without a reload, so the gallery has to notice the change
// by itself and turn to the other folder.
TEST_F(GalleryTest, EachGameInAHostKeepsItsOwnGalleryUnderItsKey) {
  helper_library& helper = helper_library::instance();
  helper.set_container_build(true);
  helper.set_game_app();
  const platform::Capture thumbnail = solid_capture(8, 20, 200);
  helper.current_container_game_key = "game_a";
  ASSERT_TRUE(kept().add_look("a", thumbnail, 40, 96));
  EXPECT_TRUE(fs::exists(salon.fixture.support.path() / "gallery/game_a/look_1.png"));
  helper.current_container_game_key = "game_b";
  EXPECT_TRUE(kept().looks().empty());
  // Two looks go to game_b, so a list shared between the games would show up as more than the
  // single look expected for game_a below.
  ASSERT_TRUE(kept().add_look("b", thumbnail, 40, 96));
  ASSERT_TRUE(kept().add_look("b", thumbnail, 40, 96));
  helper.current_container_game_key = "game_a";
  EXPECT_EQ(ids(), std::vector<int>{1});
  // A key that is no plain name keeps nothing anywhere.
  for (const char* key : {"..", "game/../../x", ""}) {
    SCOPED_TRACE(key);
    helper.current_container_game_key = key;
    EXPECT_FALSE(kept().add_look("x", thumbnail, 40, 96));
    EXPECT_TRUE(kept().looks().empty());
  }
  // The key "game/../../x" joined below the gallery folder would lead back up to x beside it,
  // which is where a stray folder would turn up.
  EXPECT_FALSE(fs::exists(salon.fixture.support.path() / "x"));
}

// A child process adds and removes looks until it is killed at a chosen moment; the parent then
// starts the gallery anew and checks that index and files agree.
TEST_F(GalleryTest, AKillWhileKeepingOrDeletingLeavesTheGalleryReadable) {
  const platform::Capture thumbnail = solid_capture(40, 96, 200);
  for (std::size_t n = 0; n < look_gallery::max_looks; ++n)
    ASSERT_TRUE(kept().add_look("small", thumbnail, 40, 96));
  // Pictures large enough that a kill lands midway through their writing, at a different step
  // each round: after so many changes seen in the gallery's folder.
  const std::string large(8 << 20, 'p');
  for (int kill_after : {1, 2, 3, 4, 5, 7, 9, 12}) {
    SCOPED_TRACE(kill_after);
    // The watch is set before the fork, so even the child's first change is counted.
    const int watch = inotify_init1(0);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, folder().c_str(),
                                IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_CLOSE_WRITE),
              0);
    const pid_t keeper = fork();
    ASSERT_GE(keeper, 0);
    // The child works on the same folder on disk but on its own copy of memory. It leaves through
    // _exit(), because an ordinary return would go on with the test and its cleanup in a second
    // process.
    if (keeper == 0) {
      for (int round = 0; round < 50; ++round) {
        const std::optional<kept_look> look = kept().add_look(large, thumbnail, 40, 96);
        // Starting from looks 60 to 1, adding 61 drops 1, and removing 31 leaves 59. The next
        // round adds 62, making 60, and removes 32. The count thus moves between 59 and 60, and
        // the number removed is one that is still there.
        if (!look || !kept().remove_look(look->id - 30)) _exit(1);
      }
      _exit(0);
    }
    for (int seen = 0; seen < kill_after;) {
      // The buffer is read as inotify_event records, so it needs their alignment.
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = read(watch, buffer, sizeof buffer);
      // One read can bring several events, each a fixed header followed by len bytes of name; the
      // step must cover both parts. The count can therefore pass kill_after a little.
      for (ssize_t at = 0; got > 0 && at < got; ++seen)
        at += static_cast<ssize_t>(sizeof(inotify_event) +
                                   reinterpret_cast<const inotify_event*>(buffer + at)->len);
    }
    kill(keeper, SIGKILL);
    int status = 0;
    // kill() only sends the signal. Waiting here makes sure that the writer is gone before the
    // folder is read.
    waitpid(keeper, &status, 0);
    close(watch);
    // An exit of its own, whether after 50 rounds or on an error, would mean that this round
    // tested no interruption.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the keeper ended before it was killed";

    // The next start reads whole looks only and leaves nothing in the folder they do not name.
    reload();
    const std::vector<kept_look> looks = kept().looks();
    // One below the limit is allowed because the kill may land between a removal and the next
    // addition.
    EXPECT_GE(looks.size(), look_gallery::max_looks - 1);
    EXPECT_LE(looks.size(), look_gallery::max_looks);
    std::set<std::string> named = {look_gallery::index_name};
    for (const kept_look& look : looks) {
      const std::optional<std::string> bytes = platform::read_file(folder() / look.picture());
      ASSERT_TRUE(bytes) << look.id;
      EXPECT_TRUE(*bytes == "small" || *bytes == large) << look.id;
      // The checksum in the entry must belong to the bytes on disk, so a picture from one look
      // beside the entry of another is caught as well.
      EXPECT_EQ(platform::md5_hex(*bytes), look.md5);
      named.insert(look.picture());
      named.insert(look.thumbnail());
    }
    // Half-written files and pictures of dropped looks would show up here as names that no look
    // claims.
    for (const auto& entry : fs::directory_iterator(folder()))
      EXPECT_TRUE(named.contains(entry.path().filename().string())) << entry.path();
  }
}

// A dozen looks of the three models, in the grid and one opened, on each kind of screen; the
// screenshots stay to be looked at.
class GalleryScreenshotTest : public GalleryTest,
                              public ::testing::WithParamInterface<const char*> {
 protected:
  GalleryScreenshotTest() : GalleryTest(GetParam()) {}
};

TEST_P(GalleryScreenshotTest, ADozenLooksAndOneOpened) {
  const fs::path out = fs::path(SALON_TEST_OUTPUT) / "gallery" / GetParam();
  // Screenshots of an earlier run go first, so those found afterwards belong to this one.
  fs::remove_all(out);
  fs::create_directories(out);
  const std::string suffix = app().image_suffix();
  for (int n = 0; n < 12; ++n) {
    // Takes the three models in turn: looks 0, 3, 6 and 9 show jessie.
    const char* model = std::array{"jessie", "ashley", "nicki"}[n % 3];
    const fs::path picture = fs::path(SALON_RESOURCE_DIR) / "images/home" /
                             ("model_" + std::string(model) + suffix + ".png");
    fs::copy_file(picture,
                  *platform::resolve(helper_library::instance().SaveDirectory,
                                     game_config::instance().dressup_full_save),
                  fs::copy_options::overwrite_existing);
    arrive();
  }
  // Each picture comes back on every third arrival and is still kept, so an equal look further
  // back in the gallery does not stop a new one.
  EXPECT_EQ(kept().looks().size(), 12u);
  run("tap-on icon_next_scene\nwait 100\nalert 1\nwait 1000\nexpect-scene scenes.home\n"
      "screenshot " +
      (out / "home.png").string() +
      "\ntap-on btn_gallery\nwait 800\nexpect-scene scenes.gallery\n"
      "screenshot " +
      (out / "grid.png").string() +
      "\ndrag-on grid 0 -300 400\nwait 1500\n"
      "screenshot " +
      (out / "grid_scrolled.png").string() +
      "\ntap-on look_card\nwait 1200\n"
      "screenshot " +
      (out / "look.png").string() + "\n");
  auto scene = std::dynamic_pointer_cast<gallery>(scenes().get_scene(gallery::scene_name));
  ASSERT_TRUE(scene && scene->opened);
}

INSTANTIATE_TEST_SUITE_P(Screens, GalleryScreenshotTest, ::testing::Values("phone", "tablet"));

class GalleryHomeButtonTest : public GalleryTest,
                              public ::testing::WithParamInterface<const char*> {
 protected:
  GalleryHomeButtonTest() : GalleryTest(GetParam()) {}
};

// Home's button is whole inside the safe area and clear of everything else a child taps there,
// the return to the store of a hosted game included.
TEST_P(GalleryHomeButtonTest, LiesInsideTheSafeAreaClearOfHomesOtherButtons) {
  helper_library& helper = helper_library::instance();
  // A container build is what brings the return to the store onto home.
  helper.set_container_build(true);
  helper.preload_shared_json("store_misc");
  ASSERT_TRUE(scenes().go_to("scenes.spa"));
  // Home was already built when the fixture started, before the container flag was set. It is left
  // for another scene, removed and built again so that it takes the flag into account.
  helper_library::remove_scene_entirely("scenes.home");
  ASSERT_TRUE(scenes().go_to("scenes.home"));
  run("wait 400\nexpect-scene scenes.home\nexpect-visible btn_gallery\nexpect-visible "
      "return_to_store\n");
  std::optional<platform::Bounds> button;
  std::map<std::string, platform::Bounds> others;
  for (const auto& object : render::get_all_stage_objects()) {
    // Hidden objects cannot be tapped and so do not count as obstacles.
    if (!object->is_shown()) continue;
    const std::string key = layout_key_of(*object);
    if (key == "btn_gallery") button = object->content_bounds();
    if (key.starts_with("button_") || key == "title" || key == "return_to_store" ||
        object->name == "privacy_policy")
      others[key.empty() ? object->name : key] = object->content_bounds();
  }
  ASSERT_TRUE(button);
  // Fixes the number found, so that a renamed button cannot slip out of the comparison unnoticed.
  EXPECT_EQ(others.size(), 6u);
  const bounds safe = render::instance().bounds_main;
  EXPECT_GE(button->minx, safe.minx);
  EXPECT_GE(button->miny, safe.miny);
  EXPECT_LE(button->maxx, safe.maxx);
  EXPECT_LE(button->maxy, safe.maxy);
  // Two boxes are apart if one ends before the other begins on either axis. Sharing an edge is
  // allowed: a button ending at 100 is clear of one that starts at 100.
  for (const auto& [key, other] : others)
    EXPECT_TRUE(button->maxx <= other.minx || other.maxx <= button->minx ||
                button->maxy <= other.miny || other.maxy <= button->miny)
        << key;
}

INSTANTIATE_TEST_SUITE_P(Screens, GalleryHomeButtonTest,
                         ::testing::Values("phone", "tall_phone", "tablet"));

}  // namespace
}  // namespace game
