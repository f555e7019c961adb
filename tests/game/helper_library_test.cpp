/*
 * Exercises the helper module that the game's other code leans on: detecting platform, store and
 * build, choosing store configuration, keeping a registry of JSON documents, storing files, and
 * assorted string, table, random and display helpers. Tests that need an app share a fixture with
 * scratch folders and feed init_variables a made-up SystemInfo, so one machine can play every
 * store. That call also resets the container state, so container flags are set after it. The
 * static helpers are tested without an app where they need none. Failure is mostly reported
 * through false, a null pointer or an empty optional, and the tests pin down which.
 */
#include "game/lib/helper_library.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/alert.h"
#include "platform/app.h"
#include "platform/data.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/native.h"
#include "platform/plugins.h"
#include "platform/settings.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::Folder;

class HelperLibraryTest : public ::testing::Test {
 protected:
  // Comes first because the members below refer into it and are initialised in order of
  // declaration. The data is writable since some tests rewrite documents under resources in place,
  // such as json/confirm.json.
  testing::test_app fixture{{.data = "core", .writable_data = true, .app = {.content_width = 450}}};
  platform::testing::ScratchFolder &resources = fixture.resources, &support = fixture.support,
                                   &temporary = fixture.temporary;
  platform::App& app = *fixture.app;
  helper_library& helper = helper_library::instance();
};

// Describes a device for init_variables. The device id is a fixed text, which lets a test search
// the log for it.
platform::SystemInfo system(std::string platform_name, bool simulator, std::string store,
                            std::string version) {
  platform::SystemInfo info;
  info.platform = std::move(platform_name);
  info.simulator = simulator;
  info.target_store = std::move(store);
  info.version = std::move(version);
  info.device_id = "0123456789abcdef0123456789abcdef";
  return info;
}

TEST_F(HelperLibraryTest, StoreAndBuildFlavourFollowPlatformTargetAndVersion) {
  struct Case {
    const char* platform;
    bool simulator;
    const char* target;
    const char* version;
    const char* reported_platform;
    const char* store;
    const char* build;
  };
  // On iOS the store is apple whatever the target says. On Android it is amazon for that target
  // and google otherwise, "none" included. The version counts towards the build only on amazon:
  // trimmed and in any letter case, its leading word picks paid or ftu, so "  paid 2.1 " gives
  // paid. A bare "FTU" with no number after it, a plain number and an empty version all give free.
  const Case cases[] = {
      {"ios", false, "apple", "PAID 1.0", "ios", "apple", "free"},
      {"ios", false, "google", "PAID 1.0", "ios", "apple", "free"},
      {"ios", true, "none", "", "ios_sim", "apple", "free"},
      {"android", false, "google", "PAID 1.0", "android", "google", "free"},
      {"android", false, "google", "ftu-3", "android", "google", "free"},
      {"android", false, "none", "PAID 1.0", "android", "google", "free"},
      {"android", false, "amazon", "PAID 1.0", "android", "amazon", "paid"},
      {"android", false, "amazon", "  paid 2.1 ", "android", "amazon", "paid"},
      {"android", false, "amazon", "ftu-1.0", "android", "amazon", "ftu"},
      {"android", false, "amazon", "FtU-1.0", "android", "amazon", "ftu"},
      {"android", false, "amazon", "Free 1.0", "android", "amazon", "free"},
      {"android", false, "amazon", "FTU", "android", "amazon", "free"},
      {"android", false, "amazon", "1.0.3", "android", "amazon", "free"},
      {"android", false, "amazon", "", "android", "amazon", "free"},
      {"android", true, "amazon", "PAID 1.0", "android_sim", "amazon", "paid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + (c.simulator ? " sim " : " ") + c.target + " '" +
                 c.version + "'");
    // Every row runs on the same helper, so a value that init_variables failed to overwrite would
    // show up as a mismatch in a later row.
    helper.init_variables(system(c.platform, c.simulator, c.target, c.version));
    EXPECT_EQ(helper.platform, c.reported_platform);
    EXPECT_EQ(helper.store, c.store);
    EXPECT_EQ(helper.build, c.build);
    EXPECT_EQ(helper.store_build, std::string(c.store) + "_" + c.build);
  }
}

TEST_F(HelperLibraryTest, PlatformFlagsPictureFolderAndSimulatorVersion) {
  helper.init_variables(system("android", false, "amazon", "PAID 1.0"));
  EXPECT_TRUE(helper.is_android && helper.is_android_or_sim && helper.is_amazon);
  EXPECT_FALSE(helper.is_ios_or_sim || helper.is_google_or_sim);
  EXPECT_EQ(helper.SaveDirectory, Folder::support);

  // On the simulator the exact flags are off and the wider "or_sim" ones are on, so code has to
  // choose between the two on purpose.
  helper.init_variables(system("android", true, "google", ""));
  EXPECT_FALSE(helper.is_android || helper.is_google);
  EXPECT_TRUE(helper.is_android_or_sim && helper.is_google_or_sim);
  // The empty version is replaced by a default here on the simulator, while the iOS device below
  // reports it empty as given.
  EXPECT_EQ(helper.version, "1.0");
  EXPECT_EQ(helper.SaveDirectory, Folder::temporary);

  helper.init_variables(system("ios", false, "apple", ""));
  EXPECT_TRUE(helper.is_ios && helper.is_apple);
  EXPECT_EQ(helper.version, "");
  EXPECT_EQ(helper.SaveDirectory, Folder::temporary);
}

