#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/command_line.h"

namespace game {

// What a desktop program of the game has read before it makes its App: the options (folders
// made, settings, system facts, the content area of the device's screen), the command line's
// words and the script to run, or the exit code when it stops before any window opens.
struct desktop_app {
  platform::AppOptions options;
  std::vector<std::string> args;
  std::optional<std::string> script;
  std::optional<int> exit_code;
};

// `resources`: the resource folder when the command line names none; the support and temporary
// folders are named by the program unless --app-id names them. A wrong command line, a
// folder that cannot be made or damaged settings give an exit code and a line on stderr.
desktop_app read_desktop_app(std::string_view program, int argc, char** argv,
                             std::span<const platform::CommandLineFlag> flags,
                             const std::filesystem::path& resources);

// Runs the program's `run`; anything it throws ends the program with a line on stderr and 1.
int guarded_main(std::string_view program, int argc, char** argv, int (*run)(int, char**));

}  // namespace game
