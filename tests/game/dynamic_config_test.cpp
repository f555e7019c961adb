/*
 * These tests drive the dynamic configuration against two local servers: one answers /api/config
 * with the status and body a test sets, the other hands out the files that a configuration points
 * to. A JSON object answer becomes the configuration in force, is saved as config.json and is
 * announced through global events, which the fixture records. Lookups read that configuration, and
 * resource downloads follow its links with stored ETags. Answers arrive later than the calls that
 * ask for them, so tests pump frames until a condition holds, and pump a fixed number of frames
 * where nothing should happen.
 */
#include "game/lib/dynamic_config.h"

#include "game/game_config.h"
#include "game/lib/etag_manager.h"
#include "game/lib/global_events.h"
#include "platform/data.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

using nlohmann::json;

class DynamicConfigTest : public net_testing::NetClientTest {
 protected:
  void SetUp() override {
    // Status and body are read when a request comes in, so an answer() call in mid-test applies to
    // the next request. The lock is needed because the server handles requests on a thread of its
    // own.
    config_server.http.Get("/api/config", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(answer_mutex);
      res.status = answer_status;
      res.set_content(answer_body, "application/json");
    });
    config_server.start();
    maker.write_content("google/icon.png", "icon bytes");
    maker.write_content("google/ad.png", "advert bytes");
    maker.start();
    json settings = maker.game_settings();
    // The configuration server's address has to be in the settings before start_app() receives
    // them; the rest of the settings keep pointing at the other server.
    settings["server"]["origin"] = config_server.origin();
    start_app(settings);
    // Both kinds of event land in one list in order of arrival, and dispatched_named() separates
    // them again.
    for (const char* name : {"on_config_downloaded", "on_resource_downloaded"})
      global_events::instance().register_event(
          name, app->stage(), [this](const json& event) { dispatched.push_back(event); });
  }

  void answer(int status, std::string body) {
    std::lock_guard lock(answer_mutex);
    answer_status = status;
    answer_body = std::move(body);
  }
  // The blanks around the key are deliberate: the header test expects "game-key", so init() has to
  // trim what it is given.
  void init() { config().init({{"google", {{"game_key", " game-key "}}}}); }
  static dynamic_config& config() { return dynamic_config::instance(); }
  // Counts requests that have reached the server, so it lags behind the call that sends them. The
  // logged "requested_config" event is the count to use right after a call.
  std::size_t config_requests() const { return config_server.seen("/api/config").size(); }
  // An event without a name compares as an empty string and is skipped.
  std::vector<json> dispatched_named(const std::string& name) const {
    std::vector<json> found;
    for (const auto& event : dispatched)
      if (event.value("name", "") == name) found.push_back(event);
    return found;
  }
  // The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
  // twice in "aaa".
  static std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  // The file must have been written under "google/" with write_content() for this link to deliver
  // anything.
  std::string cdn(const std::string& file) const {
    return maker.origin() + "/games/lumora_store/google/" + file;
  }

  net_testing::LoopbackServer config_server;
  net_testing::ScratchRoot root;
  // Built from root's path, so root has to stay declared above it: members are constructed in
  // declaration order and destroyed in reverse.
  net_testing::MakersServer maker{root.path()};
  // Guards answer_status and answer_body, which the test and the server's handler share.
  std::mutex answer_mutex;
  int answer_status = 200;
  std::string answer_body = "{}";
  std::vector<json> dispatched;
};

TEST_F(DynamicConfigTest, RequestCarriesIdentificationAndNoCacheHeaders) {
  init();
  ASSERT_TRUE(pump_until([&] { return config_requests() == 1; }));
  const auto request = config_server.seen("/api/config")[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.header("req_game_key"), "game-key");
  EXPECT_EQ(request.header("req_game_version"), "1.2 beta");
  EXPECT_EQ(request.header("req_build"), "free");
  EXPECT_EQ(request.header("req_store"), "google");
  EXPECT_EQ(request.header("req_device_id"), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(request.header("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_EQ(request.header("Pragma"), "no-cache");
  EXPECT_EQ(request.header("Expires"), "Sat, 12 Oct 2005 05:00:00 GMT");
  // The request is unconditional: "<absent>" stands for a header that was not sent.
  EXPECT_EQ(request.header("If-None-Match"), "<absent>");
  const auto logged = events_named("requested_config");
  // The parameters are compared as a whole, so an extra one would fail the test as surely as a
  // missing one.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].params, (json{{"category", "dynamic_config"},
                                    {"game_key", "game-key"},
                                    {"game_version", "1.2 beta"}}));
}