TEST_F(HelperLibraryTest, InitVariablesResetsContainerStateAndKeepsDeviceIdOutOfTheBanner) {
  helper.set_container_build(true);
  helper.set_game_app();
  helper.current_container_game_key = "game1";
  helper.next_scene = "scenes.spa";
  // Throws away what was logged so far, so that the next take_log returns what init_variables
  // wrote and nothing older.
  fixture.take_log();
  helper.init_variables(system("android", false, "google", "1.0"));
  const std::string banner = fixture.take_log();
  EXPECT_FALSE(helper.is_container_build);
  EXPECT_TRUE(helper.is_host_app);
  EXPECT_FALSE(helper.current_container_game_key || helper.next_scene);
  EXPECT_EQ(helper.device_id, "0123456789abcdef0123456789abcdef");
  EXPECT_NE(banner.find("google_free"), std::string::npos);
  // The id is kept in device_id for callers but must not appear in the log, where the store and
  // build names do.
  EXPECT_EQ(banner.find(helper.device_id), std::string::npos);
}

TEST_F(HelperLibraryTest, StoreConfigurationLookup) {
  // Each entry carries its own key as id, so the checks can tell which key a lookup ended up with.
  // There is deliberately no plain "apple" entry.
  helper.init_config({{"amazon_paid", {{"id", "amazon_paid"}}},
                      {"amazon", {{"id", "amazon"}}},
                      {"google", {{"id", "google"}}},
                      {"google_free", {{"id", "google_free"}}},
                      {"apple_paid", {{"id", "apple_paid"}}}});
  // A missing entry turns into "-", so a failed lookup shows as a readable mismatch instead of a
  // null dereference.
  auto id_of = [](const json* entry) { return entry ? (*entry)["id"].get<std::string>() : "-"; };

  helper.init_variables(system("android", false, "amazon", "PAID 1.0"));
  EXPECT_EQ(helper.store_build, "amazon_paid");
  EXPECT_EQ(id_of(helper.get_appstore_config()), "amazon_paid");
  EXPECT_EQ(id_of(helper.get_paid_appstore_config()), "amazon_paid");
  // For a paid Amazon build the container flag moves the paid lookup from "amazon_paid" to
  // "amazon" and leaves the ordinary lookup where it was.
  helper.set_container_build(true);
  EXPECT_EQ(id_of(helper.get_paid_appstore_config()), "amazon");
  EXPECT_EQ(id_of(helper.get_appstore_config()), "amazon_paid");

  helper.init_variables(system("android", false, "google", ""));
  EXPECT_EQ(id_of(helper.get_appstore_config()), "google_free");
  // Set again because init_variables has just cleared it. For a free Google build it is the
  // ordinary lookup that moves, from "google_free" to "google".
  helper.set_container_build(true);
  EXPECT_EQ(id_of(helper.get_appstore_config()), "google");

  // Apple looks up the plain store key, which the game's own table does not carry.
  helper.init_variables(system("ios", false, "apple", ""));
  EXPECT_EQ(helper.get_appstore_config(), nullptr);
  EXPECT_EQ(id_of(helper.get_paid_appstore_config()), "apple_paid");
}

TEST_F(HelperLibraryTest, RegistryPrefersGameDocumentsAndFallsBackToShared) {
  // Looking a table up does not read it from disk; it stays null until one of the preload calls
  // has succeeded.
  EXPECT_EQ(helper.get_scene_table("confirm"), nullptr);
  ASSERT_TRUE(helper.preload_shared_json("confirm"));
  const json* shared = helper.get_scene_table("confirm");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ((*shared)["panel.png"]["img_width_px"], 320);
  EXPECT_TRUE(helper.get_json_table_is_shared("confirm"));

  ASSERT_TRUE(helper.preload_json("confirm"));
  // Both documents are loaded now, and the width tells them apart: 320 in the shared one, 300 in
  // the game's own, which wins.
  EXPECT_EQ((*helper.get_scene_table("confirm"))["panel.png"]["img_width_px"], 300);
  // Still true although the game's own document is the one returned above. The answer says that a
  // shared document of this name is loaded, not where get_scene_table takes its table from.
  EXPECT_TRUE(helper.get_json_table_is_shared("confirm"));
  EXPECT_FALSE(helper.get_json_table_is_shared("audio"));

  // Records are found by their path, so the game's document and the shared one live side by side
  // instead of replacing each other.
  const auto& record = *helper.json_files.find("json/confirm.json");
  EXPECT_EQ(record.file_path, "json/confirm.json");
  EXPECT_EQ(record.directory, Folder::resource);
  EXPECT_FALSE(record.is_shared);
  EXPECT_TRUE(helper.json_files.find("shared/json/confirm.json")->is_shared);
}

