#pragma once

#include <string>
#include <vector>

#include "platform/app.h"

namespace platform {

// What the command line asked of the app.
struct CommandLine {
  AppOptions options;
  bool list_devices = false;  // --list-devices: print device_list() and stop
  // Arguments this parser does not know, in order, for the caller to read.
  std::vector<std::string> rest;
  // Not empty when an option was wrong; the app should say it and stop.
  std::string error;
};

// Reads `--device NAME`, `--list-devices`, `--headless` and `--window-scale F` (also as
// `--option=value`) over `defaults`; argv[0] is skipped.
CommandLine parse_command_line(int argc, const char* const* argv, AppOptions defaults = {});

// One line per device profile: name, pixel size, platform and model.
std::string device_list();

}  // namespace platform
