/*
 * Takes downloaded game content through its update cycle against a local server. A catalogue gives
 * the newest version, archives named by game and version are fetched with their ETags, and a run
 * extracts them in ascending order while game_state records the version reached. The objects under
 * test are singletons, so a test first records an installed version and loads a catalogue, then
 * starts a run and pumps frames until it ends. Results are read from the collected events, the
 * log, the support folder and the stored version.
 */
#include "game/lib/asset_manager.h"

#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/lib/dynamic_config.h"
#include "game/lib/etag_manager.h"
#include "game/lib/game_state.h"
#include "game/lib/global_events.h"
#include "platform/data.h"
#include "platform/files.h"
#include "tests/game/net_test_support.h"
#include "tests/platform/zip_maker.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* game_key = "ravella";
constexpr const char* other_game = "pony_club";
// The same value goes into the zip.password setting and into the archives written here; if the two
// differed, the app could not decrypt what write_update produces.
constexpr const char* password = "TeStZiPpWd";

// Matches may overlap, since the search goes on one character after the last hit: "aa" is found
// twice in "aaa". An empty part would match at each position, so the case table skips its check
// for an empty text.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class AssetManagerTest : public net_testing::NetClientTest {
 protected:
  // The server goes up first because start() takes the app's settings from it.
  void SetUp() override {
    maker.start();
    start();
  }

  // A new app over the same folders, as the next run of the game.
  void start() {
    json settings = maker.game_settings();
    settings["zip"]["password"] = password;
    start_app(settings);
    listening = std::make_shared<int>();
    // Both lists are emptied so that a restart counts from zero: the catalogue test expects
    // exactly one event after each start().
    outcomes.clear();
    catalogue_events.clear();
    global_events::instance().register_event(
        "on_updates_extracted", listening,
        [this](const json& event) { outcomes.push_back(event); });
    // Just the result is kept here, while the listener above keeps the whole event so that
    // failed_update can be compared too.
    global_events::instance().register_event(
        "on_asset_catalog_downloaded", listening,
        [this](const json& event) { catalogue_events.push_back(event.at("result")); });
    // Brings back the ETags saved by an earlier run, so that a request after a restart can still
    // be answered with 304.
    etag_manager::instance().load();
  }

  static asset_manager& assets() { return asset_manager::instance(); }

  // The game's content at `version` says so in version.txt, and leaves a file of its own.
  static std::vector<platform::testing::ZipEntry> update_entries(long long version) {
    // Version 4 gives ravella/version.txt holding "4" and ravella/from_4.bin. Each later archive
    // overwrites version.txt, so that file tells which was extracted last, while the from_ files
    // pile up and tell which were extracted at all.
    const std::string folder = std::string(game_key) + "/";
    return {{folder, ""},
            {folder + "version.txt", std::to_string(version)},
            {folder + "from_" + std::to_string(version) + ".bin", platform::testing::noise(4096)}};
  }
  // The entries are left to the caller, so a test can ship odd contents under a regular update
  // name. With the server's content folder as the target the app has to download the archive; with
  // the support folder it is already there.
  void write_update(const fs::path& folder, long long version,
                    const std::vector<platform::testing::ZipEntry>& entries) const {
    fs::create_directories(folder);
    platform::testing::make_zip(folder / asset_manager::update_file_name(game_key, version),
                                entries, ZIP_EM_AES_256, password);
  }
  void write_update(long long version) const {
    write_update(support.path(), version, update_entries(version));
  }

  // Sets just the two records that make a game count as downloaded; no content is written. The
  // version is JSON because tests store it as a number, as text such as "3", or as null.
  void install(const std::string& key, json version) const {
    game_state::instance().set_value(key, "download_state", "downloaded");
    game_state::instance().set_value(key, "content_version", std::move(version));
  }
  // A missing record reads as null, so a case can compare the result with nullptr directly.
  json installed_version(const std::string& key = game_key) const {
    return game_state::instance().get_value(key, "content_version").value_or(json());
  }
  // The catalogue goes through its file, as load_asset_catalog takes no argument. A failed
  // ASSERT_TRUE leaves this helper only, and the calling test goes on.
  void load_catalogue(const json& catalogue) const {
    ASSERT_TRUE(platform::write_file_atomic(support / asset_manager::asset_catalog_file_name,
                                            catalogue.dump()));
    assets().load_asset_catalog();
  }

  // Extracts the game's updates; true when a run started, and it has ended by then.
  bool run_updates(const std::string& key = game_key) {
    // Cleared here so that the caller sees the events of this run alone.
    outcomes.clear();
    const bool started = assets().extract_updates(key);
    EXPECT_TRUE(pump_until([] { return !assets().is_update_run_in_progress(); }));
    return started;
  }

  // What was logged until a line holds `part`.
  std::string log_until(const std::string& part) {
    // Pieces from successive take_log calls are joined, so the text is found whichever frame logs
    // it, and the lines before it are returned as well.
    std::string log;
    EXPECT_TRUE(pump_until([&] {
      log += fixture.take_log();
      return log.find(part) != std::string::npos;
    })) << part;
    return log;
  }

  std::optional<std::string> read(const std::string& name) const {
    return platform::read_file(platform::Folder::support, name);
  }

  // The server is built from the path of root, so root must stay declared before maker.
  net_testing::ScratchRoot root;
  net_testing::MakersServer maker{root.path()};
  std::shared_ptr<int> listening;
  std::vector<json> outcomes;
  std::vector<json> catalogue_events;
};

