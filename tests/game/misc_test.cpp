/*
 * Runs the error reporting, crash report and store button of misc, and the confirm dialog, inside
 * a started app. SetUp gives the app the collector's origin as its server, so what the game
 * reports comes back as a request whose fields can be read. Reporting tests call init_reporter
 * first and then pump until the request has arrived. Button and dialog tests advance the app's
 * time by fixed steps and inspect the objects in the scenes. ConfirmTest reuses the same fixture
 * and opens its dialogs over the home scene.
 */
#include "game/lib/misc.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "game/lib/analytics_library.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/shared/scenes/confirm.h"
#include "platform/crash_report.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/timer.h"
#include "tests/game/net_test_support.h"

namespace game {
namespace {

class EmptyScene final : public platform::Scene {};

// The built game content, a home scene, and an error collector on loopback.
class MiscTest : public net_testing::NetClientTest {
 protected:
  void SetUp() override {
    // The collector is a fixture member, so it is already constructed when its origin is needed
    // here.
    start_app({{"server", {{"origin", collector.origin()}}}});
    platform::set_folder_root(platform::Folder::resource, SALON_RESOURCE_DIR);
    helper_library::instance().preload_shared_json("store_misc");
    auto& scenes = app->service<platform::SceneManager>();
    scenes.register_scene("scenes.home", [] { return std::make_shared<EmptyScene>(); });
    scenes.go_to("scenes.home");
  }
  void init_reporter() {
    analytics_library::instance().init({{"google", {{"game_key", "test-key"}}}});
  }

  net_testing::RawCollector collector;
};

TEST_F(MiscTest, AnExceptionInATimerReachesTheErrorReporterAndTheGameGoesOn) {
  init_reporter();
  misc::instance().attach_unhandled_exception_handler();
  // Both timers share this owner, which lives to the end of the test, so neither loses it while
  // frames are pumped.
  auto owner = std::make_shared<int>();
  platform::timer(owner, 10, [](const platform::TimerEvent&) { throw std::runtime_error("boom"); });
  int frames_after = 0;
  // The final 0 makes this timer repeat; the count has to rise again after its first firing. At
  // 100 ms it first fires well after the 10 ms timer has thrown.
  platform::timer(
      owner, 100, [&](const platform::TimerEvent&) { ++frames_after; }, 0);
  ASSERT_TRUE(pump_until([&] { return collector.requests().size() == 1 && frames_after > 0; }));
  const auto report = collector.requests().at(0);
  EXPECT_EQ(report.at("req_error_message"), "boom");
  // Fields are compared still percent-encoded: "%3A%3A" is "::", so this looks for
  // "platform::App::" in the trace.
  EXPECT_NE(report.at("req_stack_trace").find("platform%3A%3AApp%3A%3A"), std::string::npos);
  const int seen = frames_after;
  pump_frames(10);
  EXPECT_GT(frames_after, seen);
}

TEST_F(MiscTest, OnlyErrorsWithAMessageArePrintedAndSentAndEveryOneIsHandled) {
  init_reporter();
  platform::set_console_enabled(true);
  struct Case {
    platform::UnhandledError error;
    bool reported;
  };
  // Both errors carry a stack, so the message alone decides whether one is reported.
  const Case cases[] = {{{"", "frame 1"}, false}, {{"bad", "frame 1"}, true}};
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.message);
    // Drops what was logged so far, because the comparison below is with the exact text of this
    // case.
    fixture.take_log();
    EXPECT_TRUE(misc::instance().unhandled_error_function(c.error));
    EXPECT_EQ(fixture.take_log(),
              c.reported ? "Handling the unhandled error bad stack: frame 1\n" : "");
    if (c.reported) {
      // The collector keeps its requests across cases, so the expected total is carried along: 0
      // after the first case, 1 after the second.
      ++sent;
      ASSERT_TRUE(pump_until([&] { return collector.requests().size() == sent; }))
          << "the report never reached the collector";
    }
    // Nothing more follows, for the reported error as for the one that is not.
    pump_frames(50);
    EXPECT_EQ(collector.requests().size(), sent);
  }
}

TEST_F(MiscTest, ACrashReportFromAKilledChildIsSentOnceOnTheNextStart) {
  init_reporter();
  // The crash must kill a process other than the test runner. The child starts as a copy of this
  // one, so the support folder is the same place for both.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::install_crash_handler(platform::Folder::support, misc::crash_report_file_name,
                                    "google_free 1.2 beta");
    ::raise(SIGSEGV);
    _exit(0);  // not reached
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child has to die of the signal itself: a handler that wrote the file and then exited
  // normally would fail here.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  ASSERT_TRUE(platform::file_exists(platform::Folder::support, misc::crash_report_file_name));

  // The second call must find nothing left to send. The 50 frames pumped after the first arrival
  // give a duplicate time to show up.
  misc::instance().send_crash_report();
  misc::instance().send_crash_report();
  ASSERT_TRUE(pump_until([&] { return collector.requests().size() == 1; }));
  pump_frames(50);
  ASSERT_EQ(collector.requests().size(), 1u);
  const auto report = collector.requests().at(0);
  // Decoded, this reads "Crash: signal 11 (SIGSEGV)".
  EXPECT_EQ(report.at("req_error_message"), "Crash%3A signal 11 %28SIGSEGV%29");
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // check. The build label given to the handler must come first, followed by an encoded line
  // break.
  EXPECT_EQ(report.at("req_stack_trace").rfind("build google%5Ffree 1%2E2 beta%0D%0A", 0), 0u)
      << report.at("req_stack_trace");
  EXPECT_FALSE(platform::file_exists(platform::Folder::support, misc::crash_report_file_name));
}

