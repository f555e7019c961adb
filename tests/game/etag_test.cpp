/*
 * Exercises the table of etags, kept by group and file name, first in memory and then through its
 * file on disk. Loading replaces the whole table, and content that can't be used is left out
 * instead of failing the load.
 */
#include "game/lib/etag_manager.h"
#include "platform/data.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

using nlohmann::json;

class EtagTest : public net_testing::NetClientTest {
 protected:
  void SetUp() override { start_app(); }
  static etag_manager& etags() { return etag_manager::instance(); }
};

TEST_F(EtagTest, UpdateAndRemoveTouchOnlyExistingGroups) {
  // The group doesn't exist yet, so update changes nothing; add and add_or_update do create it.
  etags().update("cdn", "asset_catalog.json", "\"a\"");
  EXPECT_EQ(etags().get("cdn", "asset_catalog.json"), std::nullopt);
  etags().remove("cdn", "asset_catalog.json");
  EXPECT_EQ(etags().table(), json::object());

  etags().add("cdn", "asset_catalog.json", "\"a\"");
  etags().add_or_update("cdn", "asset_catalog.json", "W/\"b\"");
  etags().add_or_update("moregames", "icon.png", "\"c\"");
  EXPECT_EQ(etags().get("cdn", "asset_catalog.json"), "W/\"b\"");
  EXPECT_EQ(etags().get("moregames", "icon.png"), "\"c\"");
  EXPECT_EQ(etags().get("moregames", "other.png"), std::nullopt);
  etags().remove("moregames", "icon.png");
  EXPECT_EQ(etags().get("moregames", "icon.png"), std::nullopt);
}

TEST_F(EtagTest, SavedTableLoadsBackExactlyAndDamageReadsAsEmpty) {
  // The weak prefix, the quotes and the backslash must all survive being written as JSON and read
  // back.
  etags().add("cdn", "update_2.zip", "W/\"weak \\\" quoted\"");
  ASSERT_TRUE(etags().save());
  etags().load();
  EXPECT_EQ(etags().get("cdn", "update_2.zip"), "W/\"weak \\\" quoted\"");

  struct Case {
    std::string contents;
    json table;
  };
  const Case cases[] = {
      {"{broken", json::object()},
      {"[1, 2]", json::object()},
      {R"({"cdn": {"a.zip": "\"x\"", "b.zip": 7}, "moregames": "oops"})",
       {{"cdn", {{"a.zip", "\"x\""}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents);
    ASSERT_TRUE(platform::write_file_atomic(support / "etags.json", c.contents));
    etags().load();
    EXPECT_EQ(etags().table(), c.table);
  }
  std::filesystem::remove(support / "etags.json");
  etags().load();
  EXPECT_EQ(etags().table(), json::object());
}

}  // namespace
}  // namespace game
