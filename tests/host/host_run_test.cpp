// The host app against the maker's demo server: the store, the game's pack downloaded with its
// progress on the card, its updates, the game launched and played to the spa, the way back to
// the store, and launch after launch leaving nothing behind. The screenshots stay in
// build/tests/host/host_run/ to look at.

#include <malloc.h>

#include <cstddef>
#include <ostream>

#include "game/lib/asset_manager.h"
#include "game/lib/game_state.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "platform/files.h"
#include "platform/modules.h"
#include "platform/timer.h"
#include "platform/transition.h"
#include "tests/host/host_test_support.h"

namespace host::testing {
namespace {

using phase = game_installer::phase;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts what is allocated through it (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

std::size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// What lives while the store is shown.
struct census {
  std::size_t timers = 0, transitions = 0, stage_objects = 0, documents = 0;
  bool operator==(const census&) const = default;
};
census take_census(platform::App& app) {
  return {app.service<platform::TimerService>().queue().size(),
          app.service<platform::TransitionService>().set().size(),
          game::render::get_all_stage_objects().size(),
          game::helper_library::instance().json_files.size()};
}
std::ostream& operator<<(std::ostream& out, const census& c) {
  return out << c.timers << " timers, " << c.transitions << " transitions, " << c.stage_objects
             << " display objects, " << c.documents << " documents";
}

TEST(HostRunTest, DownloadsThePackWithProgressLaunchesTheGameAndComesBackLaunchAfterLaunch) {
  demo_server server;
  host_app host(server.origin());
  const fs::path out = fs::path(SALON_TEST_OUTPUT) / "host_run";
  fs::remove_all(out);
  fs::create_directories(out);
  const auto shot = [&](const std::string& name) {
    return "screenshot " + (out / name).string() + "\n";
  };
  auto& store = game::game_state::instance();
  auto& helper = game::helper_library::instance();

  ASSERT_TRUE(host.wait_for_store("btn_get")) << "the catalogue offers the game";
  EXPECT_TRUE(helper.is_container_build && helper.is_host_app);
  ASSERT_EQ(host.run(shot("1_store.png")), 0);

  // The pack, with its progress on the card.
  ASSERT_EQ(host.run("tap-on btn_get\n"), 0);
  ASSERT_TRUE(host.pump_until([&] {
    const auto status = host.status();
    return status.state == phase::downloading && status.percent > 0 && status.percent < 100;
  })) << "a download under way";
  ASSERT_EQ(host.run("expect-visible progress_bar\n" + shot("2_downloading.png")), 0);
  EXPECT_FALSE(store.get_value(game_key, "download_state")) << "nothing recorded mid-download";

  // Installed at the pack's own version, with both updates fetched for the launch.
  ASSERT_TRUE(host.pump_until([&] { return host.status().state == phase::installed; }));
  EXPECT_EQ(store.get_value(game_key, "download_state"), "downloaded");
  EXPECT_EQ(store.get_value(game_key, "content_version"), 1);
  for (const char* update : {"ravella_update_2.zip", "ravella_update_3.zip"})
    EXPECT_TRUE(platform::file_exists(platform::Folder::support, update)) << update;
  EXPECT_FALSE(platform::file_exists(platform::Folder::support, "ravella.zip"));
  ASSERT_EQ(host.run("wait 300\nexpect-visible btn_play\n" + shot("3_installed.png")), 0);

  // The launch extracts the updates and starts the game from its own folder.
  ASSERT_EQ(host.run("tap-on btn_play\n"), 0);
  ASSERT_TRUE(host.pump_until_scene("scenes.home"));
  EXPECT_EQ(store.get_value(game_key, "content_version"), 3);
  EXPECT_EQ(helper.current_container_game_key, game_key);
  EXPECT_FALSE(helper.is_host_app);
  ASSERT_EQ(host.run("wait 800\nexpect-visible return_to_store\n" + shot("4_game_home.png")), 0);

  ASSERT_EQ(host.run("tap-on ashley\n"), 0);
  ASSERT_TRUE(host.pump_until_scene("scenes.spa"));
  ASSERT_EQ(host.run("wait 800\n" + shot("5_spa.png")), 0);

  // The top menu's way back: the game is cleaned up before the store shows.
  ASSERT_EQ(host.run("tap-on icon_expand\nwait 400\ntap-on return_to_store\n"), 0);
  ASSERT_TRUE(host.pump_until_scene(menu::scene_name));
  EXPECT_FALSE(helper.current_container_game_key);
  EXPECT_TRUE(helper.is_container_build && helper.is_host_app);
  EXPECT_EQ(helper.get_scene_table("home"), nullptr) << "the game's documents are gone";
  EXPECT_FALSE(platform::modules().is_loaded("game_main"));
  EXPECT_EQ(host.scenes().hidden_scene_names(), std::vector<std::string>{})
      << "no scene of the game waits behind the store";
  ASSERT_EQ(host.run("wait 300\nexpect-visible btn_play\n" + shot("6_store_after_return.png")), 0);

  ASSERT_EQ(host.run("tap-on btn_play\n"), 0);
  ASSERT_TRUE(host.pump_until_scene("scenes.home"));
  ASSERT_EQ(host.run("wait 800\n" + shot("7_launched_again.png")), 0);

  // Launch after launch from home's return-to-store button: the store stands as it stood.
  std::optional<census> first;
  std::size_t first_bytes = 0;
  constexpr int cycles = 20;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    ASSERT_EQ(host.run("wait 300\ntap-on return_to_store\n"), 0) << "cycle " << cycle;
    ASSERT_TRUE(host.pump_until_scene(menu::scene_name)) << "cycle " << cycle;
    ASSERT_EQ(host.run("wait 500\nexpect-visible btn_play\n"), 0) << "cycle " << cycle;
    EXPECT_FALSE(helper.current_container_game_key) << "cycle " << cycle;
    EXPECT_EQ(host.scenes().hidden_scene_names(), std::vector<std::string>{}) << "cycle " << cycle;
    // The first return warms what lives for the whole run (caches, pools).
    if (cycle == 2) {
      first = take_census(host.app());
      first_bytes = allocated_bytes();
    }
    if (cycle == cycles) {
      EXPECT_EQ(take_census(host.app()), *first);
      // A game left behind would hold its documents, scenes and pictures: megabytes a launch.
      const auto growth = static_cast<double>(allocated_bytes()) - static_cast<double>(first_bytes);
      EXPECT_LT(growth / (cycles - 2), 64 * 1024) << "bytes a launch";
    }
    ASSERT_EQ(host.run("tap-on btn_play\n"), 0) << "cycle " << cycle;
    ASSERT_TRUE(host.pump_until_scene("scenes.home")) << "cycle " << cycle;
  }
}

}  // namespace
}  // namespace host::testing