TEST_F(HelperLibraryTest, PreloadKeepsTheFirstReadAndRetriesWhatFailed) {
  ASSERT_TRUE(helper.preload_json("confirm"));
  // The file changes on disk after the first load. The second preload still reports success but
  // keeps the table in memory, so "panel.png" remains.
  std::ofstream(resources / "json/confirm.json") << R"({"changed.png": {}})";
  ASSERT_TRUE(helper.preload_json("confirm"));
  EXPECT_TRUE(helper.get_scene_table("confirm")->contains("panel.png"));

  // A failed read leaves nothing behind under the name. That is why the same call succeeds below
  // once the file has been repaired, without any reset in between.
  EXPECT_FALSE(helper.preload_json("broken"));
  EXPECT_FALSE(helper.preload_json("missing"));
  EXPECT_EQ(helper.get_scene_table("broken"), nullptr);
  std::ofstream(resources / "json/broken.json") << R"({"fixed.png": {}})";
  EXPECT_TRUE(helper.preload_json("broken"));
  EXPECT_TRUE(helper.get_scene_table("broken")->contains("fixed.png"));
}

TEST_F(HelperLibraryTest, ContainerGameReadsItsDocumentsFromItsDownloadedFolder) {
  fs::create_directories(support / "game1/json");
  std::ofstream(support / "game1/json/home.json") << R"({"bg.png": {"img_width_px": 1}})";
  // The key alone changes no path. The prefix appears when three things hold together: a game key,
  // a container build, and the game app instead of the host. Then "images/a.png" becomes
  // "game1/images/a.png".
  helper.current_container_game_key = "game1";
  EXPECT_EQ(helper.container_get_adjusted_path("images/a.png"), "images/a.png");
  helper.set_container_build(true);
  EXPECT_EQ(helper.container_get_adjusted_path("images/a.png"), "images/a.png");  // host
  helper.set_game_app();
  EXPECT_TRUE(helper.is_remote_resource());
  EXPECT_EQ(helper.container_get_adjusted_path("images/a.png"), "game1/images/a.png");
  EXPECT_EQ(helper.get_scene_key("home"), "game1/json/home.json");
  // The shared key gets no prefix even now, unlike the scene key above.
  EXPECT_EQ(helper.get_shared_scene_key("home"), "shared/json/home.json");

  ASSERT_TRUE(helper.preload_json("home"));
  // The record must name the support folder, where downloads are written, and not the resource
  // folder used outside a container.
  EXPECT_EQ(helper.json_files.find("game1/json/home.json")->directory, Folder::support);
  ASSERT_NE(helper.get_scene_table("home"), nullptr);
  // Shared documents always come with the app.
  EXPECT_TRUE(helper.preload_shared_json("dialogs_common"));
}

TEST_F(HelperLibraryTest, DocumentsMadeInMemoryAreEditedAndCommitted) {
  // The table exists in memory alone until it is committed. Creating it a second time is refused,
  // so an existing table cannot be wiped by accident, and setting a value in an unknown table does
  // not create one.
  ASSERT_TRUE(helper.create_json_table(Folder::temporary, "json/inspect.json", {{"a.png", 1}}));
  EXPECT_FALSE(helper.create_json_table(Folder::temporary, "json/inspect.json", json::object()));
  EXPECT_TRUE(helper.set_json_value("json/inspect.json", "b.png", {{"center_x_perc", 10}}));
  EXPECT_FALSE(helper.set_json_value("json/nothing.json", "b.png", 1));
  // Made beforehand, so the test does not depend on whether a commit would create the folder.
  fs::create_directories(temporary / "json");
  ASSERT_TRUE(helper.commit_json_table("json/inspect.json"));
  // load_file reads from disk and bypasses the registry, so this proves that the later edit was
  // written along with the original content.
  EXPECT_EQ(helper_library::load_file(Folder::temporary, "json/inspect.json", false),
            json({{"a.png", 1}, {"b.png", {{"center_x_perc", 10}}}}));
  EXPECT_FALSE(helper.commit_json_table("json/nothing.json"));
}

