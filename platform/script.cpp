/*
 * Runs a text script against a headless app, turning its lines into injected input, frames of app
 * time and checks on what the app shows. run_script splits each line into a command name and a
 * ScriptCall, looks the name up in one table shared by the whole process, and calls the entry with
 * a context that lasts for the run. An entry gives an empty string for success; other text ends
 * the run with that message. After a successful command the app steps one frame, so the next line
 * meets its results.
 */
#include "platform/script.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iostream>
#include <map>
#include <sstream>

#include "platform/alert.h"
#include "platform/data.h"
#include "platform/input.h"
#include "platform/native.h"
#include "platform/scene.h"

namespace platform {

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;

// Also strips a carriage return, so scripts with Windows line ends work; a text of blanks alone
// gives an empty string.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

std::string touch_command(ScriptContext& context, const ScriptCall& call, TouchEvent::Phase phase,
                          const char* usage) {
  auto xy = call.numbers(2);
  if (!xy) return std::string("usage: ") + usage;
  context.app.service<Input>().inject_touch(phase, 0, (*xy)[0], (*xy)[1]);
  return {};
}

std::string system_event_command(const ScriptCall& call, SystemEvent event, const char* name) {
  if (!call.args.empty()) return std::string("usage: ") + name;
  if (!post_system_event(event)) return std::string("could not send ") + name;
  return {};
}

// Two empty names match, which is how expect-overlay without a name checks that no overlay is
// shown.
std::string expect_name(const char* what, const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  return std::string("expected ") + what + " \"" + expected + "\", found \"" + actual + "\"";
}

// The key that set_script_object_key gave the app.
struct ScriptObjectKeys final : App::Service {
  explicit ScriptObjectKeys(App&) {}
  ScriptObjectKey key_of;
};

// The object's own name is tried first. key_of is tested before the call because it is empty until
// the game sets one, and calling an empty std::function throws.
bool carries_name(App& app, const DisplayObject& object, const std::string& name) {
  if (object.name == name) return true;
  const ScriptObjectKey& key_of = app.service<ScriptObjectKeys>().key_of;
  return key_of && key_of(object) == name;
}

// Shown, of some size, and at least partly on the screen.
bool on_screen(const App& app, const DisplayObject& object) {
  // The comparisons are strict, so touching the edge is not enough: on a screen from 0 to 320, an
  // object spanning 320 to 360 is off it, while one spanning 310 to 350 counts.
  if (object.is_removed() || !object.is_shown()) return false;
  const Bounds b = object.content_bounds();
  const ScreenMetrics& m = app.metrics();
  return b.width() > 0 && b.height() > 0 && b.maxx > m.screen_origin_x &&
         b.minx < m.screen_origin_x + m.screen_width && b.maxy > m.screen_origin_y &&
         b.miny < m.screen_origin_y + m.screen_height;
}

// Later in drawing order is higher up: the last match of a walk that visits a parent before its
// children and children in order is the topmost one.
void find_visible(App& app, const std::shared_ptr<DisplayObject>& object, const std::string& name,
                  std::shared_ptr<DisplayObject>& topmost) {
  // An invisible object hides its whole subtree, so the walk stops here. One that is merely off
  // the screen or has another name does not stop it, as its children may still match.
  if (!object->visible) return;
  if (carries_name(app, *object, name) && on_screen(app, *object)) topmost = object;
  object->for_each_child([&](const std::shared_ptr<DisplayObject>& child) {
    find_visible(app, child, name, topmost);
  });
}

std::shared_ptr<DisplayObject> topmost_visible(App& app, const std::string& name) {
  std::shared_ptr<DisplayObject> topmost;
  find_visible(app, app.stage().shared_from_this(), name, topmost);
  return topmost;
}

// Each entry checks its arguments before it acts and answers a malformed call with its usage line,
// so a mistyped command leaves the app untouched.
std::map<std::string, ScriptCommand> built_in_commands() {
  using Phase = TouchEvent::Phase;
  std::map<std::string, ScriptCommand> commands;
  commands["wait"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    auto ms = call.numbers(1);
    if (!ms || (*ms)[0] < 0) return "usage: wait MS";
    context.app.advance((*ms)[0]);
    return {};
  };
  commands["tap"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    auto xy = call.numbers(2);
    if (!xy) return "usage: tap X Y";
    auto& input = context.app.service<Input>();
    // Both touches go in without a frame between them; the frame run after the command follows the
    // whole tap.
    input.inject_touch(Phase::began, 0, (*xy)[0], (*xy)[1]);
    input.inject_touch(Phase::ended, 0, (*xy)[0], (*xy)[1]);
    return {};
  };
  commands["tap-on"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    if (call.args.size() != 1) return "usage: tap-on NAME";
    const auto object = topmost_visible(context.app, call.args[0]);
    if (!object) return "nothing visible is named \"" + call.args[0] + "\"";
    const Bounds b = object->content_bounds();
    auto& input = context.app.service<Input>();
    // A box from 100 to 140 across and 200 to 260 down gives the point 120, 230. Only this point
    // is passed on, not the object, so the tap takes the same path as one by coordinates.
    const double x = (b.minx + b.maxx) / 2, y = (b.miny + b.maxy) / 2;
    input.inject_touch(Phase::began, 0, x, y);
    input.inject_touch(Phase::ended, 0, x, y);
    return {};
  };
  commands["expect-visible"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    if (call.args.size() != 1) return "usage: expect-visible NAME";
    if (!topmost_visible(context.app, call.args[0]))
      return "expected something visible named \"" + call.args[0] + "\", found none";
    return {};
  };
  commands["expect-opened-url"] = [](ScriptContext& context,
                                     const ScriptCall& call) -> std::string {
    if (call.args.size() != 1) return "usage: expect-opened-url PREFIX";
    const std::vector<std::string>& opened = context.app.service<NativeServices>().opened_urls();
    // Skips the URLs that earlier checks have looked at: with 2 checked and 5 opened, the last 3
    // are searched and the next check starts after the fifth. The minimum keeps the start inside
    // the list.
    const auto since =
        opened.begin() + std::ptrdiff_t(std::min(context.opened_urls_checked, opened.size()));
    context.opened_urls_checked = opened.size();
    if (std::any_of(since, opened.end(),
                    [&](const std::string& url) { return url.starts_with(call.args[0]); }))
      return {};
    std::string seen;
    for (auto it = since; it != opened.end(); ++it) seen += (seen.empty() ? "" : ", ") + *it;
    return "expected an opened URL starting with \"" + call.args[0] + "\", found " +
           (seen.empty() ? std::string("none") : seen);
  };
  commands["touch"] = [](ScriptContext& context, const ScriptCall& call) {
    return touch_command(context, call, Phase::began, "touch X Y");
  };
  commands["move"] = [](ScriptContext& context, const ScriptCall& call) {
    return touch_command(context, call, Phase::moved, "move X Y");
  };
  commands["release"] = [](ScriptContext& context, const ScriptCall& call) {
    return touch_command(context, call, Phase::ended, "release X Y");
  };
  commands["drag"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    auto n = call.numbers(5);
    if (!n || (*n)[4] < 0) return "usage: drag X1 Y1 X2 Y2 MS";
    const double x1 = (*n)[0], y1 = (*n)[1], x2 = (*n)[2], y2 = (*n)[3], ms = (*n)[4];
    auto& input = context.app.service<Input>();
    input.inject_touch(Phase::began, 0, x1, y1);
    // Rounds the time up to whole frames: 100 ms is 6 frames, 101 ms is 7. The small subtraction
    // keeps a quotient a hair above 6 from becoming 7, and the minimum of 1 gives a drag of 0 ms
    // one frame and one move.
    const int frames = std::max(1, int(std::ceil(ms / kFrameMs - 1e-9)));
    for (int i = 1; i <= frames; ++i) {
      // A frame runs before each move, so the touch is spread over time. From x 0 to 60 in 6
      // frames, the moves land on 10, 20 and so on up to 60.
      context.app.step();
      const double t = double(i) / frames;
      input.inject_touch(Phase::moved, 0, x1 + (x2 - x1) * t, y1 + (y2 - y1) * t);
    }
    input.inject_touch(Phase::ended, 0, x2, y2);
    return {};
  };
  commands["key"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    if (call.args.size() != 1) return "usage: key NAME";
    auto& input = context.app.service<Input>();
    input.inject_key(call.args[0], KeyEvent::Phase::down);
    input.inject_key(call.args[0], KeyEvent::Phase::up);
    return {};
  };
  commands["type"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    // Uses the rest of the line, not the words, so spaces inside the text are kept.
    if (call.rest.empty()) return "usage: type TEXT";
    if (!context.app.service<Input>().inject_text(call.rest)) return "no text field took the text";
    return {};
  };
  commands["screenshot"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    if (call.rest.empty()) return "usage: screenshot PATH";
    const std::filesystem::path path = context.folder / call.rest;  // absolute paths stay
    std::error_code error;
    // The error code keeps this call from throwing on a failure; whether the command succeeds is
    // decided by the save below.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    if (!context.app.save_screenshot(path)) return "could not save the screenshot " + path.string();
    return {};
  };
  commands["expect-scene"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    if (call.args.size() != 1) return "usage: expect-scene NAME";
    return expect_name("scene", call.args[0],
                       context.app.service<SceneManager>().current_scene_name());
  };
  commands["expect-overlay"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    if (call.args.size() > 1) return "usage: expect-overlay [NAME]";
    return expect_name("overlay", call.rest, context.app.service<SceneManager>().overlay_name());
  };
  commands["alert"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    const auto n = call.numbers(1);
    if (!n) return "usage: alert N";
    Alerts& alerts = context.app.service<Alerts>();
    const AlertContent* open = alerts.open_alert();
    if (!open) return "no alert is open";
    const double button = (*n)[0];
    // Buttons count from 1: with two buttons, 1 and 2 pass while 0, 1.5 and 3 are refused. The
    // whole-number test comes first so that the cast below drops nothing.
    if (button != std::floor(button) || button < 1 || button > double(open->buttons.size()))
      return "the alert has no button " + call.args[0] + " (it has " +
             std::to_string(open->buttons.size()) + ")";
    alerts.choose(static_cast<int>(button));
    return {};
  };
  commands["suspend"] = [](ScriptContext&, const ScriptCall& call) {
    return system_event_command(call, SystemEvent::suspend, "suspend");
  };
  commands["resume"] = [](ScriptContext&, const ScriptCall& call) {
    return system_event_command(call, SystemEvent::resume, "resume");
  };
  // Straight to stdout and flushed, so whoever runs the script sees how far it got as it goes.
  commands["print"] = [](ScriptContext&, const ScriptCall& call) -> std::string {
    std::cout << call.rest << std::endl;
    return {};
  };
  commands["quit"] = [](ScriptContext& context, const ScriptCall& call) -> std::string {
    if (!call.args.empty()) return "usage: quit";
    context.quit = true;
    return {};
  };
  return commands;
}

std::map<std::string, ScriptCommand>& commands() {
  // Built on first use, so add_script_command works even before the first script runs. Commands
  // added later stay for later runs and other apps in the process.
  static std::map<std::string, ScriptCommand> table = built_in_commands();
  return table;
}

}  // namespace

