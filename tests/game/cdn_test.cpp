/*
 * Runs the game's CDN classes against a local server that hands out the files and holds the
 * signing secrets. The first tests pin down the pure parts, paths, links and tokens, and have the
 * server's own checks accept fresh tokens. The later ones download through the network client into
 * the support folder and compare the file and the reported result. Each test calls start_app with
 * the server's settings before it touches a CDN instance, and downloads are pumped until their
 * handler reports the end.
 */
#include <regex>

#include "game/lib/beluga_cdn.h"
#include "game/lib/keycdn.h"
#include "platform/data.h"
#include "server/cdn_tokens.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

class CdnTest : public net_testing::NetClientTest {
 protected:
  void SetUp() override {
    maker.write_content("google/asset_catalog.json", R"({"games": []})");
    maker.start();
  }

  // The query value of `name` in a link.
  static std::string query_value(const std::string& link, const std::string& name) {
    // The name goes into the pattern as it is, so it must hold no regex characters. The value runs
    // up to the next '&' or the end of the link; a missing name gives an empty string.
    std::smatch match;
    const std::regex pattern("[?&]" + name + "=([^&]*)");
    return std::regex_search(link, match, pattern) ? match[1].str() : "";
  }

  // Declared before the server, which is built from its path; members are built in this order and
  // destroyed in reverse, so the folder outlives the server.
  net_testing::ScratchRoot root;
  net_testing::MakersServer maker{root.path()};
};