TEST_F(DynamicConfigTest, TimedRequestsGoOutOnlyMoreThanFiveSecondsApart) {
  const auto sent = [&] { return events_named("requested_config").size(); };
  init();  // the first request of the run always goes out
  // Exactly 5000 ms after the first request is still too early, so the count stays at 1. The
  // further 1000 ms makes 6000, which passes the limit.
  app->advance(5000);
  config().request_config_timed();
  EXPECT_EQ(sent(), 1u);
  app->advance(1000);
  config().request_config_timed();
  EXPECT_EQ(sent(), 2u);
  ASSERT_TRUE(pump_until([&] { return config_requests() == 2; }));
  // The extra frames give a request wrongly sent by the refused call time to show up.
  pump_frames(30);
  EXPECT_EQ(config_requests(), 2u);
}

TEST_F(DynamicConfigTest, AnswerThatIsNoJsonObjectEmptiesTheConfigurationButKeepsTheCache) {
  // Both values differ from the defaults, spa being allowed and show_max_times falling back to 3,
  // so a lookup tells whether the cached copy or an empty configuration is in force. The two
  // top-level keys give the logged entry count of 2.
  const std::string cached = R"({"ads":{"spa":"off"},"rating":{"show_max_times":7}})";
  ASSERT_TRUE(platform::write_file_atomic(support / "config.json", cached));
  // Not JSON at all, then JSON values that are no document.
  const std::vector<std::string> bodies = {"{not json", "null", "3", R"("x")", R"([{"ads":{}}])"};
  fixture.take_log();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(bodies[i]);
    answer(200, bodies[i]);
    if (i == 0) {
      init();
      EXPECT_EQ(events_named("loaded_existing_config_file").at(0).params["num_entries_top_level"],
                2);
    } else {
      // The previous round left the configuration empty, so the cached file is loaded again before
      // the next bad answer is requested.
      config().load_config();
      config().request_config();
    }
    // The cached copy is in force before the answer.
    EXPECT_FALSE(config().is_interstitial_allowed("spa"));
    // Turns true only once the cached "off" is gone and the default for spa applies, which marks
    // the moment the bad answer was handled.
    EXPECT_TRUE(pump_until([&] { return config().is_interstitial_allowed("spa"); }));
    EXPECT_EQ(config().get_rating_value("show_max_times", 3), 3);
    // A bad answer must not overwrite the file, or the next load would lose the last good
    // configuration.
    EXPECT_EQ(platform::read_file(support / "config.json"), cached);
  }
  const std::string output = fixture.take_log();
  EXPECT_EQ(occurrences(output, "[ERROR] cant_parse_config_json: category=dynamic_config_error"),
            bodies.size())
      << output;
  EXPECT_TRUE(dispatched_named("on_config_downloaded").empty());
}

TEST_F(DynamicConfigTest, JsonAnswerWithAnErrorStatusBecomesTheConfiguration) {
  // The body decides, not the status: a 500 with a valid object is put in force, announced and
  // saved like a 200.
  answer(500, R"({"ads":{"home":"on"}})");
  init();
  ASSERT_TRUE(pump_until([&] { return !dispatched_named("on_config_downloaded").empty(); }));
  const json event = dispatched_named("on_config_downloaded")[0];
  EXPECT_EQ(event["has_been_updated"], true);
  EXPECT_EQ(event["config"], (json{{"ads", {{"home", "on"}}}}));
  EXPECT_TRUE(config().is_interstitial_allowed("home"));
  EXPECT_EQ(platform::json_read_file(support / "config.json"), event["config"]);
}

TEST_F(DynamicConfigTest, LookupsFallBackOnlyForMissingKeys) {
  // With no document every reader gets its default.
  EXPECT_FALSE(config().is_interstitial_allowed("home"));
  // The default depends on the point: these three are allowed without a document, while "home" is
  // not.
  for (const char* point : {"spa", "makeup", "dressup"})
    EXPECT_TRUE(config().is_interstitial_allowed(point)) << point;
  EXPECT_TRUE(config().is_banner_shown("spa"));
  EXPECT_EQ(config().get_rating_value("show_rate_frequency", 5), 5);

  // Feeds the text in directly, with no request involved. The value "  oFf " shows that blanks and
  // letter case do not matter when an advert is switched off.
  config().process_config(R"({
    "ads": {"home": "yes", "spa": "  oFf ", "banner_spa": "ON", "banner_show": "on",
            "admob": {"content_rating": "G"}},
    "rating": {"enable_popup": false},
    "platform": {"use_cdn": "off"},
    "ingame_ad": {"scene_name": "spa"}})");
  EXPECT_TRUE(config().is_interstitial_allowed("home"));
  EXPECT_FALSE(config().is_interstitial_allowed("spa"));
  EXPECT_TRUE(config().is_interstitial_allowed("makeup"));
  EXPECT_FALSE(config().is_banner_shown("spa"));
  EXPECT_TRUE(config().is_banner_shown("show"));
  EXPECT_TRUE(config().is_banner_shown("dressup"));
  // The document's own type comes back: a boolean false, although the default passed in is a
  // string.
  EXPECT_EQ(config().get_rating_value("enable_popup", "on"), false);
  // The rating section exists here but lacks this key, so the default applies per key and not per
  // section.
  EXPECT_EQ(config().get_rating_value("show_max_times", 3), 3);
  EXPECT_EQ(config().get_admob_value("content_rating", "L2"), "G");
  EXPECT_EQ(config().get_platform_value("use_cdn", "on"), "off");
  EXPECT_EQ(config().get_ingame_ad_value("scene_name", "off"), "spa");
  EXPECT_EQ(config().get_value("more_games", json::object()), json::object());
}

