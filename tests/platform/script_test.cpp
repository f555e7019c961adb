/*
 * Runs small script files against a headless app and checks the exit code, the messages on stderr
 * and what the commands did. The fixture shows a home scene with one target that records touches
 * and goes to the spa when tapped. Its run helper writes the text to a file, runs it and keeps
 * stderr, so a test can match messages against the script's path and line number. Later tests add
 * their own commands and listeners to see what a script passes on.
 */
#include "platform/script.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/input.h"
#include "platform/native.h"
#include "platform/run.h"
#include "platform/scene.h"
#include "tests/platform/scratch_folder.h"

namespace platform {
namespace {

using Phase = TouchEvent::Phase;

class ScriptTest : public ::testing::Test {
 protected:
  // The device profile sets the size that the screenshot test expects, 1125 by 2436 pixels.
  ScriptTest() : app(AppOptions{.device = *find_device_profile("tall_phone"), .headless = true}) {
    auto& scenes = app.service<SceneManager>();
    for (const char* name : {"scenes.home", "scenes.spa"}) {
      scenes.register_scene(name, [] { return std::make_shared<Scene>(); });
    }
    scenes.go_to("scenes.home");
    // Tapping the middle goes to the spa; every touch is logged with its time.
    auto target = std::make_shared<Rect>(100, 100);
    // Anchored at its centre, the target spans 150 to 250 across and 306 to 406 down.
    target->x = 200;
    target->y = 356;
    target->on_touch = [this](const TouchEvent& e) {
      touches.push_back({e.phase, e.x, e.y, app.now_ms()});
      // Leaves the touch unclaimed, so that on_tap still runs after it.
      return false;
    };
    // `scenes` is itself a reference to the app's service, so capturing it by reference stays
    // valid after the constructor returns.
    target->on_tap = [&scenes](const TapEvent&) { return scenes.go_to("scenes.spa"); };
    scenes.get_scene("scenes.home")->view->insert(target);
  }

  // Runs `text` as a script file in a scratch folder; stderr is kept in `errors`.
  int run(const std::string& text) {
    // Kept in a member because error messages start with this path. A later run overwrites the
    // same file.
    script = folder / "test.script";
    // The unnamed stream closes at the end of the statement, so the text is on disk before
    // run_script reads it.
    std::ofstream(script) << text;
    ::testing::internal::CaptureStderr();
    const int code = run_script(app, script);
    errors = ::testing::internal::GetCapturedStderr();
    return code;
  }

