/*
 * Plays the salon game, started with kids_category on, through scripted taps and checks that each
 * way out of the app waits behind a gate asking for a number written in words. The fixture builds
 * a fresh salon_app, and its helpers read the gate's singleton, the objects on the stage and the
 * platform's list of opened URLs. The gate slides in and out over time, so scripts wait after a
 * tap before the state is checked. The remaining tests cover the ungated return to the host's
 * store, the iOS rating prompt, and what the advert and analytics services receive at start.
 */
#include "game/lib/parental_gate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/local_settings.h"
#include "game/lib/render.h"
#include "game/lib/top_menu.h"
#include "game/shared/marketing.h"
#include "game/shared/scenes/ingame_ad.h"
#include "game/shared/scenes/more_games.h"
#include "platform/native.h"
#include "tests/game/salon_test_app.h"

namespace game {
namespace {

using testing::salon_app;

const nlohmann::json kids_settings = {{"kids_category", true}};
// Neither this address nor advert_url is a prefix of the other, so urls_opened(), which matches by
// prefix, cannot count one as the other.
constexpr const char* game_url = "https://apps.example.com/app/1";
constexpr const char* advert_url = "https://apps.example.com/app/advert";

TEST(ParentalGateWords, NumbersAreWrittenAsAGrownUpReadsThem) {
  // Covers the three ways a number is built: a single word up to nineteen, a round ten, and a ten
  // joined to a unit by a hyphen.
  const std::pair<int, const char*> cases[] = {
      {10, "ten"},         {13, "thirteen"}, {19, "nineteen"},      {20, "twenty"},
      {24, "twenty-four"}, {40, "forty"},    {77, "seventy-seven"}, {99, "ninety-nine"}};
  for (const auto& [number, words] : cases)
    EXPECT_EQ(parental_gate::number_in_words(number), words) << number;
}

// Gates on the stage that are not being removed.
std::size_t gates_on_stage() {
  // Counting by document name on the stage would also find a stacked second gate, which is_open()
  // on the singleton could not tell apart from one.
  const auto objects = render::get_all_stage_objects();
  return static_cast<std::size_t>(std::count_if(objects.begin(), objects.end(), [](const auto& o) {
    return o->name == parental_gate::document && !o->is_removed();
  }));
}

// The whole game built for a children's store, on a phone. The ways out below reach its helpers
// through a reference.
class ParentalGateTest : public ::testing::Test {
 public:
  ParentalGateTest() { start(); }

  // May be called again within a test: emplace() destroys the running salon before building the
  // next, so each call begins with a fresh game.
  void start() {
    salon.emplace("phone", nullptr, kids_settings);
    salon->start();
    run("wait 400\n");
  }
  // The ASSERT leaves only this helper when a script fails; the calling test carries on and is
  // reported as failed.
  void run(const std::string& lines) { ASSERT_EQ(salon->run(lines), 0) << salon->errors; }
  parental_gate& gate() { return parental_gate::instance(); }
  // Gives the asked number as digits, 24 as "24", or "0" when no gate is asking.
  std::string answer() { return std::to_string(gate().asked().value_or(0)); }
  // Taps one button per digit: "24" taps btn_digit_2, waits 250 ms, then taps btn_digit_4 and
  // waits again.
  void type(const std::string& digits) {
    for (char digit : digits) run("tap-on btn_digit_" + std::string(1, digit) + "\nwait 250\n");
  }
  // A first digit that the asked number does not start with.
  std::string wrong_digit() {
    // Adds one to the first digit and wraps at ten: 24 gives "3" and 95 gives "0".
    return std::string(1, static_cast<char>('0' + (answer()[0] - '0' + 1) % 10));
  }
  // rfind() with position 0 matches only at the start of the address, so a URL with further
  // parameters after the prefix still counts.
  std::size_t urls_opened(const std::string& prefix) {
    const auto& urls = platform::opened_urls();
    return static_cast<std::size_t>(std::count_if(
        urls.begin(), urls.end(), [&](const auto& url) { return url.rfind(prefix, 0) == 0; }));
  }
  // Leaves the player in the spa with icon_expand tapped, which has to come before the taps on the
  // menu's items.
  void on_station() {
    ASSERT_TRUE(salon->scenes().go_to("scenes.spa"));
    run("wait 400\ntap-on icon_expand\nwait 400\n");
  }