TEST_F(DynamicConfigTest, ResourcesDownloadOnceAndAre304UntilTheirETagIsReset) {
  answer(200, json{{"resources", {{"icon.png", cdn("icon.png")}}},
                   {"ingame_ad", {{"scene_name", "off"}, {"ad_image_url", cdn("ad.png")}}}}
                  .dump());
  // As start-up wires it.
  global_events::instance().register_event(
      "on_config_downloaded", app->stage(),
      [](const json& event) { game_config::instance().on_config_processed(event); });
  // Called after the handler above is registered, so that the handler is in place when the answer
  // is announced.
  init();
  const auto resource_events = [&] { return dispatched_named("on_resource_downloaded").size(); };
  ASSERT_TRUE(pump_until([&] { return resource_events() == 1; }));
  EXPECT_EQ(
      dispatched_named("on_resource_downloaded")[0],
      (json{{"name", "on_resource_downloaded"}, {"file_name", "icon.png"}, {"result", "success"}}));
  EXPECT_EQ(platform::read_file(support / "icon.png"), "icon bytes");
  const auto stored = etag_manager::instance().get("moregames", "icon.png");
  ASSERT_TRUE(stored);
  EXPECT_EQ(platform::json_read_file(support / "etags.json"),
            (json{{"moregames", {{"icon.png", *stored}}}}));
  // The advert's scene is "off": its picture is not fetched.
  EXPECT_FALSE(std::filesystem::exists(support / "ad.png"));

  // Asked again with the stored ETag: 304, nothing stored, nothing announced.
  auto& downloads = net_library::instance();
  fixture.take_log();
  config().download_resources();
  // A 304 announces nothing, so there is no event to wait for. Both counts must be zero, since an
  // item can have left the queue while its transfer is still running.
  const bool settled =
      pump_until([&] { return downloads.queued() == 0 && downloads.current_downloads() == 0; });
  const std::string output = fixture.take_log();
  ASSERT_TRUE(settled);
  EXPECT_NE(output.find("Queue downloading items: icon.png e_tag: " + *stored + "\n"),
            std::string::npos)
      << output;
  // The log line is cut out up to its line break, so the 304 is checked at the end of this entry
  // and not somewhere else in the output.
  const auto saving = output.find("Saving ETAG file_name: icon.png ");
  ASSERT_NE(saving, std::string::npos) << output;
  EXPECT_TRUE(
      output.substr(saving, output.find('\n', saving) - saving).ends_with(" response_code 304"))
      << output;
  EXPECT_EQ(resource_events(), 1u);
  EXPECT_EQ(etag_manager::instance().get("moregames", "icon.png"), stored);

  // A reset forgets the ETag, so the next download is whole again.
  config().reset_etag_value("icon.png");
  // The reset removes the entry but leaves its group behind as an empty object.
  EXPECT_EQ(platform::json_read_file(support / "etags.json"),
            (json{{"moregames", json::object()}}));
  config().download_resources();
  ASSERT_TRUE(pump_until([&] { return resource_events() == 2; }));
  // The file on the server has not changed, so the full download brings back the same ETag as
  // before.
  EXPECT_EQ(etag_manager::instance().get("moregames", "icon.png"), stored);
}

TEST_F(DynamicConfigTest, InGameAdvertPictureIsFetchedUnderItsUrlsLastSegment) {
  init();
  // The blanks around the link must be trimmed before the name is taken from it; otherwise the
  // file name would end in a space. The scene is not "off", so the picture may be fetched.
  config().process_config(
      json{{"ingame_ad", {{"scene_name", "spa"}, {"ad_image_url", " " + cdn("ad.png") + " "}}}}
          .dump());
  EXPECT_EQ(config().get_ingame_ad_filename(), "ad.png");
  config().queue_ingame_ad_download();
  ASSERT_TRUE(pump_until([&] { return !dispatched_named("on_resource_downloaded").empty(); }));
  EXPECT_EQ(platform::read_file(support / "ad.png"), "advert bytes");
}