// A word must be a number to its last character: "12px" fails because parsing stops early, and
// "inf" parses but is refused as not finite. One bad word, or a wrong count, gives nothing at all.
std::optional<std::vector<double>> ScriptCall::numbers(std::size_t count) const {
  if (args.size() != count) return std::nullopt;
  std::vector<double> values;
  for (const auto& arg : args) {
    double value = 0;
    const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
    if (error != std::errc() || end != arg.data() + arg.size() || !std::isfinite(value)) {
      return std::nullopt;
    }
    values.push_back(value);
  }
  return values;
}

void set_script_object_key(ScriptObjectKey key_of) {
  App::current().service<ScriptObjectKeys>().key_of = std::move(key_of);
}

void add_script_command(std::string name, ScriptCommand command) {
  commands().insert_or_assign(std::move(name), std::move(command));
}

int run_script(App& app, const std::filesystem::path& path) {
  // Straight to stderr: the game may have switched console output off.
  auto fail = [&](int line, const std::string& message) {
    std::cerr << path.string();
    if (line > 0) std::cerr << ':' << line;
    std::cerr << ": " << message << std::endl;
    return 1;
  };
  if (!app.virtual_clock()) return fail(0, "scripts run on a headless app");
  const auto script_text = read_file(path);
  if (!script_text) return fail(0, "cannot read the script");
  std::istringstream file(*script_text);

  // Made absolute first, since a bare file name has an empty parent path; this way the folder is a
  // real one for relative screenshot paths.
  ScriptContext context{app, std::filesystem::absolute(path).parent_path()};
  // What was opened before the script began is no business of its checks.
  context.opened_urls_checked = app.service<NativeServices>().opened_urls().size();
  std::string text;
  for (int number = 1; std::getline(file, text); ++number) {
    const std::string line = trim(text);
    // Skipped lines still count in the number, so messages match the file. Only a "#" at the start
    // of the trimmed line makes a comment; further on it belongs to the arguments.
    if (line.empty() || line.front() == '#') continue;
    // For "tap 10 20" the name is "tap", rest is "10 20" and args holds "10" and "20". Without a
    // blank the whole line is the name and the call stays empty.
    const auto space = line.find_first_of(" \t");
    const std::string name = line.substr(0, space);
    ScriptCall call;
    if (space != std::string::npos) {
      call.rest = trim(std::string_view(line).substr(space));
      std::istringstream words(call.rest);
      for (std::string word; words >> word;) call.args.push_back(word);
    }
    auto found = commands().find(name);
    if (found == commands().end()) return fail(number, "unknown command \"" + name + "\"");
    const ScriptCommand command = found->second;  // a command may replace commands
    const std::string error = command(context, call);
    if (!error.empty()) return fail(number, error);
    // The script's own quit comes first and gives 0 without another frame. The app is asked twice,
    // because it may quit during the command, which can run frames itself, or in the frame that
    // follows.
    if (context.quit) return 0;
    if (app.quit_requested()) return app.exit_code();
    app.step();
    if (app.quit_requested()) return app.exit_code();
  }
  return 0;
}

}  // namespace platform
