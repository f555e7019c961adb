// The salon game as a desktop program: a device profile makes the window behave like a phone,
// a tall phone or a tablet, and a script can drive it headless.

#include <iostream>
#include <string>
#include <vector>

#include "game/lib/render_debug.h"
#include "game/lib/render_setup.h"
#include "game/main.h"
#include "platform/app.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/log_file.h"
#include "platform/run.h"
#include "platform/settings.h"
#include "platform/system_info.h"
#include "plugins/stand_ins.h"

namespace {

// The game's own flags; the platform's command line reads the rest.
constexpr platform::CommandLineFlag game_flags[] = {
    {"--verbose", "keep console output on"},
    {"--layout-inspector",
     "the layout inspector over every scene; with --simulator --verbose, memory figures every 2 s"},
    {"--debugger", "with --simulator, runs development.debugger_command for a remote debugger"},
};

int run(int argc, char** argv) {
  platform::CommandLine command_line =
      platform::parse_command_line("salon", argc, argv, game_flags);
  if (command_line.exit_code) {
    (*command_line.exit_code == 0 ? std::cout : std::cerr) << command_line.message << "\n";
    return *command_line.exit_code;
  }
  if (command_line.list_devices) {
    std::cout << platform::device_list();
    return 0;
  }
  const std::vector<std::string>& args = command_line.args;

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

  // The window carries the game's own name and its icon art.
  options.title = options.settings.get_string("product.name", options.title);
  options.icon = options.folders.resource / "shared/images/default_icon.png";

  const game::render_setup metrics(options.device);
  options.content_width = metrics.compute_content_width();
  options.content_height = metrics.compute_content_height();

  platform::App app(options);
  // Warnings and errors are kept in the support folder for a player's problem report.
  app.service<platform::LogFile>();
  // This machine has none of the phones' native plugins; their stand-ins answer instead.
  plugins::register_stand_in_plugins();
  game::main::instance();
  if (platform::has_flag(args, "--layout-inspector")) {
    game::render_debug::instance().follow_scenes();
    game::render_debug::instance().enable_diagnostics();
  }
  if (platform::has_flag(args, "--debugger")) game::render_debug::instance().enable_debug();
  return platform::run_app(app, command_line.script);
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