  // One touch the target saw, with the app's time at that moment. The list is not cleared between
  // runs.
  struct Touch {
    Phase phase;
    double x, y, time_ms;
  };
  // Declared before the app, so it is destroyed after it and the files outlast the app.
  testing::ScratchFolder folder;
  App app;
  std::filesystem::path script;
  std::vector<Touch> touches;
  std::string errors;
};

// The size recorded in a PNG's header.
std::pair<int, int> png_size(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[24] = {};
  file.read(reinterpret_cast<char*>(header), sizeof header);
  // A missing or short file fails the read and gives {0, 0}, as does one without the PNG letters,
  // so the comparison fails cleanly instead of reading rubbish.
  if (!file || header[1] != 'P' || header[2] != 'N' || header[3] != 'G') return {0, 0};
  // PNG stores numbers with the highest byte first. A width of 1125 is the bytes 0, 0, 4, 101: 4 *
  // 256 + 101.
  auto be32 = [&](int at) {
    return int(header[at]) << 24 | int(header[at + 1]) << 16 | int(header[at + 2]) << 8 |
           int(header[at + 3]);
  };
  // The 8-byte signature and the 8 bytes of length and type of the first chunk come before the
  // width and height.
  return {be32(16), be32(20)};
}

TEST_F(ScriptTest, TapsChangeSceneAndScreenshotsHaveTheDevicePixelSize) {
  // The comment and the blank line are skipped. The screenshot's relative path is taken from the
  // script's folder, and its "shots" folder is made on the way.
  const int code =
      run("# a tap on the middle goes to the spa\n"
          "\n"
          "expect-scene scenes.home\n"
          "tap 200 356\n"
          "wait 100\n"
          "expect-scene scenes.spa\n"
          "screenshot shots/spa.png\n");
  EXPECT_EQ(code, 0) << errors;
  ASSERT_EQ(touches.size(), 2u);
  EXPECT_EQ(touches[0].phase, Phase::began);
  EXPECT_EQ(touches[1].phase, Phase::ended);
  EXPECT_EQ(png_size(folder / "shots/spa.png"), std::make_pair(1125, 2436));
}

TEST_F(ScriptTest, DragMovesEveryFrameAndGivesNoTap) {
  // Both ends of the drag lie on the target, so staying on the home scene shows that the movement,
  // not the place, rules out a tap.
  EXPECT_EQ(run("drag 160 356 240 356 100\nexpect-scene scenes.home\n"), 0) << errors;
  ASSERT_EQ(touches.size(), 8u);  // began, a move in each of 6 frames, ended
  EXPECT_EQ(touches.front().phase, Phase::began);
  EXPECT_EQ(touches.back().phase, Phase::ended);
  EXPECT_NEAR(touches.back().time_ms - touches.front().time_ms, 100, 1e-6);
  // Leaves out the first and last entries: the end of the drag need not come later than the last
  // move.
  for (std::size_t i = 1; i + 1 < touches.size(); ++i) {
    EXPECT_EQ(touches[i].phase, Phase::moved);
    EXPECT_GT(touches[i].x, touches[i - 1].x);
    EXPECT_GT(touches[i].time_ms, touches[i - 1].time_ms);
  }
  // The sixth and last move already reaches the end point, before the touch ends.
  EXPECT_EQ(touches[6].x, 240);
}

TEST_F(ScriptTest, FailuresExitNonZeroNamingFileAndLine) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"expect-scene scenes.spa", "expected scene \"scenes.spa\", found \"scenes.home\""},
      {"expect-overlay shared.scenes.confirm", "expected overlay"},
      {"tap 10", "usage: tap X Y"},
      {"tap ten 20", "usage: tap X Y"},
      {"wait -5", "usage: wait MS"},
      {"drag 1 2 3 4", "usage: drag"},
      {"key", "usage: key NAME"},
      {"type hello", "no text field took the text"},
      {"frobnicate 1", "unknown command \"frobnicate\""},
  };
  for (const auto& c : cases) {
    // The failing line is the third, so comment lines count in the numbering. A script that
    // reaches quit returns 0, so the 1 comes from the line before it.
    EXPECT_EQ(run(std::string("wait 10\n# then\n") + c.line + "\nquit\n"), 1) << c.line;
    EXPECT_NE(errors.find(script.string() + ":3: " + c.message), std::string::npos)
        << c.line << " gave: " << errors;
  }
  // A script that cannot be opened fails as well, and is not taken for an empty one.
  EXPECT_EQ(run_script(app, folder / "missing.script"), 1);
}

TEST_F(ScriptTest, QuitEndsTheRunAndTheAppsOwnQuitGivesItsCode) {
  // The line after quit would fail if it ran, so 0 shows that the script stopped there.
  EXPECT_EQ(run("quit\nexpect-scene nowhere\n"), 0) << errors;
  app.service<Input>().add_key_listener(app.stage(), [this](const KeyEvent& e) {
    if (e.name == "back" && e.phase == KeyEvent::Phase::up) app.quit(3);
    return true;
  });
  // The listener quits the app with 3 when the key comes up. That code becomes the script's
  // result, and the failing line after it does not run.
  EXPECT_EQ(run("key back\nexpect-scene nowhere\n"), 3);
}

TEST_F(ScriptTest, PrintWritesItsLinesAsTheyComeUp) {
  ::testing::internal::CaptureStdout();
  // One space after the command is dropped and the rest kept, so the double space survives. A bare
  // print gives an empty line.
  EXPECT_EQ(run("print first  line\nwait 50\nprint\nprint last\nquit\nprint never\n"), 0) << errors;
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "first  line\n\nlast\n");
}

TEST_F(ScriptTest, RunAppRunsTheScriptItIsGiven) {
  run("expect-scene scenes.spa\n");  // writes the script
  ::testing::internal::CaptureStderr();
  // The scene is still home, so the script fails in run_app just as it did in run, and its code is
  // passed on.
  EXPECT_EQ(run_app(app, script.string()), 1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find(script.string() + ":1: expected scene"), std::string::npos) << said;
}

