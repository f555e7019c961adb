// The salon game as a desktop program: a device profile makes the window behave like a phone,
// a tall phone or a tablet, and a script can drive it headless.

#include <string>
#include <vector>

#include "game/lib/desktop_app.h"
#include "game/lib/render_debug.h"
#include "game/main.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/log_file.h"
#include "platform/run.h"
#include "plugins/stand_ins.h"

namespace {

// The game's own flags; the platform's command line reads the rest.
constexpr platform::CommandLineFlag game_flags[] = {
    {"--verbose", "keep console output on"},
    {"--layout-inspector",
     "the layout inspector over every scene; with --simulator --verbose, memory figures every 2 s"},
    {"--debugger", "with --simulator, runs development.debugger_command for a remote debugger"},
};

#ifdef SALON_RESOURCE_DIR
constexpr const char* built_resources = SALON_RESOURCE_DIR;
#else
constexpr const char* built_resources = "";
#endif

int run(int argc, char** argv) {
  game::desktop_app start =
      game::read_desktop_app("salon", argc, argv, game_flags, built_resources);
  if (start.exit_code) return *start.exit_code;
  const std::vector<std::string>& args = start.args;

  platform::App app(std::move(start.options));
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
  return platform::run_app(app, start.script);
}

}  // namespace

int main(int argc, char** argv) {
  return game::guarded_main("salon", argc, argv, run);
}