TEST_F(MiscTest, StoreButtonOutsideAHostIsEmpty) {
  // The result is a group without children rather than null, so a caller can place it without
  // asking where the game runs.
  auto button = misc::instance().show_lumora_store_button("left", "top");
  EXPECT_EQ(button->num_children(), 0u);
  EXPECT_EQ(button->background, nullptr);
}

TEST_F(MiscTest, StoreButtonInAHostSitsInItsCornerAndPulsesUntilRemoved) {
  helper_library::instance().set_container_build(true);
  const render& r = render::instance();
  // With an image_divisor of 2 this gives 140 / 2 / 2 - 2 + 30 = 63. The right and bottom case
  // subtracts the same distance from the content size.
  const double edge = 140.0 / r.image_divisor / 2 - 2 + 30;
  struct Case {
    const char *horizontal, *vertical;
    double x, y;
  };
  const Case cases[] = {{"left", "top", edge, edge},
                        {"right", "bottom", r.content_width - edge, r.content_height - edge}};
  auto& timers = app->service<platform::TimerService>().queue();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.horizontal);
    // Counted anew for each case, so timers that have nothing to do with the button cancel out.
    const std::size_t timers_before = timers.size();
    auto button = misc::instance().show_lumora_store_button(c.horizontal, c.vertical);
    app->service<platform::SceneManager>().get_scene("scenes.home")->view->insert(button);
    EXPECT_DOUBLE_EQ(button->x, c.x);
    EXPECT_DOUBLE_EQ(button->y, c.y);
    ASSERT_NE(button->background, nullptr);
    EXPECT_FALSE(button->background->visible);
    EXPECT_EQ(button->num_children(), 3u) << "sparkles, touch circle, picture";
    app->advance(250);
    EXPECT_GT(button->x_scale, 1.01);
    app->advance(1010 * 3);
    // Still just one extra timer after three more rounds: the pulse must not pile up timers as it
    // repeats.
    EXPECT_EQ(timers.size(), timers_before + 1);
    button->remove_self();
    // The timer may outlast remove_self for a while, so the count is compared only after a wait
    // longer than one 1010 ms round.
    app->advance(1100);
    EXPECT_EQ(timers.size(), timers_before) << "the pulse ends with its group";
  }
}

class ConfirmTest : public MiscTest {
 protected:
  // Opens the dialog and taps the button of `key`; gives what the callback heard.
  std::vector<std::string> answer(const std::string& type, const std::string& key,
                                  bool with_callback = true) {
    // The callback refers to this local, so the answer has to come before the function returns;
    // the last advance leaves time for it.
    std::vector<std::string> heard;
    confirm::answer_function callback;
    if (with_callback) callback = [&heard](const std::string& a) { heard.push_back(a); };
    EXPECT_TRUE(confirm::open_dialog({{"dialog_type", type}, {"text", "Sure?"}}, callback));
    app->advance(500);
    auto& scenes = app->service<platform::SceneManager>();
    auto dialog = scenes.get_scene(confirm::scene_name);
    EXPECT_NE(dialog, nullptr);
    // ASSERT macros need a function returning void, hence the check above and this early return.
    if (!dialog) return heard;
    const auto group = std::static_pointer_cast<platform::Group>(dialog->view->children().back());
    // If no such picture is found nothing is tapped, and the dialog stays open for the caller's
    // overlay check to notice.
    if (auto button = render::find_object(*group, key + ".png")) fixture.tap(*button);
    app->advance(800);
    return heard;
  }
  std::vector<std::string> buttons(const std::string& type) {
    confirm::open_dialog({{"dialog_type", type}, {"text", "Sure?"}});
    app->advance(500);
    auto dialog = app->service<platform::SceneManager>().get_scene(confirm::scene_name);
    // Left beside the tests to look at.
    app->save_screenshot(std::string(SALON_TEST_OUTPUT) + "/confirm_" + type + ".png");
    std::vector<std::string> names;
    const auto group = std::static_pointer_cast<platform::Group>(dialog->view->children().back());
    // Having a tap handler is what makes a child a button here. Names come in child order, which
    // the callers compare too.
    for (const auto& child : group->children())
      if (child->on_tap) names.push_back(child->name);
    // Closes the dialog without an answer, so that the next type can be opened in the same test.
    app->service<platform::SceneManager>().hide_overlay();
    return names;
  }
};

TEST_F(ConfirmTest, EachButtonReportsItsAnswerAndCloses) {
  struct Case {
    std::string type, key, answer;
  };
  const Case cases[] = {
      {"yes_no", "btn_yes", "yes"}, {"yes_no", "btn_no", "no"}, {"ok", "btn_ok", "ok"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(answer(c.type, c.key), std::vector<std::string>{c.answer});
    EXPECT_EQ(app->service<platform::SceneManager>().overlay_name(), "");
  }
  EXPECT_TRUE(answer("ok", "btn_ok", false).empty());
  EXPECT_EQ(app->service<platform::SceneManager>().overlay_name(), "") << "closed all the same";
}

TEST_F(ConfirmTest, TheDialogTypeChoosesTheButtons) {
  EXPECT_EQ(buttons("yes_no"), (std::vector<std::string>{"yes", "no"}));
  EXPECT_EQ(buttons("ok"), (std::vector<std::string>{"ok"}));
  // An unknown type still opens a dialog, but one with nothing to tap.
  EXPECT_TRUE(buttons("maybe").empty());
}

}  // namespace
}  // namespace game
