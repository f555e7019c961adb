#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"

namespace platform {

// A bare flag a program adds to the platform's options; it reads it back with has_flag(args).
struct CommandLineFlag {
  std::string_view name;  // with the dashes
  std::string_view help;
};

// What the command line asked of the app.
struct CommandLine {
  AppOptions options;
  bool list_devices = false;  // --list-devices: print device_list() and stop
  std::optional<std::string> script;
  // Every option given, as "--name" and "--name VALUE" words in the order of the option table,
  // for the readers of folders, settings and system facts (option_value, has_flag).
  std::vector<std::string> args;
  // Set when the program should stop before anything starts: 0 after -h/--help (`message` is the
  // usage), 2 after a wrong command line (`message` is one line naming the fault).
  std::optional<int> exit_code;
  std::string message;
};

// Reads the whole command line of `program` over `defaults`; argv[0] is skipped. Both
// "--option=value" and "--option value" are taken; an unknown option, a missing or wrong value
// and --headless without --script are refused.
CommandLine parse_command_line(std::string_view program, int argc, const char* const* argv,
                               std::span<const CommandLineFlag> program_flags = {},
                               AppOptions defaults = {});

// One line per device profile: name, pixel size, platform and model.
std::string device_list();

}  // namespace platform
