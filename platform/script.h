#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"

namespace platform {

// Headless automation: a script of taps, drags, keys, text, waits, screenshots and expectations
// run on the virtual clock. One command a line, coordinates in content units; "#" starts a
// comment line. The app runs one frame after every command.
//
//   wait MS                    tap X Y               touch X Y / move X Y / release X Y
//   drag X1 Y1 X2 Y2 MS        key NAME (back)       type TEXT
//   screenshot PATH            expect-scene NAME     expect-overlay NAME (empty: none)
//   alert N (button N of the open alert)             suspend / resume
//   print TEXT (a line on stdout)                    quit
//
// Commands that find objects by name, so scripts survive layout changes:
//   tap-on NAME                a tap at the centre of the topmost visible object of that name
//   expect-visible NAME        some object of that name is visible on screen
//   expect-opened-url PREFIX   a URL (a web page, a store page) starting with PREFIX was opened
//                              since the previous expect-opened-url, or the start of the script
// An object carries a name by its `name` or by the key that set_script_object_key gives it.

struct ScriptContext {
  App& app;
  std::filesystem::path folder;  // the script's folder, where relative paths start
  bool quit = false;
  std::size_t opened_urls_checked = 0;  // opened URLs that an expect-opened-url has looked at
};

struct ScriptCall {
  std::vector<std::string> args;  // the words after the command
  std::string rest;               // everything after the command, trimmed
  // Exactly `count` numbers, or nothing.
  std::optional<std::vector<double>> numbers(std::size_t count) const;
};

// Does its work, running frames as it needs; gives "" or what went wrong.
using ScriptCommand = std::function<std::string(ScriptContext&, const ScriptCall&)>;

// A second name that scripts may find an object by (the game's layout key); "" for none.
using ScriptObjectKey = std::function<std::string(const DisplayObject&)>;
// The current app's; it goes with the app, so a later app starts without one.
void set_script_object_key(ScriptObjectKey key_of);

// Adds or replaces a command of every later run.
void add_script_command(std::string name, ScriptCommand command);

// 0 when the script ran to its end or "quit", or the app's exit code when the app quit. A failed
// expectation, a malformed line or a missing file gives 1 and one line on stderr naming the file
// and line.
int run_script(App& app, const std::filesystem::path& path);

}  // namespace platform
