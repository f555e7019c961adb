/*
 * Gathers what an App needs from the command line, the folders, the settings and the system facts,
 * in that order because later steps use earlier results: settings load from the resource folder,
 * and the system facts need the device and the support folder. A step that fails sets exit_code
 * and returns at once, so a caller has to test exit_code before using the options. guarded_main
 * wraps a program's run function and turns a std::exception into exit code 1.
 */
#include "game/lib/desktop_app.h"

#include <iostream>

#include "game/lib/render_setup.h"
#include "platform/files.h"
#include "platform/settings.h"
#include "platform/system_info.h"

namespace game {

desktop_app read_desktop_app(std::string_view program, int argc, char** argv,
                             std::span<const platform::CommandLineFlag> flags,
                             const std::filesystem::path& resources) {
  desktop_app out;
  platform::CommandLine command_line = platform::parse_command_line(program, argc, argv, flags);
  if (command_line.exit_code) {
    (*command_line.exit_code == 0 ? std::cout : std::cerr) << command_line.message << "\n";
    out.exit_code = command_line.exit_code;
    return out;
  }
  if (command_line.list_devices) {
    std::cout << platform::device_list();
    out.exit_code = 0;
    return out;
  }
  out.args = command_line.args;
  out.script = command_line.script;
  const std::vector<std::string>& args = out.args;

  // This is a reference into out, so the assignments below fill the result directly.
  platform::AppOptions& options = out.options = std::move(command_line.options);
  platform::FolderOptions folders = platform::folder_options(args);
  // Each program keeps its own support folder unless told otherwise.
  if (!platform::option_value(args, "--app-id")) folders.app_id = std::string(program);
  if (folders.resource.empty()) folders.resource = resources;
  std::optional<platform::FolderRoots> roots = platform::setup_folders(folders);
  if (!roots) {
    out.exit_code = 1;
    return out;
  }
  options.folders = std::move(*roots);

  // --verbose is one more setting, read where the start would switch the console off.
  std::vector<std::string> setting_args = args;
  // The words are added to a copy, so out.args still holds just what the command line gave.
  if (platform::has_flag(args, "--verbose"))
    setting_args.insert(setting_args.end(), {"--setting", "console.verbose=true"});
  std::optional<platform::Settings> settings = platform::Settings::load(
      setting_args, platform::environment_entries(), options.folders.resource, {});
  if (!settings) {
    out.exit_code = 1;
    return out;
  }
  options.settings = std::move(*settings);
  // The photo library may also be named by a setting; the command line still wins.
  if (folders.photo_library.empty()) {
    // This setting can be read only once the resource folder is known and the settings are loaded,
    // so a library named here means running setup_folders a second time and replacing the first
    // roots.
    folders.photo_library = options.settings.get_string("photo_library.folder");
    if (!folders.photo_library.empty()) {
      roots = platform::setup_folders(folders);
      if (!roots) {
        out.exit_code = 1;
        return out;
      }
      options.folders = std::move(*roots);
    }
  }

  std::optional<platform::SystemInfo> system =
      platform::load_system_info(options.device, args, options.folders.support);
  if (!system) {
    out.exit_code = 1;
    return out;
  }
  options.system = std::move(*system);

  // The window carries the product's name and its icon art.
  options.title = options.settings.get_string("product.name", options.title);
  options.icon = options.folders.resource / "shared/images/default_icon.png";

  // The content size depends on the device, so it is worked out after the parsed options have been
  // moved in.
  const render_setup metrics(options.device);
  options.content_width = metrics.compute_content_width();
  options.content_height = metrics.compute_content_height();
  return out;
}

int guarded_main(std::string_view program, int argc, char** argv, int (*run)(int, char**)) {
  try {
    return run(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << program << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace game
