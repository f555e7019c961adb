// The salon game as a desktop program: a device profile makes the window behave like a phone,
// a tall phone or a tablet, and a script can drive it headless.

#include <cstdio>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/ads_scene.h"
#include "game/lib/misc.h"
#include "game/lib/render.h"
#include "game/lib/render_debug.h"
#include "game/lib/render_setup.h"
#include "game/lib/tall_phone.h"
#include "game/main.h"
#include "game/shared/fonts/font.h"
#include "game/shared/scenes/email_invite.h"
#include "game/shared/scenes/picture_taking.h"
#include "platform/app.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/run.h"
#include "platform/scene.h"
#include "platform/script.h"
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

// Stands in for the home scene until the game has its own: the home layout's backdrop, title
// and the three model buttons, so a run shows the real start screen.
class home_placeholder final : public platform::Scene {
 public:
  void create(const nlohmann::json&) override {
    game::render& render = game::render::instance();
    const game::tall_phone& fixes = game::tall_phone::instance();
    if (auto sky = render.new_positioned_image("home", "sky")) {
      fixes.iphone_x_fix_scale_shiftup(*sky);
      view->insert(sky);
    }
    if (auto background = render.new_positioned_image("home", "background")) {
      fixes.iphone_x_fix_scale_only(*background);
      view->insert(background);
    }
    if (auto title = render.new_positioned_image("home", "title")) view->insert(title);
    for (const char* model : {"jessie", "ashley", "nicki"}) {
      auto button = render.new_positioned_image("home", std::string("button_") + model);
      if (!button) continue;
      button->on_tap = [model](const platform::TapEvent&) {
        game::game_config& session = game::game_config::instance();
        session.selected_model_name = model;
        session.makeup_reinit();
        game::ads_scene::instance().show_ad_and_continue("scenes.spa", "home", false);
        return true;
      };
      view->insert(button);
    }
    // From home the list leaves the banner hidden when it closes.
    view->insert(
        game::misc::instance().draw_more_games_button("home", "more_games_lumora", 1.5, true));
  }
};

// Stands in for the stations until the game has its own: the station's name and that it is not
// built yet, its banner as the station will ask for it, and a button on through the ad break.
struct station_plan {
  const char* scene;
  const char* title;
  const char* next_scene;  // the show leads home again, with no break
  const char* ad_point;
  const char* banner_key;
  const char* banner_type;
  const char* horizontal;
  const char* vertical;
};
constexpr station_plan station_plans[] = {
    {"scenes.spa", "Spa", "scenes.makeup", "spa", "banner_spa", "smart_banner", "right", "top"},
    {"scenes.makeup", "Makeup", "scenes.dressup", "makeup", "banner_makeup", "smart_banner",
     "right", "top"},
    {"scenes.dressup", "Dress-up", "scenes.show", "dressup", "banner_dressup", "smart_banner",
     "right", "top"},
    {"scenes.show", "Show", nullptr, nullptr, "banner_show", "banner", "center", "bottom"},
};

class station_placeholder final : public platform::Scene {
 public:
  explicit station_placeholder(const station_plan& plan) : plan_(plan) {}

  void create(const nlohmann::json&) override {
    const platform::ScreenMetrics& m = platform::App::current().metrics();
    auto backdrop = std::make_shared<platform::Rect>(m.screen_width, m.screen_height);
    backdrop->x = m.content_width / 2;
    backdrop->y = m.content_height / 2;
    backdrop->fill = {1, 0.965f, 0.925f, 1};
    view->insert(backdrop);
    add_label(std::string(plan_.title) + " (placeholder)", 30, m.content_height * 0.42);
    add_label("This station is not built yet.", 16, m.content_height * 0.42 + 36);

    const bool leads_on = plan_.next_scene != nullptr;
    auto button = std::make_shared<platform::Group>();
    button->name = "placeholder next";
    button->x = m.content_width / 2;
    button->y = m.content_height * 0.62;
    auto face = std::make_shared<platform::Rect>(150, 54, 14);
    face->fill = {0.31f, 0.82f, 0.77f, 1};
    face->on_tap = [plan = plan_, leads_on](const platform::TapEvent&) {
      if (leads_on) {
        game::ads_scene::instance().show_ad_and_continue(plan.next_scene, plan.ad_point, true);
      } else {
        const game::transition_params fade = game::render::to_cutscene_transition_params();
        platform::App::current().service<platform::SceneManager>().go_to(game::main::first_scene,
                                                                         fade.effect, fade.time_ms);
      }
      return true;
    };
    button->insert(face);
    auto text =
        std::make_shared<platform::Text>(leads_on ? "Next" : "Start over", game::font::fredo, 22);
    text->color = {1, 1, 1, 1};
    button->insert(text);
    view->insert(button);
  }

  // The top banners show as the station is about to appear, the show's once it is there.
  void show(platform::ScenePhase phase, const nlohmann::json&) override {
    const bool bottom = std::string_view(plan_.vertical) == "bottom";
    if (bottom != (phase == platform::ScenePhase::did)) return;
    game::ads_library::instance().show_banner_key(plan_.banner_key, plan_.banner_type,
                                                  plan_.horizontal, plan_.vertical);
  }
  void hide(platform::ScenePhase phase, const nlohmann::json&) override {
    if (phase == platform::ScenePhase::will) game::ads_library::instance().hide_ads(true);
  }

 private:
  void add_label(const std::string& words, double size, double y) {
    auto label = std::make_shared<platform::Text>(words, game::font::fredo, size);
    label->color = {0.24f, 0.17f, 0.31f, 1};
    label->x = platform::App::current().metrics().content_width / 2;
    label->y = y;
    view->insert(label);
  }

  const station_plan& plan_;
};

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
  // Temporary: the game's own scenes replace these once they exist.
  auto& scenes = app.service<platform::SceneManager>();
  scenes.register_scene(game::main::first_scene,
                        [] { return std::make_shared<home_placeholder>(); });
  for (const station_plan& plan : station_plans)
    scenes.register_scene(plan.scene,
                          [&plan] { return std::make_shared<station_placeholder>(plan); });
  game::main::instance();
  // A script opens a dialog as its menu item would: "open-dialog picture_taking".
  platform::add_script_command(
      "open-dialog", [](platform::ScriptContext&, const platform::ScriptCall& call) -> std::string {
        if (call.rest == "picture_taking")
          game::picture_taking::instance().show_dialog(nullptr);
        else if (call.rest == "email_invite")
          game::email_invite::instance().show_dialog();
        else
          return "usage: open-dialog picture_taking|email_invite";
        return "";
      });
  // Taps the middle of a layout member of the open dialog, or of the scene without one, wherever
  // the screen's shape put it: "tap-member btn_send.png".
  platform::add_script_command(
      "tap-member",
      [](platform::ScriptContext& context, const platform::ScriptCall& call) -> std::string {
        const auto member = game::render::find_shown_member(call.rest);
        if (!member) return "no member " + call.rest + " is shown";
        const platform::Bounds b = member->content_bounds();
        const double x = (b.minx + b.maxx) / 2, y = (b.miny + b.maxy) / 2;
        auto& input = context.app.service<platform::Input>();
        input.inject_touch(platform::TouchEvent::Phase::began, 0, x, y);
        input.inject_touch(platform::TouchEvent::Phase::ended, 0, x, y);
        return "";
      });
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
