// The game's content as a host app fetches it from the maker's demo server: the pack installed at
// its first version, then both update archives, with the home scene shown after each.

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <variant>

#include "game/lib/asset_manager.h"
#include "game/lib/etag_manager.h"
#include "game/lib/game_state.h"
#include "game/lib/global_events.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/main.h"
#include "platform/capture.h"
#include "platform/data.h"
#include "platform/files.h"
#include "platform/script.h"
#include "platform/settings.h"
#include "server/settings.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* game_key = "ravella";

// Plays the host's part against a real SalonServer in the same process, using the shipped settings
// and data. The app is stepped by hand, so downloads and extraction move on only while a test
// pumps it or runs a script.
class AssetRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database lies in the scratch folder, so each test begins with a new one.
    const std::string database = (scratch / "demo.db").string();
    // Port 0 lets the system choose a free port; server->start() returns the one in use, which
    // goes into the origin below.
    const char* argv[] = {"salon-server",   "--data",           SALON_SERVER_DEMO,
                          "--content",      SALON_DEMO_CONTENT, "--database",
                          database.c_str(), "--port",           "0"};
    // 9 is the number of entries in argv, the program name and four options with their values, and
    // must change along with that list.
    auto loaded = salon_server::load_settings(9, argv);
    ASSERT_TRUE(std::holds_alternative<salon_server::Settings>(loaded));
    std::string error;
    server = salon_server::SalonServer::create(std::get<salon_server::Settings>(loaded), error);
    ASSERT_TRUE(server) << error;
    const std::string origin = "http://127.0.0.1:" + std::to_string(server->start());

    // The shipped settings, zip password and bounds included, pointed at the demo server.
    auto settings = *platform::json_read_file(fs::path(SALON_RESOURCE_DIR) / "settings.json");
    // Three settings hold an origin, and each must point at the demo server or its requests would
    // leave this machine.
    settings["beluga_cdn"]["origin"] = origin;
    settings["file_host"]["origin"] = origin + "/files";
    settings["server"]["origin"] = origin;
    fixture.emplace(testing::test_app_options{
        .data = SALON_RESOURCE_DIR,
        .profile = "phone",
        .app = {.settings = platform::Settings(settings),
                .system = {.platform = "android", .target_store = "google"}}});
    fs::create_directories(output);
  }

  platform::App& app() { return *fixture->app; }

  // Takes at most 20,000 steps with a sleep of 1 ms after each, so it gives up after some 20
  // seconds or more. The condition is asked once more at the end, so it must be fit to be called
  // repeatedly.
  bool pump_until(const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
      app().step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }

  // The game started by its host from its own folder, as the host's launch leaves it.
  void launch_hosted_game() {
    // The build flag, the game app and the key are set before container_initialize, which starts
    // the game from them.
    helper_library& helper = helper_library::instance();
    helper.set_container_build(true);
    helper.set_game_app();
    helper.current_container_game_key = game_key;
    main::instance().container_initialize();
  }

  // The home scene on screen, kept as `name`; gives the colours of the sky and of the salon's
  // awning where no model stands in front of them.
  std::pair<platform::Color, platform::Color> show_home(const std::string& name) {
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before run_script reads it.
    std::ofstream(output / "home.script")
        << "wait 800\nexpect-scene scenes.home\nscreenshot " << (output / name).string() << "\n";
    EXPECT_EQ(platform::run_script(app(), output / "home.script"), 0);
    // Scales a point on the canvas to a pixel of the capture, whose size may differ. With y = 345
    // and a capture 1424 pixels high, 345 / 712 * 1424 gives row 690.
    const auto at = [&](const char* member, double x, double y) {
      const auto object = render::find_shown_member(member);
      EXPECT_TRUE(object) << member;
      // EXPECT_TRUE lets the code go on, so a member that is not shown must be caught before it is
      // dereferenced.
      if (!object) return platform::Color{};
      const auto shot = platform::capture_object(app(), *object);
      return shot->pixel(static_cast<int>(x / render::canvas_width * shot->pixel_width()),
                         static_cast<int>(y / 712 * shot->pixel_height()));
    };
    return {at("sky.png", 390, 240), at("background.png", 63, 345)};
  }

  fs::path support_file(const std::string& name) const { return fixture->support / name; }

  // The figures for one archive that the shipped zip bounds are compared with.
  struct archive_size {
    std::int64_t entries = 0, largest = 0, total = 0, largest_ratio = 0;
  };
  static archive_size measure(const fs::path& archive) {
    archive_size size;
    int code = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    EXPECT_TRUE(zip) << archive;
    if (!zip) return size;
    size.entries = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < size.entries; ++i) {
      zip_stat_t stat;
      zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &stat);
      const auto bytes = static_cast<std::int64_t>(stat.size);
      size.total += bytes;
      size.largest = std::max(size.largest, bytes);
      // Entries with no stored bytes, such as folders, are left out to avoid a division by zero.
      // The ratio is cut to a whole number: 1000 bytes stored in 300 count as 3.
      if (stat.comp_size > 0)
        size.largest_ratio =
            std::max(size.largest_ratio, bytes / static_cast<std::int64_t>(stat.comp_size));
    }
    // Closes the archive without writing anything back, which fits opening it read-only.
    zip_discard(zip);
    return size;
  }

  // Members are destroyed in reverse order: the app goes first, then the server it talks to, and
  // the folder with the database last.
  platform::testing::ScratchFolder scratch;
  std::unique_ptr<salon_server::SalonServer> server;
  // Optional because the app can be built only once the server's port is known.
  std::optional<testing::test_app> fixture;
  const fs::path output = fs::path(SALON_TEST_OUTPUT) / "asset_run";
};

