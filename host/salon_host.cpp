// The host app as a desktop program: the maker's store that downloads the salon's content and
// starts it, with the game's command line, device profiles, folders, settings and scripts.

#include <string>
#include <utility>

#include "game/lib/desktop_app.h"
#include "host/store_main.h"
#include "platform/app.h"
#include "platform/log_file.h"
#include "platform/run.h"
#include "plugins/stand_ins.h"

namespace {

constexpr platform::CommandLineFlag host_flags[] = {
    {"--verbose", "keep console output on"},
    {"--development", "every server and the CDN on the development server, with test adverts"},
};

int run(int argc, char** argv) {
  game::desktop_app start =
      game::read_desktop_app("salon-host", argc, argv, host_flags, SALON_HOST_RESOURCE_DIR);
  if (start.exit_code) return *start.exit_code;
  start.options.title = "Lumora Games";
  platform::App app(std::move(start.options));
  app.service<platform::LogFile>();
  plugins::register_stand_in_plugins();
  host::store_main::instance().initialize(platform::has_flag(start.args, "--development"));
  return platform::run_app(app, start.script);
}

}  // namespace

int main(int argc, char** argv) {
  return game::guarded_main("salon-host", argc, argv, run);
}
