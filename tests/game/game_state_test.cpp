/*
 * Checks that values kept per game key outlive the game_state instance that took them. A restart
 * is imitated by unloading the module and asking for the instance again, which has to read its
 * file from the support folder. The tests either write through set_value and look at the resulting
 * file, or plant something unusable at its path, restart, and follow the recovery through the next
 * set. After a restart the tests work on the newly returned reference.
 */
#include "game/lib/game_state.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/app.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

using nlohmann::json;

class GameStateTest : public ::testing::Test {
 protected:
  // What a restart sees: the module made afresh from its file.
  game_state& restarted() {
    platform::modules().unload(game_state::module_name);
    return game_state::instance();
  }

  testing::test_app fixture;
  const platform::testing::ScratchFolder& support = fixture.support;
};

TEST_F(GameStateTest, ValuesSurviveARestartPerGameKey) {
  game_state& state = game_state::instance();
  EXPECT_EQ(state.get_value("game1", "content_version"), std::nullopt);
  ASSERT_TRUE(state.set_value("game1", "download_state", "downloaded"));
  ASSERT_TRUE(state.set_value("game1", "content_version", 3));
  // Same key under another game, and text where game1 has a number. The reads after the restart
  // show that neither the games nor the JSON types get mixed up.
  ASSERT_TRUE(state.set_value("game2", "content_version", "5"));
  EXPECT_EQ(state.get_value("game1", "download_state"), json("downloaded"));

  game_state& again = restarted();
  EXPECT_EQ(again.get_value("game1", "download_state"), json("downloaded"));
  EXPECT_EQ(again.get_value("game1", "content_version"), json(3));
  EXPECT_EQ(again.get_value("game2", "content_version"), json("5"));
  EXPECT_EQ(again.get_value("game2", "download_state"), std::nullopt);
  EXPECT_EQ(again.get_value("game3", "download_state"), std::nullopt);
  ASSERT_TRUE(again.set_value("game1", "content_version", 4));
  EXPECT_EQ(restarted().get_value("game1", "content_version"), json(4));
}

TEST_F(GameStateTest, EachSetWritesTheWholeStoreAtOnceAndLeavesNoTemporary) {
  game_state& state = game_state::instance();
  ASSERT_TRUE(state.set_value("game1", "content_version", 1));
  ASSERT_TRUE(state.set_value("game2", "content_version", 2));
  // Comparing the whole listing with a single name catches both a store that was not written and a
  // second file left beside it.
  EXPECT_EQ(platform::list_folder(platform::Folder::support, "."),
            std::vector<std::string>{game_state::file_name});
  const auto stored = platform::read_file(platform::Folder::support, game_state::file_name);
  ASSERT_TRUE(stored);
  EXPECT_EQ(json::parse(*stored),
            json({{"game1", {{"content_version", 1}}}, {"game2", {{"content_version", 2}}}}));
}

TEST_F(GameStateTest, DamagedFileCountsAsEmptyAndIsReplacedOnTheNextSet) {
  const std::string aside = std::string(game_state::file_name) + game_state::damaged_suffix;
  // Each one replaces the copy the one before left aside.
  for (const char* damaged : {"{\"game1\": {\"content_ver", "[1, 2]", "\x01\x02"}) {
    SCOPED_TRACE(damaged);
    // The stream is a temporary object, so the text is flushed and closed by the end of this
    // statement, before the restart reads it.
    std::ofstream(support / game_state::file_name, std::ios::trunc) << damaged;
    game_state& state = restarted();
    EXPECT_EQ(state.get_value("game1", "content_version"), std::nullopt);
    ASSERT_TRUE(state.set_value("game1", "content_version", 2));
    EXPECT_EQ(restarted().get_value("game1", "content_version"), json(2));
    EXPECT_EQ(platform::read_file(platform::Folder::support, aside), damaged);
  }
  // A folder in its place goes aside the same way.
  std::filesystem::remove(support / game_state::file_name);
  std::filesystem::remove(support / aside);
  // The file of the last pass had to go first, since no folder can be made at a path a file holds.
  // With "inside" the folder is not empty, so a plain remove could not clear it either.
  std::filesystem::create_directories(support / game_state::file_name / "inside");
  game_state& state = restarted();
  EXPECT_EQ(state.get_value("game1", "content_version"), std::nullopt);
  ASSERT_TRUE(state.set_value("game1", "content_version", 3));
  EXPECT_EQ(restarted().get_value("game1", "content_version"), json(3));
  EXPECT_TRUE(std::filesystem::is_directory(support / aside / "inside"));
}

}  // namespace
}  // namespace game