TEST_F(CdnTest, StoreFoldersAndFilePaths) {
  start_app(maker.game_settings());
  struct Case {
    const char* store;
    std::string beluga_path, keycdn_path;
  };
  const Case cases[] = {
      {"apple", "/games/lumora_store/apple/asset_catalog.json",
       "/lumora_store/apple/asset_catalog.json"},
      {"google", "/games/lumora_store/google/asset_catalog.json",
       "/lumora_store/google/asset_catalog.json"},
      // Other stores keep their files at the top, so two slashes stand together.
      {"amazon", "/games/lumora_store//asset_catalog.json", "/lumora_store//asset_catalog.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.store);
    // The store is read again at each call, so changing it here is enough to switch folders
    // without restarting the app.
    helper_library::instance().store = c.store;
    EXPECT_EQ(beluga_cdn::instance().get_file_path("asset_catalog.json"), c.beluga_path);
    EXPECT_EQ(file_host::instance().get_file_path("asset_catalog.json"), c.beluga_path);
    EXPECT_EQ(keycdn::instance().get_file_path("asset_catalog.json"), c.keycdn_path);
    EXPECT_EQ(beluga_cdn::instance().get_file_url("asset_catalog.json"),
              maker.origin() + c.beluga_path);
    // The file host shares the path of beluga_cdn but puts \"/files\" between the origin and that
    // path.
    EXPECT_EQ(file_host::instance().get_file_url("asset_catalog.json"),
              maker.origin() + "/files" + c.beluga_path);
  }
}

TEST_F(CdnTest, TokensMatchValuesComputedElsewhere) {
  start_app(maker.game_settings());
  const std::string beluga_path = "/games/lumora_store/apple/asset_catalog.json";
  const std::string keycdn_path = "/lumora_store/apple/asset_catalog.json";
  // Computed with md5sum and openssl's base64 (with '+' and '/' swapped, '=' dropped).
  EXPECT_EQ(beluga_cdn::instance().get_secure_token(beluga_path, 1700000000),
            "47aaf371ecb7f889a82c09592bd9fbde");
  // The same path with expiry times three seconds apart gives unrelated tokens, which shows that
  // the time is part of what is signed.
  EXPECT_EQ(keycdn::instance().get_secure_token(keycdn_path, 1700000000), "5aTtW8AMEr3sjsoVoewWug");
  EXPECT_EQ(keycdn::instance().get_secure_token(keycdn_path, 1700000003), "wLgqMO-xVcHJGnMvmOPh2w");
  EXPECT_EQ(keycdn::instance().get_secure_token(keycdn_path, 1700000006), "zq4WRPGgIP_9nZ8lqXXIVQ");

  // Fresh links expire a set time from now and pass the CDN edge's own check.
  const long long now = unix_time_now();
  const std::string beluga_query = beluga_cdn::instance().get_token_secured_params(beluga_path);
  ASSERT_TRUE(std::regex_match(beluga_query, std::regex(R"(\?expires=\d+&token=[0-9a-f]{32})")))
      << beluga_query;
  const long long beluga_expires = std::stoll(query_value(beluga_query, "expires"));
  // The lifetime is 86500 seconds, a day of 86400 and 100 more.
  EXPECT_NEAR(static_cast<double>(beluga_expires - now), 86500, 2);
  EXPECT_EQ(salon_server::check_beluga_token(beluga_path, query_value(beluga_query, "expires"),
                                             query_value(beluga_query, "token"),
                                             net_testing::MakersServer::beluga_secret, now),
            salon_server::TokenVerdict::valid);

  const std::string keycdn_query = keycdn::instance().get_token_secured_params(keycdn_path);
  // An MD5 digest has 16 bytes, which base64 writes as 24 characters, two of them '=' padding;
  // without the padding 22 remain. Here the token comes before the expiry, the other way round
  // from the beluga link.
  ASSERT_TRUE(std::regex_match(keycdn_query, std::regex(R"(\?token=[A-Za-z0-9_-]{22}&expire=\d+)")))
      << keycdn_query;
  EXPECT_NEAR(static_cast<double>(std::stoll(query_value(keycdn_query, "expire")) - now), 21600, 2);
  EXPECT_EQ(salon_server::check_keycdn_token(keycdn_path, query_value(keycdn_query, "expire"),
                                             query_value(keycdn_query, "token"),
                                             net_testing::MakersServer::keycdn_secret, now),
            salon_server::TokenVerdict::valid);
}

TEST_F(CdnTest, DownloadableUrlSignsWhatFollowsTheOriginAndKeepsAnExistingQuery) {
  start_app(maker.game_settings());
  const auto& cdn = beluga_cdn::instance();
  const std::string url = maker.origin() + "/games/lumora_store/icon.png?v=2";
  const std::string signed_url = cdn.get_downloadable_url(url);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // The link keeps \"?v=2\" and gains a second '?', and query_value still finds the expiry because
  // it accepts '?' or '&' before a name.
  ASSERT_EQ(signed_url.rfind(url + "?expires=", 0), 0u) << signed_url;
  const std::string expires = query_value(signed_url, "expires");
  // The token depends on the expiry, so it is recomputed from the one in the link rather than from
  // the clock. The signed text includes \"?v=2\".
  EXPECT_EQ(query_value(signed_url, "token"),
            cdn.get_secure_token("/games/lumora_store/icon.png?v=2", std::stoll(expires)));
}

TEST_F(CdnTest, SignedAndPlainDownloadsFetchTheStoreFile) {
  start_app(maker.game_settings());
  struct Case {
    std::string name;
    std::function<void(download_handler)> download;
    bool has_query;
  };
  const Case cases[] = {
      {"beluga",
       [](download_handler h) {
         beluga_cdn::instance().download("asset_catalog.json", platform::Folder::support,
                                         std::move(h), std::nullopt);
       },
       true},
      {"keycdn",
       [](download_handler h) {
         keycdn::instance().download_queued("asset_catalog.json", platform::Folder::support,
                                            std::move(h), std::nullopt);
       },
       true},
      {"file host",
       [](download_handler h) {
         file_host::instance().download("asset_catalog.json", platform::Folder::support,
                                        std::move(h), std::nullopt);
       },
       false},
  };
  net_library::instance().init(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the file left by the previous case would satisfy the content check even if
    // this download wrote nothing.
    std::filesystem::remove(support / "asset_catalog.json");
    std::optional<download_result> done;
    c.download([&](const download_result& r) {
      // The handler may be called for other phases too; only the final one ends the wait below. It
      // writes to a local of this loop pass, so the pass has to wait for it.
      if (r.phase == "ended") done = r;
    });
    ASSERT_TRUE(pump_until([&] { return done.has_value(); }));
    EXPECT_EQ(done->result, "success");
    EXPECT_EQ(done->response_code, 200);
    // Signed links carry their token in a query, while the file host's link has none.
    EXPECT_EQ(done->url.find('?') != std::string::npos, c.has_query) << done->url;
    EXPECT_EQ(platform::read_file(support / "asset_catalog.json"), R"({"games": []})");
  }
}

TEST_F(CdnTest, LinkSignedWithAnotherSecretIsRefusedAndTheFileKept) {
  nlohmann::json settings = maker.game_settings();
  // Only the game's copy of the settings changes. The server still checks with its own secret, so
  // the token made here does not match.
  settings["beluga_cdn"]["secret"] = "zzz999zzz999";
  start_app(settings);
  // An earlier file is put in place so that the test can tell a refused download from one that
  // overwrites or deletes it.
  ASSERT_TRUE(platform::write_file_atomic(support / "asset_catalog.json", "old"));
  std::optional<download_result> done;
  beluga_cdn::instance().download(
      "asset_catalog.json", platform::Folder::support,
      [&](const download_result& r) {
        if (r.phase == "ended") done = r;
      },
      std::nullopt);
  ASSERT_TRUE(pump_until([&] { return done.has_value(); }));
  EXPECT_EQ(done->result, "error");
  EXPECT_EQ(done->response_code, 403);
  EXPECT_EQ(platform::read_file(support / "asset_catalog.json"), "old");
}

}  // namespace
}  // namespace game