TEST_F(HelperLibraryTest, FilesRoundTripPlainAndBase64AndRefuseClimbingNames) {
  // Holds a nested list, a character outside ASCII and a line break, which are the parts most
  // easily lost in encoding.
  const json value = {{"count", 3}, {"names", {"a", "b"}}, {"text", "é & \n"}};
  for (bool as_base64 : {false, true}) {
    SCOPED_TRACE(as_base64 ? "base64" : "plain");
    ASSERT_TRUE(helper_library::save_file(Folder::support, "state.json", value, as_base64));
    EXPECT_TRUE(helper_library::file_exists("state.json", Folder::support));
    EXPECT_EQ(helper_library::load_file(Folder::support, "state.json", as_base64), value);
    // Reading with the wrong setting has to fail cleanly: plain JSON is not accepted as base64,
    // nor base64 text as JSON.
    EXPECT_EQ(helper_library::load_file(Folder::support, "state.json", !as_base64), std::nullopt);
  }
  // The last pass of the loop saved with base64, so that is the form on disk here.
  const std::string stored = *platform::read_file(Folder::support, "state.json");
  EXPECT_EQ(platform::base64_decode(stored), platform::json_encode(value));

  fs::create_directories(support / "inner");
  std::ofstream(support / "outside.json") << "{}";
  // One name climbs at once, one does so after entering a subfolder, one is empty and one is
  // absolute. All three functions have to turn them down in their own way: false, an empty
  // optional, false.
  for (const char* name : {"../outside.json", "inner/../../outside.json", "", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(helper_library::file_exists(name, Folder::temporary));
    EXPECT_EQ(helper_library::load_file(Folder::temporary, name, false), std::nullopt);
    EXPECT_FALSE(helper_library::save_file(Folder::temporary, name, value, false));
  }
  EXPECT_EQ(*platform::read_file(Folder::support, "outside.json"), "{}");
  EXPECT_EQ(helper_library::load_file(Folder::support, "missing.json", false), std::nullopt);
}

TEST_F(HelperLibraryTest, SaveFileReplacesWholeAndLeavesNoTemporaryBehind) {
  ASSERT_TRUE(
      helper_library::save_file(Folder::support, "a.json", {{"v", std::string(5000, 'x')}}, false));
  ASSERT_TRUE(helper_library::save_file(Folder::support, "a.json", {{"v", 2}}, false));
  // The first save wrote over 5000 bytes. Had the second merely written over the start of the
  // file, the rest of the old text would still follow these few characters.
  EXPECT_EQ(*platform::read_file(Folder::support, "a.json"), R"({"v":2})");
  EXPECT_EQ(platform::list_folder(Folder::support, "."), std::vector<std::string>{"a.json"});
  // A target that cannot be replaced keeps what it was.
  fs::create_directories(support / "taken.json/inner");
  // The folder standing at the target is not empty, so no file can be moved over it; the save
  // reports false and the folder survives.
  EXPECT_FALSE(helper_library::save_file(Folder::support, "taken.json", {{"v", 3}}, false));
  EXPECT_TRUE(fs::is_directory(support / "taken.json/inner"));
}

TEST_F(HelperLibraryTest, FileNameFromUrl) {
  // The name is the last piece of the path, without the query and with its percent escapes left as
  // they are. A path that ends in a slash, or no path at all, gives no name.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"https://cdn.example.com/ads/banner%20one.png", "banner%20one.png"},
      {"https://cdn.example.com/a/b/c.jpg?size=2", "c.jpg"},
      {"https://cdn.example.com/a/", std::nullopt},
      {"https://cdn.example.com", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto& [url, expected] : cases)
    EXPECT_EQ(helper_library::get_filename_from_url(url), expected) << url;
}

TEST_F(HelperLibraryTest, DeleteDirectoryOnlyBelowTheAppFolders) {
  fs::create_directories(temporary / "pack/sub/deeper");
  std::ofstream(temporary / "pack/a.txt") << "a";
  std::ofstream(temporary / "pack/sub/deeper/b.txt") << "b";
  fs::create_directories(resources / "keep");
  // Empties the log so that the lines searched below come from the deletion itself.
  fixture.take_log();
  EXPECT_TRUE(helper_library::delete_directory(temporary / "pack"));
  const std::string lines = fixture.take_log();
  EXPECT_FALSE(fs::exists(temporary / "pack"));
  EXPECT_NE(lines.find("Deleting path " + (temporary / "pack").string()), std::string::npos);
  // The file sits two folders down, so its line proves that the whole tree is walked and logged,
  // not just the top level.
  EXPECT_NE(lines.find("Deleting file " + (temporary / "pack/sub/deeper/b.txt").string()),
            std::string::npos);
  EXPECT_NE(lines.find("Deleting directory " + (temporary / "pack/sub").string()),
            std::string::npos);

  // Refused are the two app folders themselves, an existing folder under resources, a path that
  // climbs to the parent, and one that does not exist. Only what lies strictly below an allowed
  // folder may go.
  for (const fs::path& refused : {temporary.path(), support.path(), resources / "keep",
                                  temporary / "../", temporary / "missing"})
    EXPECT_FALSE(helper_library::delete_directory(refused)) << refused;
  EXPECT_TRUE(fs::exists(resources / "keep"));
  EXPECT_TRUE(fs::exists(support.path()));
}

TEST(HelperStrings, TrimString) {
  // Tabs and line breaks count as white space too, while spaces between words stay. Text made of
  // nothing but spaces becomes empty.
  const std::pair<const char*, const char*> cases[] = {
      {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\t\nx\r\n", "x"}, {"x", "x"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(helper_library::trim_string(in), out) << in;
}

TEST(HelperStrings, GetLimitedString) {
  struct Case {
    const char* text;
    std::size_t max;
    const char* tail;
    const char* expected;
  };
  // The limit counts characters and not bytes: four of "héllo wörld" are "héll", which takes five
  // bytes. The tail is added only when something was cut and does not count towards the limit, so
  // "Makeover..." is 11 long for a limit of 8. A limit of 0 leaves just the tail.
  const Case cases[] = {
      {"Makeover Salon", 8, "...", "Makeover..."},
      {"Makeover", 8, "...", "Makeover"},
      {"Makeover", 3, "", "Mak"},
      {"", 3, "...", ""},
      {"héllo wörld", 4, "~", "héll~"},
      {"abc", 0, "...", "..."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(helper_library::get_limited_string(c.text, c.max, c.tail), c.expected) << c.text;
}

TEST(HelperStrings, SplitKeepsEmptyPiecesAndAppends) {
  using list = std::vector<std::string>;
  struct Case {
    const char* text;
    const char* separator;
    list expected;
  };
  // The separator is a regular expression, so ",\\s*" swallows the spaces after a comma.
  // Separators at the ends or side by side yield empty pieces: the four slashes in "/a//b/" give
  // five. Empty text gives one empty piece, not an empty list.
  const Case cases[] = {
      {"a/b/c", "/", {"a", "b", "c"}},
      {"/a//b/", "/", {"", "a", "", "b", ""}},
      {"abc", "/", {"abc"}},
      {"", "/", {""}},
      {"a, b,c", ",\\s*", {"a", "b", "c"}},
      {"a1b22c", "[0-9]*", {"a", "b", "c"}},  // matches of no length do not split
  };
  for (const Case& c : cases)
    EXPECT_EQ(helper_library::split(c.text, c.separator), c.expected) << c.text;
  // The third argument is a list to extend, and the new pieces go after what it already holds.
  EXPECT_EQ(helper_library::split("b/c", "/", {"a"}), (list{"a", "b", "c"}));
  // A lone "(" is not a valid expression. The list comes back unchanged and no exception reaches
  // the caller.
  EXPECT_EQ(helper_library::split("a/b", "(", {"kept"}), (list{"kept"}));
}

TEST(HelperStrings, HexRoundTripsEveryByteAndRefusesMalformedText) {
  std::string all;
  // Starts with the zero byte, so code that treated the text as a C string would stop at once.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const std::string hex = helper_library::to_hex(all);
  EXPECT_EQ(hex.substr(0, 8), "00010203");
  EXPECT_EQ(hex.substr(hex.size() - 4), "feff");
  EXPECT_EQ(helper_library::from_hex(hex), all);
  // Capital letters are accepted on the way in, although to_hex writes small ones.
  EXPECT_EQ(helper_library::from_hex("FEff"), "\xfe\xff");
  const platform::Md5Digest digest = platform::md5("");
  EXPECT_EQ(helper_library::to_hex(std::string(digest.begin(), digest.end())),
            "d41d8cd98f00b204e9800998ecf8427e");
  // An odd number of digits, no hex digit at all, and a pair in which only the second character is
  // wrong; the last catches a check that looks at the first one alone.
  for (const char* bad : {"abc", "zz", "0g"})
    EXPECT_EQ(helper_library::from_hex(bad), std::nullopt);
}

TEST(HelperStrings, UrlEncode) {
  // Spaces are left alone, a line feed becomes a carriage return and line feed pair, and other
  // characters are escaped byte by byte, so the two UTF-8 bytes of "é" give two escapes.
  const std::pair<const char*, const char*> cases[] = {
      {"Hello World 42", "Hello World 42"}, {"a&b", "a%26b"}, {"line\nnext", "line%0D%0Anext"},
      {"x=1/y?", "x%3D1%2Fy%3F"},           {"é", "%C3%A9"},  {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(helper_library::url_encode(in), out) << in;
}

TEST(HelperTables, ConcatenateMergeFallbackAndLength) {
  EXPECT_EQ(helper_library::get_concatenated_table(json::object()), "");
  // Array entries get their position as key, counted from 1 and not from 0.
  EXPECT_EQ(helper_library::get_concatenated_table(json::array({"admob"})), "1=admob");
  EXPECT_EQ(helper_library::get_concatenated_table({{"a", 1}, {"b", "x"}}), "a=1,b=x");

  // Where both tables have a key the second one wins, so "b" is 3. A null table counts as an empty
  // one, and the result is an object even when both are null.
  EXPECT_EQ(helper_library::merge_tables({{"a", 1}, {"b", 2}}, {{"b", 3}, {"c", 4}}),
            json({{"a", 1}, {"b", 3}, {"c", 4}}));
  EXPECT_EQ(helper_library::merge_tables(nullptr, nullptr), json::object());
  EXPECT_EQ(helper_library::merge_tables(nullptr, {{"a", 1}}), json({{"a", 1}}));

  // "gone" is present but null. The fallback treats it like a missing key, yet the length and the
  // list of keys still include it.
  const json table = {{"a", 1}, {"gone", nullptr}};
  EXPECT_EQ(helper_library::get_value_with_fallback(table, "a", 9), 1);
  EXPECT_EQ(helper_library::get_value_with_fallback(table, "gone", 9), 9);
  EXPECT_EQ(helper_library::get_value_with_fallback(table, "b", 9), 9);
  EXPECT_EQ(helper_library::get_value_with_fallback(nullptr, "a", 9), 9);

  EXPECT_EQ(helper_library::get_dictionary_length(table), 2u);
  EXPECT_EQ(helper_library::get_dictionary_length(json::array({1, 2, 3})), 3u);
  EXPECT_EQ(helper_library::get_dictionary_length(nullptr), 0u);
  // nlohmann::json keeps object keys sorted by default, so the order of this list is fixed.
  EXPECT_EQ(helper_library::get_dictionary_keys(table), (std::vector<std::string>{"a", "gone"}));
}

TEST_F(HelperLibraryTest, RandomDrawsStayInRangeAndReachEveryValue) {
  std::set<int> seen;
  // With even draws the chance that 600 of them miss a given face is (5/6)^600, roughly 10^-47, so
  // the check for all six does not fail by bad luck.
  for (int i = 0; i < 600; ++i) {
    const int drawn = helper.random_int(1, 6);
    ASSERT_GE(drawn, 1);
    ASSERT_LE(drawn, 6);
    seen.insert(drawn);
  }
  EXPECT_EQ(seen.size(), 6u);
  int ran = 0;
  // Three equal numbers leave a single possible outcome, so the action has to run on all 100
  // tries.
  for (int i = 0; i < 100; ++i) helper.execute_random_action(4, 4, 4, [&] { ++ran; });
  EXPECT_EQ(ran, 100);
  EXPECT_FALSE(helper.execute_random_action(1, 2, 3, [&] { ++ran; }));
  EXPECT_EQ(helper.get_random_value(json::array()), std::nullopt);
  EXPECT_EQ(helper.get_random_value(json::array({"only"})), json("only"));
}

TEST_F(HelperLibraryTest, GuidsAndKeysHaveTheirShape) {
  std::set<std::string> guids;
  for (int i = 0; i < 200; ++i) {
    const std::optional<std::string> guid = helper.new_guid();
    ASSERT_TRUE(guid);
    ASSERT_EQ(guid->size(), 36u);
    for (std::size_t p = 0; p < guid->size(); ++p) {
      // The hyphens split the text into groups of 8, 4, 4, 4 and 12. The remaining places hold
      // capital hex digits without 0.
      const bool hyphen = p == 8 || p == 13 || p == 18 || p == 23;
      const char c = (*guid)[p];
      ASSERT_TRUE(hyphen ? c == '-' : (c >= '1' && c <= '9') || (c >= 'A' && c <= 'F')) << *guid;
    }
    guids.insert(*guid);
  }
  // A set drops duplicates, so a size of 200 means that no guid came up twice.
  EXPECT_EQ(guids.size(), 200u);

  const std::string key = helper.generate_key();
  ASSERT_EQ(key.size(), 10u);
  // Digits stand at even positions and small letters at odd ones, so a key of ten has five of each
  // and starts with a digit.
  for (std::size_t i = 0; i < key.size(); ++i)
    EXPECT_TRUE(i % 2 == 0 ? std::isdigit(key[i]) : std::islower(key[i])) << key;
}

TEST_F(HelperLibraryTest, ScramblerRoundTripsAndRefusesBytesPast255) {
  const std::string text = "Salon 2024: {\"a\":1}";
  const std::optional<std::string> scrambled = helper.encrypt(text, "k3y9");
  ASSERT_TRUE(scrambled);
  EXPECT_NE(*scrambled, text);
  EXPECT_EQ(helper.decrypt(*scrambled, "k3y9"), text);
  // The shift is at least 5, so a byte of 251 and up cannot be carried.
  EXPECT_EQ(helper.encrypt("ok\xfb", "k3y9"), std::nullopt);
  // Going back subtracts the shift, and 1 minus at least 5 falls below zero, so there is no byte
  // to return.
  EXPECT_EQ(helper.decrypt("\x01", "k3y9"), std::nullopt);
}

TEST_F(HelperLibraryTest, HasCollidedCountsSharedEdgesAndNeedsBothObjects) {
  auto rect = [](double x, double y, double w, double h) {
    auto r = std::make_shared<platform::Rect>(w, h);
    // With both anchors at 0 the position is the top left corner, so x 10 and width 10 cover 10 to
    // 20 and the numbers in the table can be read directly as edges.
    r->anchor_x = r->anchor_y = 0;
    r->x = x, r->y = y;
    return r;
  };
  struct Case {
    const char* what;
    double ax, ay, aw, ah, bx, by, bw, bh;
    bool expected;
  };
  // Touching counts as a hit. For a miss the rows leave real gaps: 0.5 between 10 and 10.5, and 1
  // between a box that ends at -1 and one that starts at 0.
  const Case cases[] = {
      {"overlap", 0, 0, 10, 10, 5, 5, 10, 10, true},
      {"shared vertical edge", 0, 0, 10, 10, 10, 0, 10, 10, true},
      {"shared corner", 0, 0, 10, 10, 10, 10, 5, 5, true},
      {"b inside a", 0, 0, 10, 10, 2, 2, 2, 2, true},
      {"a inside b", 2, 2, 2, 2, 0, 0, 10, 10, true},
      {"apart in x", 0, 0, 10, 10, 10.5, 0, 10, 10, false},
      {"apart in y", 0, 0, 10, 10, 0, -11, 10, 10, false},
  };
  for (const Case& c : cases) {
    auto a = rect(c.ax, c.ay, c.aw, c.ah), b = rect(c.bx, c.by, c.bw, c.bh);
    app.stage().insert(a);
    app.stage().insert(b);
    EXPECT_EQ(helper_library::has_collided(a.get(), b.get()), c.expected) << c.what;
    // Asked the other way round as well, since the answer must not depend on which object comes
    // first.
    EXPECT_EQ(helper_library::has_collided(b.get(), a.get()), c.expected) << c.what;
  }
  // Two identical boxes would surely collide, so every false below comes from the missing or
  // removed object and not from the positions.
  auto a = rect(0, 0, 10, 10), b = rect(0, 0, 10, 10);
  app.stage().insert(a);
  app.stage().insert(b);
  EXPECT_FALSE(helper_library::has_collided(a.get(), nullptr));
  EXPECT_FALSE(helper_library::has_collided(nullptr, b.get()));
  // The pointer is still valid afterwards; being off the stage is enough to rule a collision out.
  b->remove_self();
  EXPECT_FALSE(helper_library::has_collided(a.get(), b.get()));
}

TEST_F(HelperLibraryTest, ReplaceGroupObjectTakesTheOldOnesPlace) {
  platform::Group group;
  std::vector<std::shared_ptr<platform::DisplayObject>> objects;
  for (int i = 0; i < 3; ++i) {
    objects.push_back(std::make_shared<platform::Rect>(1, 1));
    group.insert(objects.back());
  }
  auto fresh = std::make_shared<platform::Rect>(1, 1);
  EXPECT_EQ(helper_library::get_object_index(group, objects[1].get()), 1u);
  // Indexes count from 0. The new object goes in at 1 and pushes the old one to 2 and the last to
  // 3. The old object is not taken out of the group, so that is left to the caller.
  EXPECT_EQ(helper_library::replace_group_object(group, objects[1].get(), fresh), 1u);
  EXPECT_EQ(helper_library::get_object_index(group, fresh.get()), 1u);
  EXPECT_EQ(helper_library::get_object_index(group, objects[1].get()), 2u);
  EXPECT_EQ(helper_library::get_object_index(group, objects[2].get()), 3u);
  // Was never inserted, so it has no index, and there is no place where a replacement could go.
  platform::Rect stranger(1, 1);
  EXPECT_EQ(helper_library::get_object_index(group, &stranger), std::nullopt);
  EXPECT_EQ(helper_library::replace_group_object(group, &stranger, fresh), std::nullopt);
}

TEST_F(HelperLibraryTest, DisableConsoleOutputSilencesTheApp) {
  helper_library::disable_console_output();
  // Emptied after the switch, so anything found later must have been written while output was off.
  fixture.take_log();
  platform::console("should not show");
  EXPECT_EQ(fixture.take_log(), "");
}

TEST_F(HelperLibraryTest, BackKeyOnAndroidAsksBeforeExiting) {
  helper.init_variables(system("android", false, "google", ""));
  // Follows init_variables, which sets the platform: on Android the back key is claimed, while the
  // iOS test below finds it unclaimed.
  helper.handle_default_keys_press();
  auto& input = app.service<platform::Input>();
  auto& alerts = app.service<platform::Alerts>();
  // False means the key was not handled and stays with the system.
  EXPECT_FALSE(input.inject_key("home", platform::KeyEvent::Phase::down));
  EXPECT_EQ(alerts.open_alert(), nullptr);

  ASSERT_TRUE(input.inject_key("back", platform::KeyEvent::Phase::down));
  EXPECT_TRUE(input.inject_key("back", platform::KeyEvent::Phase::up));
  // The question is looked for after one step of the app, not straight after the key press.
  app.step();
  ASSERT_NE(alerts.open_alert(), nullptr);
  EXPECT_EQ(alerts.open_alert()->title, "Exit game");
  EXPECT_EQ(alerts.open_alert()->message, "Do you want to exit the game?");
  EXPECT_EQ(alerts.open_alert()->buttons, (std::vector<std::string>{"No", "Yes"}));
  // Buttons count from 1, so 1 is "No" and 2 is "Yes".
  ASSERT_TRUE(alerts.choose(1));
  // A wrong request to quit might arrive late, so a few steps pass before the check that none
  // came.
  for (int i = 0; i < 3; ++i) app.step();
  EXPECT_FALSE(app.quit_requested());

  ASSERT_TRUE(input.inject_key("back", platform::KeyEvent::Phase::down));
  app.step();
  ASSERT_TRUE(alerts.choose(2));
  // Quitting may take some steps after the choice; the loop ends as soon as it is requested and
  // gives up after three.
  for (int i = 0; i < 3 && !app.quit_requested(); ++i) app.step();
  EXPECT_TRUE(app.quit_requested());
}

TEST_F(HelperLibraryTest, BackKeyElsewhereIsLeftToTheSystem) {
  helper.init_variables(system("ios", false, "apple", ""));
  helper.handle_default_keys_press();
  EXPECT_FALSE(app.service<platform::Input>().inject_key("back", platform::KeyEvent::Phase::down));
  // Gives a question that opens late the chance to show before the check that there is none.
  app.step();
  EXPECT_EQ(app.service<platform::Alerts>().open_alert(), nullptr);
}

TEST_F(HelperLibraryTest, PrivacyPolicyButtonSitsInItsCornerAndOpensThePage) {
  // The button builds the address of its page from this setting by adding /privacy.htm.
  app.settings().set("privacy_policy.site", "https://maker.test");
  struct Case {
    const char* horizontal;
    const char* vertical;
    double x, y;
  };
  const double width = app.metrics().content_width, height = app.metrics().content_height;
  // The button sits 48 in from the side and 8 in from the top or bottom; with a content width of
  // 450, "right" means 402. Unknown words raise no error and leave the coordinate at 0.
  const Case cases[] = {{"left", "bottom", 48, height - 8},
                        {"right", "top", width - 48, 8},
                        {"middle", "nowhere", 0, 0}};
  for (const Case& c : cases) {
    auto button = helper_library::show_privacy_policy(c.horizontal, c.vertical);
    EXPECT_DOUBLE_EQ(button->x, c.x) << c.horizontal;
    EXPECT_DOUBLE_EQ(button->y, c.y) << c.vertical;
  }
  int tapped = 0;
  auto button = helper_library::show_privacy_policy("left", "bottom", [&] { ++tapped; });
  ASSERT_TRUE(button->background && button->privacy_policy_text);
  EXPECT_EQ(button->background->width(), 100);
  EXPECT_EQ(button->background->height(), 20);
  EXPECT_EQ(button->privacy_policy_text->text(), "Privacy Policy");
  // The handler is called directly, so no touch has to be aimed at the button. One call both runs
  // the callback and opens the page.
  EXPECT_TRUE(button->background->on_tap(platform::TapEvent{}));
  EXPECT_EQ(tapped, 1);
  // A list of exactly one entry also shows that merely making the earlier buttons opened nothing.
  EXPECT_EQ(platform::opened_urls(), (std::vector<std::string>{"https://maker.test/privacy.htm"}));
}

TEST_F(HelperLibraryTest, OptionalModulesFoundAreKeptAndOnesThatCannotStartAreMissing) {
  EXPECT_FALSE(helper_library::is_module_loaded("no_such_plugin"));
  EXPECT_EQ(helper_library::load_module("no_such_plugin"), nullptr);
  EXPECT_TRUE(helper_library::is_module_loaded(helper_library::module_name));

  // Counts how often the plugin is made. The factory holds its own share of the counter, so it
  // stays valid even if the factory outlives this test.
  const auto made = std::make_shared<int>(0);
  platform::register_plugin("test_counted_plugin", [made](platform::App&) {
    ++*made;
    return std::make_shared<platform::Plugin>();
  });
  platform::register_plugin("test_broken_plugin",
                            [](platform::App&) { return std::shared_ptr<platform::Plugin>(); });
  // Both plugins are registered and set to true in the settings, so the one difference between
  // them is that the second factory returns null.
  app.settings().set("plugins.test_counted_plugin", true);
  app.settings().set("plugins.test_broken_plugin", true);
  const bool counted_found = helper_library::is_module_loaded("test_counted_plugin");
  // Copied before load_module runs, so that plugins made by the check can be told from those made
  // by the load.
  const int made_by_the_check = *made;
  const auto loaded = helper_library::load_module("test_counted_plugin");
  const bool broken_found = helper_library::is_module_loaded("test_broken_plugin");

  EXPECT_TRUE(counted_found);
  EXPECT_EQ(made_by_the_check, 1);  // found means made, so the load finds it at once
  EXPECT_NE(loaded, nullptr);
  EXPECT_EQ(*made, 1);
  EXPECT_FALSE(broken_found);
}

}  // namespace
}  // namespace game