TEST_F(ScriptTest, TextGoesToTheTextHookAndAddedCommandsRun) {
  std::string typed;
  app.service<Input>().add_text_listener(app.stage(), [&](std::string_view text) {
    typed = text;
    return true;
  });
  // An added command reports success with an empty string and failure with a message, to which the
  // runner adds the file and line.
  add_script_command("expect-typed", [&](ScriptContext&, const ScriptCall& call) {
    // `rest` is the text after the command's name, not split into words. The "#" in it stays,
    // since it starts a comment only at the beginning of a line.
    return call.rest == typed ? std::string() : "typed \"" + typed + "\"";
  });
  EXPECT_EQ(run("type friend@example.com  # not a comment\n"
                "expect-typed friend@example.com  # not a comment\n"
                "expect-typed nobody\n"),
            1);
  EXPECT_EQ(typed, "friend@example.com  # not a comment");
  EXPECT_NE(errors.find(":3: typed"), std::string::npos) << errors;
}

TEST_F(ScriptTest, ObjectsAreFoundByNameOrKeyTopmostAndVisibleOnly) {
  auto& home = *app.service<SceneManager>().get_scene("scenes.home")->view;
  auto& target = *home.children().front();
  target.name = "middle";
  // Above the target and of its name, but hidden: taps go past it to the target.
  auto hidden = std::make_shared<Rect>(400, 800);
  hidden->name = "middle";
  // Alpha 0 is enough to count as hidden; `visible` is still true.
  hidden->alpha = 0;
  home.insert(hidden);
  auto off_screen = std::make_shared<Rect>(10, 10);
  off_screen->name = "away";
  off_screen->x = -500;
  home.insert(off_screen);
  auto keyed = std::make_shared<Rect>(10, 10);
  keyed->x = 20;
  keyed->y = 20;
  home.insert(keyed);
  // Gives a second way to find an object that has no name. An empty string means the object has no
  // key.
  set_script_object_key([&](const DisplayObject& object) {
    return &object == keyed.get() ? std::string("corner_key") : std::string();
  });

  EXPECT_EQ(run("expect-visible middle\nexpect-visible corner_key\ntap-on middle\nwait 100\n"
                "expect-scene scenes.spa\n"),
            0)
      << errors;
  ASSERT_EQ(touches.size(), 2u);
  // tap-on touches the middle of the object it found, here the target's own position.
  EXPECT_EQ(touches[0].x, 200);
  EXPECT_EQ(touches[0].y, 356);

  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"expect-visible away", "expected something visible named \"away\", found none"},
      {"expect-visible corner", "expected something visible named \"corner\""},
      {"tap-on nobody", "nothing visible is named \"nobody\""},
      {"tap-on", "usage: tap-on NAME"},
      {"expect-visible a b", "usage: expect-visible NAME"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(std::string(c.line) + "\n"), 1) << c.line;
    EXPECT_NE(errors.find(":1: " + std::string(c.message)), std::string::npos)
        << c.line << " gave: " << errors;
  }
  // The function refers to the local `keyed`, so it must not stay set after this test returns.
  set_script_object_key(nullptr);
  EXPECT_EQ(run("expect-visible corner_key\n"), 1);
}

TEST_F(ScriptTest, OpenedUrlsAreCheckedSinceThePreviousCheck) {
  // Sends the URL through open_url, the call whose uses expect-opened-url looks at.
  add_script_command("open", [](ScriptContext&, const ScriptCall& call) {
    return open_url(call.rest) ? std::string() : "refused";
  });
  // A check passes if one of the URLs opened since the last check starts with its text. The first
  // check sees the maker's page and the store's app page and accepts the maker's, though it is not
  // the latest; the second sees only the store's other page.
  EXPECT_EQ(run("open https://maker.test/privacy.htm\n"
                "open https://store.test/app?id=1\n"
                "expect-opened-url https://maker.test/\n"
                "open https://store.test/other\n"
                "expect-opened-url https://store.test/\n"),
            0)
      << errors;
  // A check sees only what was opened after the check before it, or after the script began.
  EXPECT_EQ(run("expect-opened-url https://maker.test/priv\n"), 1);
  EXPECT_EQ(run("open https://maker.test/privacy.htm\n"
                "expect-opened-url https://maker.test/priv\n"
                "expect-opened-url https://maker.test/priv\n"),
            1);
  EXPECT_NE(errors.find(":3: expected an opened URL starting with \"https://maker.test/priv\", "
                        "found none"),
            std::string::npos)
      << errors;
  EXPECT_EQ(run("open https://store.test/x\nexpect-opened-url https://maker.test\n"), 1);
  // When something was opened but does not match, the message names it.
  EXPECT_NE(errors.find("found https://store.test/x"), std::string::npos) << errors;
}

}  // namespace
}  // namespace platform
