// The salon game as a desktop program: a device profile makes the window behave like a phone,
// a tall phone or a tablet, and a script can drive it headless.

#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/lib/render_debug.h"
#include "game/lib/render_setup.h"
#include "game/main.h"
#include "platform/app.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/run.h"
#include "platform/settings.h"
#include "platform/system_info.h"
#include "plugins/stand_ins.h"

namespace {

struct Option {
  std::string_view name;
  std::string_view value;  // empty: a bare flag
  std::string_view help;
};

// The options read here and by the platform's readers; run_app gets whatever is left.
constexpr Option options_read_here[] = {
    {"--platform", "android|ios", "the platform the game believes it runs on"},
    {"--simulator", "", "report a simulator"},
    {"--store", "google|amazon|apple|none", "the store the build targets (default none)"},
    {"--app-version", "TEXT", "the version string; PAID... or FTU... pick those flavours"},
    {"--package-name", "NAME", "the Android package name"},
    {"--app-id", "ID", "names the support and temporary folders"},
    {"--resources", "DIR", "the built content (default: this build's resource folder)"},
    {"--support", "DIR", "the persistent private folder"},
    {"--temporary", "DIR", "the temporary folder"},
    {"--pictures", "DIR", "where the game keeps the pictures it makes"},
    {"--photo-library", "DIR", "where photos for the player go"},
    {"--settings", "FILE", "the settings document (default: settings.json of the resources)"},
    {"--setting", "KEY=VALUE", "overrides one setting; repeatable"},
    {"--verbose", "", "keep console output on"},
    {"--layout-inspector", "",
     "the layout inspector over every scene; with --simulator --verbose, memory figures every 2 s"},
    {"--debugger", "", "with --simulator, runs development.debugger_command for a remote debugger"},
    {"--help", "", "show this and stop"},
};

void print_usage() {
  std::cout << "Usage: salon [options]\n\n"
               "  --device NAME        a device profile (--list-devices shows them)\n"
               "  --list-devices       list the device profiles and stop\n"
               "  --headless           no window, virtual clock\n"
               "  --window-scale F     window size per device pixel\n"
               "  --script FILE        run a script of taps, waits and screenshots headless\n";
  for (const Option& option : options_read_here) {
    std::string left = std::string(option.name);
    if (!option.value.empty()) left += " " + std::string(option.value);
    std::printf("  %-34s %s\n", left.c_str(), std::string(option.help).c_str());
  }
  std::cout << "\nSettings can also come from the environment: SALON_SETTING_<NAME>=VALUE.\n";
}

// The arguments no reader here takes, in order.
std::vector<std::string> leftover(const std::vector<std::string>& args) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::string_view name = arg.substr(0, arg.find('='));
    const Option* known = nullptr;
    for (const Option& option : options_read_here)
      if (option.name == name) known = &option;
    if (!known) {
      rest.push_back(args[i]);
    } else if (!known->value.empty() && name == arg) {
      ++i;  // the value follows as its own word
    }
  }
  return rest;
}

int run(int argc, char** argv) {
  platform::CommandLine command_line = platform::parse_command_line(argc, argv);
  if (!command_line.error.empty()) {
    std::cerr << command_line.error << "\n";
    return 2;
  }
  const std::vector<std::string>& args = command_line.rest;
  if (platform::has_flag(args, "--help")) {
    print_usage();
    return 0;
  }
  if (command_line.list_devices) {
    std::cout << platform::device_list();
    return 0;
  }

  platform::AppOptions& options = command_line.options;
  platform::FolderOptions folders = platform::folder_options(args);
#ifdef SALON_RESOURCE_DIR
  if (folders.resource.empty()) folders.resource = SALON_RESOURCE_DIR;
#endif
  std::optional<platform::FolderRoots> roots = platform::setup_folders(folders);
  if (!roots) return 1;
  options.folders = std::move(*roots);

  // --verbose is one more setting, read where the start would switch the console off.
  std::vector<std::string> setting_args = args;
  if (platform::has_flag(args, "--verbose"))
    setting_args.insert(setting_args.end(), {"--setting", "console.verbose=true"});
  std::optional<platform::Settings> settings = platform::Settings::load(
      setting_args, platform::environment_entries(), options.folders.resource, {});
  if (!settings) return 1;
  options.settings = std::move(*settings);
  // The photo library may also be named by a setting; the command line still wins.
  if (folders.photo_library.empty()) {
    folders.photo_library = options.settings.get_string("photo_library.folder");
    if (!folders.photo_library.empty()) {
      roots = platform::setup_folders(folders);
      if (!roots) return 1;
      options.folders = std::move(*roots);
    }
  }

  std::optional<platform::SystemInfo> system =
      platform::load_system_info(options.device, args, options.folders.support);
  if (!system) return 1;
  options.system = std::move(*system);

  const std::vector<std::string> rest = leftover(args);
  if (platform::option_value(rest, "--script")) options.headless = true;
  const game::render_setup metrics(options.device);
  options.content_width = metrics.compute_content_width();
  options.content_height = metrics.compute_content_height();

  platform::App app(options);
  // This machine has none of the phones' native plugins; their stand-ins answer instead.
  plugins::register_stand_in_plugins();
  game::main::instance();
  if (platform::has_flag(args, "--layout-inspector")) {
    game::render_debug::instance().follow_scenes();
    game::render_debug::instance().enable_diagnostics();
  }
  if (platform::has_flag(args, "--debugger")) game::render_debug::instance().enable_debug();
  return platform::run_app(app, rest);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "salon: " << error.what() << "\n";
    return 1;
  }
}