TEST_F(DynamicConfigTest, NamesThatWouldLeaveTheSupportFolderAreRefused) {
  init();
  // Each link is valid, so only the name can be the reason for a refusal. "Config.JSON" is listed
  // because it would hit config.json on a file system that ignores letter case.
  config().process_config(
      json{{"resources",
            {{"../escape.png", cdn("icon.png")},
             {"sub/icon.png", cdn("icon.png")},
             {"..", cdn("icon.png")},
             {".hidden", cdn("icon.png")},
             {"back\\slash.png", cdn("icon.png")},
             // The game's own files.
             {"config.json", cdn("icon.png")},
             {"Config.JSON", cdn("icon.png")},
             {"etags.json", cdn("icon.png")},
             {"user_info.json", cdn("icon.png")},
             {"asset_catalog.json", cdn("icon.png")},
             {"game_state.json", cdn("icon.png")},
             {"device_id", cdn("icon.png")}}},
           {"ingame_ad", {{"scene_name", "spa"}, {"ad_image_url", cdn(".hidden.png")}}}}
          .dump());
  fixture.take_log();
  config().download_resources();
  config().queue_ingame_ad_download();
  const std::string output = fixture.take_log();
  // Twelve resource names plus the advert's ".hidden.png" make 13 refusals.
  EXPECT_EQ(occurrences(output, "[ERROR] unsafe_file_name"), 13u) << output;
  EXPECT_EQ(net_library::instance().queued(), 0u);
  // A dot inside the name and letters outside ASCII are accepted.
  for (const char* good : {"icon.png", "a.b", "é.png"})
    EXPECT_TRUE(dynamic_config::is_local_file_name(good)) << good;
}

TEST_F(DynamicConfigTest, FailedResourceDownloadForgetsItsETag) {
  // Seeds an ETag for a file the server was never given. The inner quotes belong to the ETag, as
  // HTTP writes it.
  etag_manager::instance().add("moregames", "gone.png", "\"old\"");
  init();
  config().process_config(json{{"resources", {{"gone.png", cdn("gone.png")}}}}.dump());
  fixture.take_log();
  config().download_resources();
  // Failure sends no event, so the vanished ETag is the sign to wait for. Were it kept, a later
  // request could be answered with 304 although no file was ever stored.
  const bool forgotten =
      pump_until([&] { return !etag_manager::instance().get("moregames", "gone.png"); });
  const std::string output = fixture.take_log();
  ASSERT_TRUE(forgotten);
  // The signed link's token and the server's origin are kept out of the console and the report.
  const std::string path = "/games/lumora_store/google/gone.png";
  EXPECT_NE(output.find("Downloading: " + path + "\n"), std::string::npos) << output;
  EXPECT_NE(output.find("[ERROR] netlib_unknown_response"), std::string::npos) << output;
  // The line break straight after the path proves that no query string follows it.
  EXPECT_NE(output.find("url=" + path + "\n"), std::string::npos) << output;
  for (const std::string& kept_out :
       {maker.origin(), std::string("token="), std::string("expires=")})
    EXPECT_EQ(output.find(kept_out), std::string::npos) << kept_out << "\n" << output;
  EXPECT_EQ(platform::json_read_file(support / "etags.json"),
            (json{{"moregames", json::object()}}));
  EXPECT_TRUE(dispatched_named("on_resource_downloaded").empty());
}

TEST_F(DynamicConfigTest, NothingStartsWithoutAStoreEntryOrInTheFtuFlavour) {
  fixture.take_log();
  // The only entry is for another store than the running "google" one, so init() reports the
  // missing configuration.
  config().init({{"apple", {{"game_key", "apple-key"}}}});
  const std::string output = fixture.take_log();
  EXPECT_NE(
      output.find("[ERROR] missing_configuration: category=dynamic_config_error,store=google"),
      std::string::npos)
      << output;
  // From here the entry is valid, so the build flavour alone has to keep requests and the
  // downloader from starting.
  helper_library::instance().build = "ftu";
  init();
  config().request_config_timed();
  // Sixty frames leave time for an unwanted request to reach the server before the count is
  // checked.
  pump_frames(60);
  EXPECT_EQ(config_requests(), 0u);
  EXPECT_FALSE(net_library::instance().downloader_initialized());
}

}  // namespace
}  // namespace game