// Each row sets the installed version, the newest one and the archives on disk, runs once, and
// then compares the event, the stored version, the log and the files. Going from 3 to 5 takes
// archives 4 and 5; with 5 installed and 5 newest there is nothing to extract and the result is
// still success.
TEST_F(AssetManagerTest, AnUpdateRunExtractsFromTheInstalledVersionToTheCatalogues) {
  const json success = {{"name", "on_updates_extracted"}, {"result", "success"}};
  const json skipped = {{"name", "on_updates_extracted"}, {"result", "skipped"}};
  const json failed_4 = {
      {"name", "on_updates_extracted"}, {"result", "failed"}, {"failed_update", 4}};
  struct Case {
    const char* what;
    json installed;  // null: none recorded
    json newest;     // null: the catalogue has no entry for the game
    // The first set is put on disk before the run; the second holds those the run should use up.
    std::set<long long> archives, extracted;
    json outcome;
    json version_after;
    std::string logged;
  };
  // With archive 4 missing, 5 is not applied on its own: the run is skipped, the version stays 3
  // and archive 5 stays on disk. Versions given as the texts "3" and "4" are accepted, and the
  // version stored afterwards is the number 4.
  const Case cases[] = {
      {"3 to 5 with both archives", 3, 5, {4, 5}, {4, 5}, success, 5, ""},
      {"archive 4 missing", 3, 5, {5}, {}, skipped, 3, ""},
      {"equal versions", 5, 5, {}, {}, success, 5, ""},
      {"versions as text", "3", "4", {4}, {4}, success, 4, ""},
      {"no installed version, no archive 0",
       nullptr,
       5,
       {1},
       {},
       skipped,
       nullptr,
       "[ERROR] updater_error: category=current_version_was_nil"},
      {"game not in the catalogue",
       3,
       nullptr,
       {4},
       {},
       skipped,
       3,
       "[ERROR] updater_error: category=target_version_was_nil"},
      // Archive 4 is a bomb here: within the byte bounds, a thousand times its stored size.
      {"an archive that expands absurdly",
       3,
       5,
       {4, 5},
       {},
       failed_4,
       3,
       "[ERROR] updated_extract_failed: category=asset_manager_error,current_version=4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one support folder, and files extracted for the row before would spoil the
    // checks on version.txt and the from_ files.
    fs::remove_all(support / game_key);
    for (long long version : c.archives) write_update(version);
    // Only the row that expects failed_4 gets this archive 4, holding 8u << 20 = 8,388,608 zero
    // bytes. The run stops there, so the regular archive 5 is expected to stay unused.
    if (c.outcome == failed_4)
      write_update(support.path(), 4,
                   {{std::string(game_key) + "/zeros.bin", std::string(8u << 20, '\0')}});
    install(game_key, c.installed);
    // The entry for another game keeps the catalogue from being empty, so a null newest version
    // tests a missing game and not a missing catalogue.
    json catalogue = {{other_game, {{"current_content_version", 9}}}};
    if (!c.newest.is_null()) catalogue[game_key] = {{"current_content_version", c.newest}};
    load_catalogue(catalogue);
    // Drops what was logged while setting up, so the count below belongs to this run.
    fixture.take_log();

    // A run counts as started even in the rows where it ends as skipped or failed.
    EXPECT_TRUE(run_updates());
    EXPECT_EQ(outcomes, std::vector<json>{c.outcome});
    EXPECT_EQ(installed_version(), c.version_after);
    const std::string log = fixture.take_log();
    if (!c.logged.empty()) {
      EXPECT_EQ(occurrences(log, c.logged), 1u) << log;
    }
    // Oldest first: the last one's version.txt is left.
    const std::string top = c.extracted.empty() ? "" : std::to_string(*c.extracted.rbegin());
    // When nothing was extracted the file is absent, as the folder was removed above, and both
    // sides are empty texts.
    EXPECT_EQ(read(std::string(game_key) + "/version.txt").value_or(""), top);
    // The entry that expands too far must leave no file under its own name.
    EXPECT_FALSE(read(std::string(game_key) + "/zeros.bin"));
    // Each archive extracted is gone; the others wait for a later run.
    for (long long version : c.archives) {
      const std::string archive = asset_manager::update_file_name(game_key, version);
      const bool extracted = c.extracted.contains(version);
      EXPECT_EQ(bool(read(std::string(game_key) + "/from_" + std::to_string(version) + ".bin")),
                extracted)
          << version;
      EXPECT_EQ(platform::file_exists(platform::Folder::support, archive), !extracted) << version;
      // An archive the run left alone, such as 5 in the second row, must not be found by the next
      // row.
      platform::delete_file(platform::Folder::support, archive);
    }
  }
  outcomes.clear();
  // The last catalogue offers version 9 for this game, but no download_state was recorded for it,
  // so no run starts.
  EXPECT_FALSE(assets().extract_updates(other_game));
  EXPECT_TRUE(outcomes.empty()) << "a game that is not downloaded hears nothing";
}

// ravella goes from 2 to 4 and so needs 4 and 3, listed in that order; pony_club goes from 1 to 2
// and needs 2 alone. Its versions are texts, which count like numbers.
TEST_F(AssetManagerTest, TheUpdateListIsEachGamesNewestFirstAndTheGamesInReverse) {
  install(game_key, 2);
  install(other_game, "1");
  // This game is both asked for and in the catalogue, but it is still downloading, so it adds no
  // name to the list.
  game_state::instance().set_value("cake_shop", "download_state", "downloading");
  load_catalogue({{game_key, {{"current_content_version", 4}}},
                  {other_game, {{"current_content_version", "2"}}},
                  {"cake_shop", {{"current_content_version", 3}}}});
  const json games = {{game_key, true}, {other_game, true}, {"cake_shop", true}};
  // The table yields pony_club, then ravella.
  EXPECT_EQ(assets().get_update_list(games),
            (std::vector<std::string>{"ravella_update_4.zip", "ravella_update_3.zip",
                                      "pony_club_update_2.zip"}));
  // A version far beyond any release lists nothing and is reported, instead of millions of names.
  for (const long long newest : {1'000'000'000LL, std::numeric_limits<long long>::max()}) {
    // With 2 installed, the first gap is 999,999,998 versions. The second value is the largest a
    // long long can hold, so counting even one past it would overflow.
    load_catalogue({{game_key, {{"current_content_version", newest}}}});
    EXPECT_TRUE(assets().get_update_list({{game_key, true}}).empty()) << newest;
    EXPECT_EQ(occurrences(fixture.take_log(), "update_gap_too_large"), 1u) << newest;
  }
  // With no catalogue at all the list is empty too.
  assets().asset_catalog = nullptr;
  EXPECT_TRUE(assets().get_update_list(games).empty());
}

// Each pass of the loop downloads the archive, asks again, loses the file, asks once more and then
// extracts it. The run uses up both the archive and its ETag, so the second pass begins with a
// first download again.
TEST_F(AssetManagerTest, UpdatesComeFromEitherHostWithTheirETags) {
  const std::string name = asset_manager::update_file_name(game_key, 2);
  write_update(maker.settings.content_dir / "google", 2, update_entries(2));
  const auto served = platform::read_file(maker.settings.content_dir / "google" / name);
  net_library::instance().init(2);
  for (const char* use_cdn : {"on", "off"}) {
    SCOPED_TRACE(use_cdn);
    dynamic_config::instance().config = {{"platform", {{"use_cdn", use_cdn}}}};
    // Without this, log_until could stop at an "Update downloaded: " line left over from the pass
    // before.
    fixture.take_log();
    assets().download_updates({name});
    // The wait ends at the common prefix; the name and the HTTP status after it are checked
    // separately, so a wrong status fails here at once and not by a timeout.
    EXPECT_NE(log_until("Update downloaded: ").find("Update downloaded: " + name + " 200"),
              std::string::npos);
    // The ETag is filed under "cdn" in both passes, whichever way use_cdn is set.
    const auto e_tag = etag_manager::instance().get("cdn", name);
    ASSERT_TRUE(e_tag);
    EXPECT_EQ(read(name), served);

    // The server still holds it: 304, and the file and its ETag stay.
    assets().download_updates({name});
    EXPECT_NE(log_until("Update downloaded: ").find("Update downloaded: " + name + " 304"),
              std::string::npos);
    EXPECT_EQ(etag_manager::instance().get("cdn", name), e_tag);
    EXPECT_EQ(read(name), served);
    // Lost from the disk with its ETag still kept: fetched whole, not answered 304 for nothing.
    platform::delete_file(platform::Folder::support, name);
    assets().download_updates({name});
    EXPECT_NE(log_until("Update downloaded: ").find("Update downloaded: " + name + " 200"),
              std::string::npos);
    EXPECT_EQ(read(name), served);

    install(game_key, 1);
    load_catalogue({{game_key, {{"current_content_version", 2}}}});
    EXPECT_TRUE(run_updates());
    EXPECT_EQ(installed_version(), 2);
    EXPECT_FALSE(read(name));
    EXPECT_FALSE(etag_manager::instance().get("cdn", name)) << "forgotten with its archive";
  }
  // One that the server does not have is logged, and is missing when the run comes to it.
  assets().download_updates({asset_manager::update_file_name(game_key, 3)});
  EXPECT_NE(log_until("[ERROR] update_retrieval_error").find("response_code=404"),
            std::string::npos);
}

// A failed extraction keeps the archive but drops its ETag. With the ETag still there, the server
// would answer 304, the spoilt copy would stay, and each later run would fail on it again.
TEST_F(AssetManagerTest, ACorruptArchiveFailsForgetsItsETagAndIsFetchedWholeAgain) {
  const std::string name = asset_manager::update_file_name(game_key, 2);
  write_update(maker.settings.content_dir / "google", 2, update_entries(2));
  net_library::instance().init(2);
  assets().download_updates({name});
  log_until("Update downloaded: ");
  // The ETag must be there first, or its absence after the failed run would prove nothing.
  ASSERT_TRUE(etag_manager::instance().get("cdn", name));
  // Spoilt on the way or on the disk; the server's copy is sound.
  ASSERT_TRUE(platform::write_file_atomic(support / name, "PK\x03\x04 spoilt"));
  install(game_key, 1);
  load_catalogue({{game_key, {{"current_content_version", 2}}}});

  EXPECT_TRUE(run_updates());
  EXPECT_EQ(outcomes,
            (std::vector<json>{
                {{"name", "on_updates_extracted"}, {"result", "failed"}, {"failed_update", 2}}}));
  EXPECT_EQ(installed_version(), 1);
  EXPECT_TRUE(read(name)) << "kept for a later attempt";
  EXPECT_FALSE(etag_manager::instance().get("cdn", name));
  // This looks into the saved file, since the manager's answer above could come from memory alone,
  // and the next start loads the file.
  EXPECT_FALSE(helper_library::load_file(platform::Folder::support, etag_manager::file_name, false)
                   ->value("cdn", json::object())
                   .contains(name))
      << "and saved so";

  // Asked without If-None-Match, the server sends it whole instead of a 304 over the spoilt copy.
  fixture.take_log();
  assets().download_updates({name});
  EXPECT_NE(log_until("Update downloaded: ").find("Update downloaded: " + name + " 200"),
            std::string::npos);
  // The new download has replaced the spoilt copy, so the same step from 1 to 2 now succeeds.
  EXPECT_TRUE(run_updates());
  EXPECT_EQ(outcomes.at(0).at("result"), "success");
  EXPECT_EQ(installed_version(), 2);
}

TEST_F(AssetManagerTest, ARunWhileAnotherIsInProgressIsRefused) {
  install(game_key, 1);
  install(other_game, 1);
  // An entry of 4u << 20 = 4,194,304 bytes gives the first run work to do while the second call is
  // made.
  write_update(support.path(), 2,
               {{std::string(game_key) + "/big.bin", platform::testing::noise(4u << 20)}});
  // Made by hand because write_update names its archives after game_key.
  platform::testing::make_zip(support / asset_manager::update_file_name(other_game, 2),
                              {{std::string(other_game) + "/a.txt", "a"}}, ZIP_EM_AES_256,
                              password);
  load_catalogue({{game_key, {{"current_content_version", 2}}},
                  {other_game, {{"current_content_version", 2}}}});
  fixture.take_log();
  outcomes.clear();
  ASSERT_TRUE(assets().extract_updates(game_key));
  ASSERT_TRUE(assets().is_update_run_in_progress());
  // The refusal leaves pony_club at version 1 with its archive in place, which the chained run
  // below needs.
  EXPECT_FALSE(assets().extract_updates(other_game));
  EXPECT_EQ(occurrences(fixture.take_log(), "[ERROR] update_run_in_progress"), 1u);
  ASSERT_TRUE(pump_until([] { return !assets().is_update_run_in_progress(); }));
  EXPECT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(installed_version(game_key), 2);
  EXPECT_EQ(installed_version(other_game), 1) << "the refused run raised nothing";

  // Once the run is over the next one is taken, even from its listener, and what is logged of
  // the run that failed is still of that run.
  bool chained = false;
  // Added beside the listener from start(), so outcomes still collects each event. std::exchange
  // returns the old flag, so only the first event starts a run; without it the event of the second
  // run would ask for a third.
  global_events::instance().register_event("on_updates_extracted", listening, [&](const json&) {
    if (!std::exchange(chained, true)) assets().extract_updates(other_game);
  });
  // Back to 1, so that there is again an update to extract, this time from a spoilt archive.
  install(game_key, 1);
  ASSERT_TRUE(platform::write_file_atomic(support / asset_manager::update_file_name(game_key, 2),
                                          "PK\x03\x04 spoilt"));
  EXPECT_TRUE(run_updates());
  ASSERT_TRUE(pump_until([] { return !assets().is_update_run_in_progress(); }));
  EXPECT_EQ(outcomes.at(0).at("result"), "failed");
  EXPECT_EQ(outcomes.at(1).at("result"), "success");
  EXPECT_EQ(installed_version(other_game), 2);
  EXPECT_EQ(installed_version(game_key), 1);
  EXPECT_EQ(occurrences(fixture.take_log(),
                        "[ERROR] updated_extract_failed: category=asset_manager_error,"
                        "current_version=2,game_key=ravella,target_version=2"),
            1u);
}

// Archive 2 is small and archive 3 holds 12 MiB, so that the restart falls while the second of
// them is being extracted.
TEST_F(AssetManagerTest, ARunCutShortDuringAnExtractionResumesAfterTheLastGoodArchive) {
  install(game_key, 1);
  write_update(2);
  write_update(support.path(), 3,
               {{std::string(game_key) + "/big.bin", platform::testing::noise(12u << 20)}});
  load_catalogue({{game_key, {{"current_content_version", 3}}}});
  ASSERT_TRUE(assets().extract_updates(game_key));
  // The run names archive 3 as its current one only after it has finished with 2.
  ASSERT_TRUE(pump_until([] {
    return assets().current_update_file_name == asset_manager::update_file_name(game_key, 3);
  }));
  // The app goes while archive 3 is being written.
  start();
  // The version is recorded after each archive and not at the end of the run, so 2 is kept
  // although 3 was not reached.
  EXPECT_EQ(installed_version(), 2);
  EXPECT_FALSE(read(asset_manager::update_file_name(game_key, 2)));
  EXPECT_TRUE(read(asset_manager::update_file_name(game_key, 3)));

  // The new app has to load the catalogue itself; its file is still in the support folder.
  assets().load_asset_catalog();
  EXPECT_TRUE(run_updates());
  EXPECT_EQ(outcomes.at(0).at("result"), "success");
  EXPECT_EQ(installed_version(), 3);
  // This relies on noise() giving the same bytes for the same size, and shows that whatever the
  // first attempt had written was replaced in full.
  EXPECT_EQ(read(std::string(game_key) + "/big.bin"), platform::testing::noise(12u << 20));
}

TEST_F(AssetManagerTest, TheCatalogueIsDownloadedOncePerRunWhateverCameOfIt) {
  const json catalogue = {{game_key, {{"current_content_version", "3"}}}};
  maker.write_content("google/asset_catalog.json", catalogue.dump());
  assets().download_asset_catalog();
  ASSERT_TRUE(pump_until([&] { return !catalogue_events.empty(); }));
  EXPECT_EQ(catalogue_events, std::vector<json>{"success"});
  EXPECT_TRUE(etag_manager::instance().get("cdn", asset_manager::asset_catalog_file_name));
  // The same answer stands for a catalogue that is not loaded and, further down, for a game that
  // the catalogue lacks.
  EXPECT_EQ(assets().get_current_content_version(game_key), "UNKNOWN") << "not loaded yet";
  assets().load_asset_catalog();
  // The version comes back as the catalogue spells it, here as text.
  EXPECT_EQ(assets().get_current_content_version(game_key), "3");
  EXPECT_EQ(assets().get_current_content_version(other_game), "UNKNOWN");
  assets().download_asset_catalog();
  // Thirty frames give a second request, if one were made, time to raise its event.
  pump_frames(30);
  EXPECT_EQ(catalogue_events.size(), 1u);

  // The next run asks with the ETag and is told it has the catalogue; after that a failure.
  start();
  assets().download_asset_catalog();
  ASSERT_TRUE(pump_until([&] { return !catalogue_events.empty(); }));
  EXPECT_EQ(catalogue_events, std::vector<json>{"success"});
  EXPECT_EQ(read(asset_manager::asset_catalog_file_name), catalogue.dump());

  // The local copy and its ETag are still there, yet a 404 has to be reported as an error.
  std::filesystem::remove(maker.settings.content_dir / "google" / "asset_catalog.json");
  start();
  assets().download_asset_catalog();
  EXPECT_NE(log_until("[ERROR] catalog_retrieval_failed").find("response_code=404"),
            std::string::npos);
  EXPECT_EQ(catalogue_events, std::vector<json>{"error"});
  // A failed download uses up the one attempt of this run just as a success does.
  assets().download_asset_catalog();
  pump_frames(30);
  EXPECT_EQ(catalogue_events.size(), 1u);
}

}  // namespace
}  // namespace game
