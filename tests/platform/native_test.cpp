/*
 * Checks the services that reach out to the operating system: opening links, opening a store's
 * rating page, and passing suspend, resume and exit to listeners. The app under test records
 * links, so each test reads back the recorded list to see what was let through. Rating pages are
 * built from the installed system info plus link forms in the settings, then pass the same kind of
 * link check. Events are driven by a script or an exit request while the app runs.
 */
#include "platform/native.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/script.h"
#include "platform/settings.h"
#include "platform/system_info.h"
#include "render_test_support.h"

namespace platform {
namespace {

using namespace platform::testing;

struct NativeTest : ::testing::Test {
  std::unique_ptr<App> app = make_app();
  // Refers to a service inside app, so app must be declared, and thus built, before it.
  NativeServices& native = app->service<NativeServices>();
};

TEST_F(NativeTest, OpensOnlyWebAndStoreLinksAndRecordsThemHeadless) {
  struct Case {
    const char* url;
    bool opens;
  };
  const Case cases[] = {
      {"https://www.example.com/privacy.htm", true},
      {"HTTP://example.com/a?b=c", true},
      {"market://details?id=google.free.salon.example", true},
      {"file:///etc/passwd", false},
      {"javascript://alert(1)", false},
      {"/privacy.htm", false},
      {"https://", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n--help", false},
      {"", false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(open_url(c.url), c.opens);
    // Collects the accepted links in order; comparing whole lists at the end also proves that no
    // refused link was recorded.
    if (c.opens) expected.push_back(c.url);
  }
  EXPECT_EQ(opened_urls(), expected);
}

TEST_F(NativeTest, RatingPageFollowsThePlatformAndItsStore) {
  struct Case {
    const char* platform;
    const char* store;
    const char* package;
    const char* ios_id;
    // Empty when no page may be opened. The last row shows the escaping: in "odd id&x=1" the &
    // becomes %26, so it cannot start a second query parameter.
    std::optional<std::string> url;
  };
  const std::vector<std::string> android_stores{"google", "amazon"};
  const Case cases[] = {
      {"ios", "apple", "", "0000000001",
       "https://apps.apple.com/app/id0000000001?action=write-review"},
      {"ios", "none", "", "", std::nullopt},  // no app id
      {"android", "google", "google.free.salon", "0000000001",
       "https://play.google.com/store/apps/details?id=google.free.salon"},
      {"android", "amazon", "amazon.paid.salon", "", "https://amazon.example/amazon.paid.salon"},
      {"android", "none", "google.free.salon", "", std::nullopt},  // not a supported store
      {"android", "google", "odd id&x=1", "",
       "https://play.google.com/store/apps/details?id=odd%20id%26x%3D1"},
  };
  // {id} is replaced by the package name, which gives the amazon row its address.
  app->settings().set("store_links.amazon", "https://amazon.example/{id}");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.store + " " + c.package);
    SystemInfo info;
    info.platform = c.platform;
    info.target_store = c.store;
    info.android_package_name = c.package;
    install_system_info(info);
    // The list grows across the cases, so a refusal is seen as an unchanged length, not an empty
    // list.
    const std::size_t before = native.opened_urls().size();
    EXPECT_EQ(native.open_rating_page(c.ios_id, android_stores), c.url.has_value());
    if (c.url)
      EXPECT_EQ(native.opened_urls().back(), *c.url);
    else
      EXPECT_EQ(native.opened_urls().size(), before);
  }
}

TEST_F(NativeTest, RatingLinkFormsFromSettingsMustStillBeWebOrStoreLinks) {
  // The store is supported and the package is set, so only the scheme of the finished link can
  // cause the refusal.
  app->settings().set("store_links.google", "file:///{id}");
  SystemInfo info;
  info.platform = "android";
  info.target_store = "google";
  info.android_package_name = "google.free.salon";
  install_system_info(info);
  EXPECT_FALSE(native.open_rating_page("", std::vector<std::string>{"google"}));
  EXPECT_TRUE(native.opened_urls().empty());
}

TEST_F(NativeTest, SystemEventsReachListenersAndExitEndsTheRun) {
  std::vector<SystemEvent> heard;
  const auto id = native.add_listener(app->stage(), [&](SystemEvent e) { heard.push_back(e); });
  const auto path = fresh_folder() / "life.script";
  // The temporary stream closes at the end of this statement, so the script is on disk before
  // run_script reads it.
  std::ofstream(path) << "suspend\nresume\n";
  EXPECT_EQ(run_script(*app, path), 0);
  EXPECT_EQ(heard, (std::vector<SystemEvent>{SystemEvent::suspend, SystemEvent::resume}));

  native.remove_listener(id);
  auto unloaded_module = std::make_shared<int>();
  native.add_listener(unloaded_module, [&](SystemEvent e) { heard.push_back(e); });
  // Releases the test's only strong reference to the owner, after which its listener must stay
  // silent.
  unloaded_module.reset();
  std::vector<SystemEvent> later;
  native.add_listener(app->stage(), [&](SystemEvent e) { later.push_back(e); });
  // Should the exit never arrive, the run still ends, with a code the test rejects.
  app->add_frame_hook(FramePhase::update, [&](double) {
    if (app->frame_count() > 100) app->quit(99);
  });
  native.request_exit();
  EXPECT_EQ(app->run(), 0);
  // Proves that the exit event was delivered, so the unchanged count of heard below is not just an
  // event that never came.
  EXPECT_EQ(later, std::vector<SystemEvent>{SystemEvent::exit});
  EXPECT_EQ(heard.size(), 2u) << "a removed listener, or one whose owner is gone, was called";
}

}  // namespace
}  // namespace platform