TEST_F(AssetRunTest, ThePackIsInstalledFromTheDemoServerAndBroughtFromOneToThree) {
  auto& assets = asset_manager::instance();
  auto& store = game_state::instance();
  etag_manager::instance().load();
  net_library::instance().init(2);
  std::vector<json> events;
  const auto listening = std::make_shared<int>();
  for (const char* name : {"on_asset_catalog_downloaded", "on_updates_extracted"})
    global_events::instance().register_event(name, listening,
                                             [&](const json& event) { events.push_back(event); });

  assets.download_asset_catalog();
  ASSERT_TRUE(pump_until([&] { return !events.empty(); }));
  EXPECT_EQ(events.at(0).at("result"), "success");
  assets.load_asset_catalog();
  EXPECT_EQ(assets.get_current_content_version(game_key), 3);

  // The callback may also report other results, so only "success" and "error" end the wait.
  std::optional<download_result> pack;
  assets.download_main_pack(game_key, [&](const download_result& result) {
    if (result.result == "success" || result.result == "error") pack = result;
  });
  ASSERT_TRUE(pump_until([&] { return pack.has_value(); }));
  ASSERT_EQ(pack->result, "success");
  // The shipped bounds leave the pack room to grow.
  const auto pack_size = measure(support_file(asset_manager::pack_file_name(game_key)));
  const auto& shipped = platform::settings();
  // Twice the measured figure must fit: a pack of 100 entries would need max_entries to be at
  // least 200. A setting that is absent reads as 0 and fails the check.
  EXPECT_LE(pack_size.entries * 2, shipped.get_int("zip.max_entries", 0));
  EXPECT_LE(pack_size.largest * 2, shipped.get_int("zip.max_entry_bytes", 0));
  EXPECT_LE(pack_size.total * 2, shipped.get_int("zip.max_total_bytes", 0));
  EXPECT_LE(pack_size.largest_ratio * 2, shipped.get_int("zip.max_ratio", 0));
  std::optional<platform::ZipEvent> extracted;
  ASSERT_TRUE(assets.extract_main_pack(game_key, [&](const auto& event) { extracted = event; }));
  ASSERT_TRUE(pump_until([&] { return extracted.has_value(); }));
  ASSERT_FALSE(extracted->is_error) << extracted->error;
  // What the host records once the pack is in place.
  ASSERT_EQ(asset_manager::get_extracted_content_version(game_key), 1);
  // The update list counts up from content_version, so recording 1 is what makes it ask for 2 and
  // 3.
  store.set_value(game_key, "download_state", "downloaded");
  store.set_value(game_key, "content_version", 1);
  EXPECT_TRUE(assets.delete_main_pack(game_key));

  launch_hosted_game();
  const auto [night_sky, pink_awning] = show_home("1_pack_installed.png");

  // Newest first is the order of download; extraction still goes from 2 to 3.
  const std::vector<std::string> updates = assets.get_update_list({{game_key, true}});
  ASSERT_EQ(updates, (std::vector<std::string>{"ravella_update_3.zip", "ravella_update_2.zip"}));
  assets.download_updates(updates);
  // Finding both ETags is the sign that both archives have arrived.
  ASSERT_TRUE(pump_until([&] {
    return etag_manager::instance().get("cdn", updates[0]) &&
           etag_manager::instance().get("cdn", updates[1]);
  }));
  // The event of the catalogue is dropped, so the next one to come is that of the run.
  events.clear();
  ASSERT_TRUE(assets.extract_updates(game_key));
  ASSERT_TRUE(pump_until([&] { return !events.empty(); }));
  EXPECT_EQ(events, (std::vector<json>{{{"name", "on_updates_extracted"}, {"result", "success"}}}));
  // The stored record and the version read from the extracted content have to agree.
  EXPECT_EQ(store.get_value(game_key, "content_version"), 3);
  EXPECT_EQ(asset_manager::get_extracted_content_version(game_key), 3);
  for (const std::string& name : updates)
    EXPECT_FALSE(platform::file_exists(platform::Folder::support, name)) << name;

  // The next launch reads the new files.
  fixture->restart();
  launch_hosted_game();
  const auto [sunset_sky, mint_awning] = show_home("2_updated_to_3.png");
  // The limits 0.35 and 0.5 leave a gap, so small differences in rendering cannot turn one sky
  // into the other.
  EXPECT_LT(night_sky.r, 0.35f) << "the night sky";
  EXPECT_GT(sunset_sky.r, 0.5f) << "the sunset that update 2 brings";
  EXPECT_GT(pink_awning.r, pink_awning.g + 0.3f) << "the pink awning";
  // The sky shows update 2 and the awning update 3, so together they prove that neither archive
  // was passed over.
  EXPECT_GT(mint_awning.g, mint_awning.r + 0.3f) << "recoloured mint by update 3";
}

}  // namespace
}  // namespace game