  std::optional<salon_app> salon;
};

TEST_F(ParentalGateTest, AsksANewNumberInWordsAndCallsBackOnlyWhenItsDigitsAreTapped) {
  on_station();
  // The callbacks add 1, 10 or 100, so the total tells which of them ran: 1 means the first gate's
  // alone, and once.
  int passed = 0;
  ASSERT_TRUE(gate().open([&passed] { ++passed; }));
  run("wait 450\nexpect-visible btn_digit_0\n");
  const int asked = gate().asked().value();
  EXPECT_GE(asked, parental_gate::lowest_number);
  EXPECT_LE(asked, parental_gate::highest_number);
  // The list is taken once but holds shared pointers, so later calls of shows() read each label's
  // current text. They rely on the gate changing its label in place; a label created afterwards
  // would not be found.
  const auto texts = render::get_all_stage_objects();
  const auto shows = [&](const std::string& text) {
    return std::any_of(texts.begin(), texts.end(), [&](const auto& object) {
      const auto label = std::dynamic_pointer_cast<platform::Text>(object);
      return label && label->text() == text;
    });
  };
  EXPECT_TRUE(shows("Tap the numbers for " + parental_gate::number_in_words(asked)));
  // One question mark stands for each digit still to come; with 24 asked, the label becomes "2 ?"
  // after the first tap.
  EXPECT_TRUE(shows("? ?"));
  // One at a time: a second gate neither opens nor replaces the first, nor lets its way out by.
  EXPECT_FALSE(gate().open([&passed] { passed += 10; }));
  parental_gate::before_leaving([&passed] { passed += 100; });

  type(answer().substr(0, 1));
  EXPECT_TRUE(gate().is_open());
  EXPECT_TRUE(shows(answer().substr(0, 1) + " ?"));
  type(answer().substr(1));
  // The callback has run within the 250 ms wait of the last digit, before the gate has finished
  // sliding out.
  EXPECT_EQ(passed, 1);
  // Sliding out it still holds off a second gate; then it is gone.
  EXPECT_FALSE(gate().open([] {}));
  run("wait 450\n");
  EXPECT_EQ(gates_on_stage(), 0u);
  EXPECT_EQ(passed, 1);

  ASSERT_TRUE(gate().open([&passed] { ++passed; }));
  // Relies on the gate not repeating its last number, which a plain random draw could do.
  EXPECT_NE(gate().asked(), asked);
}

TEST_F(ParentalGateTest, HidesTheStationsBannerWhileOpenAndBringsItBack) {
  on_station();
  // Drops the calls made while the station was opening, so the list holds only what the gate
  // causes.
  salon->ad_network->calls.clear();
  ASSERT_TRUE(gate().open([] {}));
  EXPECT_EQ(salon->ad_network->calls, std::vector<std::string>{"hide_b"});
  run("wait 450\ntap-on btn_close\nwait 650\n");
  ASSERT_EQ(salon->ad_network->calls.size(), 2u);
  // Only the start of the call is compared; whatever follows the unit name is left open.
  EXPECT_EQ(salon->ad_network->calls[1].rfind("show_b unit-b", 0), 0u);
}

TEST_F(ParentalGateTest, AGateLeftBehindWithItsSceneNeverCallsBackNorHoldsOffTheNext) {
  on_station();
  int passed = 0;
  ASSERT_TRUE(gate().open([&passed] { ++passed; }));
  // Shorter than the 450 ms the other tests allow for sliding in, so the scene changes while the
  // gate is still moving.
  run("wait 100\n");
  ASSERT_TRUE(salon->scenes().go_to("scenes.home"));
  run("wait 400\n");
  EXPECT_FALSE(gate().is_open());
  ASSERT_TRUE(gate().open([&passed] { ++passed; }));
  EXPECT_EQ(gates_on_stage(), 1u);
  // Neither gate was answered, so a count above 0 would mean that the abandoned one had called
  // back.
  EXPECT_EQ(passed, 0);
}

// Every way out of the game, as the player reaches it.
struct way_out {
  const char* name;
  std::function<void(ParentalGateTest&)> reach;  // once, before the first tap
  std::function<void(ParentalGateTest&)> take;   // the tap that leads out, and the wait after it
  // How often the way out has led out so far: URLs opened, or 1 while the e-mail overlay is
  // showing.
  std::function<std::size_t(ParentalGateTest&)> opened;
  bool tapped_again = true;  // whether the same tap, made again, lands beside the gate's buttons
};

// Each case gets its own salon and three rounds, ended by a wrong digit, by the cross and by the
// right answer. The count from opened must stay 0 until the last round.
TEST_F(ParentalGateTest, EveryWayOutOpensOnlyOnceAGrownUpPassedTheGate) {
  const auto rating_page = [](ParentalGateTest& t) {
    return t.urls_opened("https://play.google.com/store/apps/details?id=com.maker.salon");
  };
  const auto station = [](ParentalGateTest& t) { t.on_station(); };
  const way_out cases[] = {
      {"the top menu's rate item", station,
       [](ParentalGateTest& t) { t.run("tap-on icon_rate\nwait 450\n"); }, rating_page},
      {"the photo dialog's rate button", station,
       [](ParentalGateTest& t) {
         // Rating from the photo dialog closes it, so every take has to open it again before
         // tapping the button.
         t.run("tap-on icon_take_photo\nwait 500\ntap-on btn_rate\nwait 650\n");
       },
       rating_page, false},
      {"the rate prompt's Rate", station,
       [](ParentalGateTest& t) {
         // take runs three times for this case, so the stored rating data is cleared each time to
         // let the prompt show again.
         local_settings::instance().reset_rating_data();
         ASSERT_TRUE(marketing::instance().show_rate_popup_dialog());
         t.run("wait 100\nalert 2\nwait 450\n");
       },
       rating_page, false},
      {"the e-mail item", station,
       [](ParentalGateTest& t) { t.run("tap-on icon_send_email\nwait 450\n"); },
       [](ParentalGateTest& t) -> std::size_t {
         return t.salon->scenes().overlay_name() == "shared.scenes.email_invite" ? 1 : 0;
       }},
      {"a game of the more-games list",
       [](ParentalGateTest& t) {
         // Set after start() and before the list is opened; the key game_1 is also the name that
         // the tap below looks for.
         dynamic_config::instance().config = {
             {"more_games", {{"game_1", {{"title", "One"}, {"url", game_url}}}}}};
         t.on_station();
         t.run("tap-on more_games_button\nwait 500\nexpect-overlay shared.scenes.more_games\n");
       },
       [](ParentalGateTest& t) { t.run("tap-on game_1\nwait 450\n"); },
       [](ParentalGateTest& t) { return t.urls_opened(game_url); }},
      {"the in-game advert",
       [](ParentalGateTest& t) {
         dynamic_config::instance().config = {
             {"ingame_ad",
              {{"scene_name", "makeup"},
               {"ad_image_url", "https://cdn.example/ads/house_ad.png"},
               {"store_url", advert_url}}}};
         // Puts a ready picture in the support folder under the file name that ends ad_image_url,
         // before the advert is opened. copy_file() fails if the target exists, so this must run
         // only once per salon.
         std::filesystem::copy_file(
             std::filesystem::path(SALON_RESOURCE_DIR) / more_games::default_icon,
             t.salon->fixture.support / "house_ad.png");
         ASSERT_TRUE(ingame_ad::instance().open_scene([] {}));
         t.run("wait 500\n");
       },
       [](ParentalGateTest& t) {
         const auto picture = render::find_shown_member("ad_picture.png");
         ASSERT_TRUE(picture);
         t.salon->fixture.tap(*picture);
         t.run("wait 450\n");
       },
       [](ParentalGateTest& t) { return t.urls_opened(advert_url); },
       // The picture's middle lies under the gate's pad.
       false},
      {"the privacy-policy button", [](ParentalGateTest&) {},
       [](ParentalGateTest& t) { t.run("tap-on privacy_policy\nwait 450\n"); },
       [](ParentalGateTest& t) { return t.urls_opened("https://maker.test/privacy.htm"); }},
  };
  for (const way_out& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    c.reach(*this);
    c.take(*this);
    ASSERT_TRUE(gate().is_open());
    EXPECT_EQ(c.opened(*this), 0u);
    // Kept for two comparisons: a repeated tap must leave this number standing, while the next
    // opening must ask another.
    const std::optional<int> first = gate().asked();
    if (c.tapped_again) {
      c.take(*this);
      EXPECT_EQ(gates_on_stage(), 1u);
      EXPECT_EQ(gate().asked(), first);
    }
    // A wrong digit closes it with nothing opened.
    type(wrong_digit());
    run("wait 450\n");
    EXPECT_FALSE(gate().is_open());
    EXPECT_EQ(c.opened(*this), 0u);
    // So does the cross.
    c.take(*this);
    ASSERT_TRUE(gate().is_open());
    EXPECT_NE(gate().asked(), first);
    run("tap-on btn_close\nwait 650\n");
    EXPECT_FALSE(gate().is_open());
    EXPECT_EQ(c.opened(*this), 0u);
    // The right digits open the way out, once.
    c.take(*this);
    // answer() is evaluated once, before the first tap, so the digits stay the same while the gate
    // reacts to them.
    type(answer());
    run("wait 450\n");
    // The way out was taken three or four times by now, yet only the answered gate let it through.
    EXPECT_EQ(c.opened(*this), 1u);
    EXPECT_EQ(gates_on_stage(), 0u);
  }
}

TEST_F(ParentalGateTest, TheReturnToTheHostsStoreStaysInTheAppAndSoUngated) {
  helper_library& helper = helper_library::instance();
  helper.set_container_build(true);
  helper.preload_shared_json("store_misc");
  // An empty scene under the store's name gives the button somewhere to go. It is registered, and
  // the container flag set, before the station's menu comes up.
  salon->scenes().register_scene(top_menu::store_scene_name,
                                 [] { return std::make_shared<platform::Scene>(); });
  on_station();
  run("tap-on return_to_store\nwait 400\nexpect-scene scenes_store.menu\n");
  EXPECT_EQ(gates_on_stage(), 0u);
}

TEST_F(ParentalGateTest, OnTheAppleStoreThePlatformsReviewDialogIsNeverShownUnasked) {
  // Replaces the salon the fixture started with one whose system info says iOS, under the same
  // kids setting.
  salon.emplace(
      "phone", [](platform::SystemInfo& s) { s.platform = "ios"; }, kids_settings);
  salon->start();
  // With the rating data cleared, a refusal cannot come from prompts counted earlier.
  local_settings::instance().reset_rating_data();
  EXPECT_FALSE(marketing::instance().show_rate_popup_dialog());
  EXPECT_EQ(local_settings::instance().get_rate_shown_count(), 0);
  EXPECT_EQ(salon->count("rate/ios_built_in_dialog"), 0u);
}

// What the ad network and the analytics service are told at start, by the setting.
TEST(ChildrensStoreBuild, AdvertsAndAnalyticsStartWithoutAnythingThatNamesTheChild) {
  for (const bool kids : {false, true}) {
    SCOPED_TRACE(kids);
    // Local to the loop, so the first salon is gone before the second is built with the other
    // setting.
    salon_app salon("phone", nullptr, {{"kids_category", kids}});
    salon.start();
    EXPECT_EQ(helper_library::instance().kids_category, kids);
    const platform::AdInitOptions& ads = salon.ad_network->options;
    // Expected under both settings, unlike the content rating and the non-personalized flag below,
    // which follow kids.
    EXPECT_TRUE(ads.child_directed);
    EXPECT_EQ(ads.content_rating, kids ? "G" : "L2");
    EXPECT_EQ(ads.non_personalized_ads, kids);
    const auto init = std::find_if(salon.analytics->begin(), salon.analytics->end(),
                                   [](const auto& call) { return call.call == "init"; });
    // Stops here if no init call was recorded, since the next line dereferences the iterator.
    ASSERT_NE(init, salon.analytics->end());
    // The device_id flag is the reverse of the setting: false with kids on, true with it off.
    EXPECT_EQ(init->params.at("device_id"), !kids);
  }
}

}  // namespace
}  // namespace game
