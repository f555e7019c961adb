// What the host records of a game it installs: nothing for a pack that does not extract or says
// nothing of its version, and the version the pack itself says for one that does; a failed pack
// can be fetched again once the server has a good one.

#include "game/lib/game_state.h"
#include "platform/files.h"
#include "tests/host/host_test_support.h"
#include "tests/platform/zip_maker.h"

namespace host::testing {
namespace {

using phase = game_installer::phase;
using platform::testing::ZipEntry;

constexpr const char* store_folders[] = {"", "apple", "google"};

std::string zip_password() {
  return platform::json_read_file(fs::path(SALON_HOST_RESOURCE_DIR) / "settings.json")
      ->at("zip")
      .at("password");
}

struct pack_case {
  const char* name;
  // Writes the pack the server hands out.
  void (*write)(const fs::path& pack);
  // The content version recorded; none: the game is not recorded installed.
  std::optional<long long> recorded;
};

const pack_case pack_cases[] = {
    {"not_a_zip",
     [](const fs::path& pack) {
       std::ofstream(pack) << "PK\3\4" << platform::testing::noise(4096);
     },
     std::nullopt},
    {"wrong_password",
     [](const fs::path& pack) {
       platform::testing::make_zip(pack,
                                   {{"ravella/content_version.json", R"({"content_version": 1})"}},
                                   ZIP_EM_AES_256, "NotThePassword");
     },
     std::nullopt},
    {"without_version",
     [](const fs::path& pack) {
       platform::testing::make_zip(pack, {{"ravella/json/home.json", "{}"}}, ZIP_EM_AES_256,
                                   zip_password());
     },
     std::nullopt},
    {"at_version_2",
     [](const fs::path& pack) {
       platform::testing::make_zip(pack,
                                   {{"ravella/json/home.json", "{}"},
                                    {"ravella/content_version.json", R"({"content_version": 2})"}},
                                   ZIP_EM_AES_256, zip_password());
     },
     2},
};

void PrintTo(const pack_case& pack, std::ostream* out) {
  *out << pack.name;
}

class InstallRecordTest : public ::testing::TestWithParam<pack_case> {
 protected:
  // The demo server's content with the pack of the case in place of the real one.
  void lay_out_content(void (*write)(const fs::path&)) {
    fs::remove_all(content.path());
    fs::copy(SALON_DEMO_CONTENT, content.path(),
             fs::copy_options::recursive | fs::copy_options::create_hard_links);
    for (const char* folder : store_folders) {
      const fs::path pack = content / folder / "ravella.zip";
      fs::remove(pack);
      if (write)
        write(pack);
      else
        fs::create_hard_link(fs::path(SALON_DEMO_CONTENT) / folder / "ravella.zip", pack);
    }
  }

  platform::testing::ScratchFolder content;
};

TEST_P(InstallRecordTest, RecordsOnlyWhatThePackItselfSays) {
  const pack_case& pack = GetParam();
  lay_out_content(pack.write);
  demo_server server(content.path());
  host_app host(server.origin());
  auto& store = game::game_state::instance();
  ASSERT_TRUE(host.wait_for_store("btn_get"));
  ASSERT_EQ(host.run("tap-on btn_get\n"), 0);
  ASSERT_TRUE(host.pump_until([&] {
    const phase state = host.status().state;
    return state == phase::failed || state == phase::installed;
  }));

  if (!pack.recorded) {
    EXPECT_EQ(host.status().state, phase::failed);
    EXPECT_FALSE(store.get_value(game_key, "download_state"));
    EXPECT_FALSE(store.get_value(game_key, "content_version"));
    EXPECT_FALSE(platform::file_exists(platform::Folder::support, "ravella.zip"))
        << "a retry fetches the pack whole";
    ASSERT_EQ(host.run("wait 100\nexpect-visible btn_retry\n"), 0);
    // Once the server has a good pack, trying again installs it.
    lay_out_content(nullptr);
    ASSERT_EQ(host.run("tap-on btn_retry\n"), 0);
    ASSERT_TRUE(host.pump_until([&] { return host.status().state == phase::installed; }));
    EXPECT_EQ(store.get_value(game_key, "content_version"), 1);
    return;
  }
  EXPECT_EQ(host.status().state, phase::installed);
  EXPECT_EQ(store.get_value(game_key, "download_state"), "downloaded");
  EXPECT_EQ(store.get_value(game_key, "content_version"), *pack.recorded);
  // Only the updates past the pack's own version are fetched.
  EXPECT_FALSE(platform::file_exists(platform::Folder::support, "ravella_update_2.zip"));
  EXPECT_TRUE(platform::file_exists(platform::Folder::support, "ravella_update_3.zip"));
}

INSTANTIATE_TEST_SUITE_P(Packs, InstallRecordTest, ::testing::ValuesIn(pack_cases),
                         [](const ::testing::TestParamInfo<pack_case>& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace host::testing
