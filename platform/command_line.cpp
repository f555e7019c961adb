/*
 * Reads argv with CLI11 and splits the outcome in two. Options the app takes itself go straight
 * into result.options and result.script, while those of the tables are checked here and handed on
 * as words in result.args for other readers. All options have to be registered before the parse,
 * and their values are used only after it succeeded. A caller must look at exit_code first, since
 * after help or an error the rest of the result is incomplete.
 */
#include "platform/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>

#include "platform/system_info.h"

namespace platform {

namespace {

struct ValueOption {
  std::string_view name;
  // Only the label shown in the help. The words accepted for --platform and --store come from
  // known_platforms and known_stores, so a new one has to be added in both places.
  std::string_view value;
  std::string_view help;
};

// The options the platform's readers take (folders, settings, system facts), in the order they
// are handed on.
constexpr ValueOption reader_options[] = {
    {"--platform", "android|ios", "the platform the game believes it runs on"},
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
};

constexpr CommandLineFlag reader_flags[] = {
    {"--simulator", "report a simulator"},
};

std::string known_devices() {
  std::string names;
  for (const auto& p : device_profiles()) names += (names.empty() ? "" : ", ") + p.name;
  return names;
}

// Follows the parser's rule for checks: an empty string accepts the value, any other text is the
// error message. The comparison is exact, so "Android" is refused where "android" is known.
std::string one_of(const std::string& value, std::span<const std::string_view> allowed) {
  std::string list;
  for (const auto name : allowed) {
    if (value == name) return {};
    list += (list.empty() ? "" : ", ") + std::string(name);
  }
  return "\"" + value + "\" is not one of " + list;
}

// The parser's words, but an unknown word named alone and as the user typed it.
std::string fault(const CLI::ParseError& error, const CLI::App& cli, int argc,
                  const char* const* argv) {
  // Only leftover words are reworded. The first word of argv found among them is named, so
  // "--colour" gives "unknown option --colour" and "level1" gives "unknown argument level1"; if
  // none matches, the parser's own text is used.
  if (!dynamic_cast<const CLI::ExtrasError*>(&error)) return error.what();
  const std::vector<std::string> extras = cli.remaining();
  for (int i = 1; i < argc; ++i)
    if (std::find(extras.begin(), extras.end(), argv[i]) != extras.end())
      return std::string("unknown ") + (argv[i][0] == '-' ? "option " : "argument ") + argv[i];
  return error.what();
}

}  // namespace

CommandLine parse_command_line(std::string_view program, int argc, const char* const* argv,
                               std::span<const CommandLineFlag> program_flags,
                               AppOptions defaults) {
  CommandLine result;
  result.options = std::move(defaults);
  CLI::App cli("", std::string(program));
  // These defaults reach only options added afterwards, so they must stay above the first
  // add_option(). With TakeLast, a repeated option is no error and its last value wins.
  cli.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  // A flag is there or not: "--verbose=no" would read as given.
  cli.option_defaults()->disable_flag_override();
  cli.footer("Settings can also come from the environment: SALON_SETTING_<NAME>=VALUE.");

  std::string device;
  cli.add_option("--device", device, "a device profile (--list-devices shows them)")
      ->type_name("NAME")
      ->check([](const std::string& name) {
        return find_device_profile(name)
                   ? std::string()
                   : "unknown device \"" + name + "\"; known: " + known_devices();
      });
  cli.add_flag("--list-devices", result.list_devices, "list the device profiles and stop");
  cli.add_flag("--headless", result.options.headless, "no window, virtual clock (needs --script)");
  cli.add_option("--window-scale", result.options.window_scale, "window size per device pixel")
      ->check(CLI::PositiveNumber)
      ->type_name("F");
  cli.add_option("--script", result.script, "run a script of taps, waits and screenshots headless")
      ->type_name("FILE");

  // What the readers get: the last word of each option, every word of a repeatable one.
  std::map<std::string_view, std::string> last_values;
  std::vector<std::string> repeated_settings;
  // The parser keeps references to the strings in last_values until the parse. A std::map never
  // moves its elements, so adding further options leaves the earlier references valid.
  for (const ValueOption& option : reader_options) {
    const std::string name(option.name), help(option.help);
    // Being bound to a vector, --setting would also swallow the words after its value;
    // allow_extra_args(false) limits it to one value each time it is given.
    CLI::Option* added = option.name == "--setting"
                             ? cli.add_option(name, repeated_settings, help)
                                   ->allow_extra_args(false)
                                   ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                             : cli.add_option(name, last_values[option.name], help);
    added->type_name(std::string(option.value));
    if (option.name == "--platform") {
      added->check([](const std::string& v) { return one_of(v, known_platforms); });
    } else if (option.name == "--store") {
      added->check([](const std::string& v) { return one_of(v, known_stores); });
    }
  }
  std::vector<std::pair<std::string_view, CLI::Option*>> flags;
  // A program flag needs a name of its own, as the parser throws when a name is added twice.
  for (const auto group : {std::span<const CommandLineFlag>(reader_flags), program_flags})
    for (const CommandLineFlag& flag : group)
      flags.emplace_back(flag.name,
                         cli.add_flag(std::string(flag.name))->description(std::string(flag.help)));

  try {
    cli.parse(argc, argv);
    // Also applies when `defaults` asked for headless. The ValidationError is a ParseError, so it
    // is reported by the handler below like any other wrong command line.
    if (result.options.headless && !result.script)
      throw CLI::ValidationError("--headless", "needs --script FILE: there is nothing to run");
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError as well, so its handler must come first, or asking for
    // help would end with code 2.
    result.exit_code = 0;
    result.message = cli.help();
    return result;
  } catch (const CLI::ParseError& error) {
    result.exit_code = 2;
    result.message =
        std::string(program) + ": " + fault(error, cli, argc, argv) + " (--help lists the options)";
    return result;
  }
  // The check on --device has already refused unknown names, so the lookup finds a profile here.
  if (!device.empty()) result.options.device = *find_device_profile(device);
  if (result.script) result.options.headless = true;
  for (const ValueOption& option : reader_options) {
    // Options not given are left out, so readers can tell them from an empty value and use their
    // own defaults.
    if (cli.count(std::string(option.name)) == 0) continue;
    const bool repeatable = option.name == "--setting";
    // "--setting a=1 --store none --setting b=2" becomes --store none --setting a=1 --setting b=2:
    // table order between options, typed order within --setting.
    for (const std::string& value :
         repeatable ? repeated_settings : std::vector{last_values[option.name]})
      result.args.insert(result.args.end(), {std::string(option.name), value});
  }
  // Flags follow as bare words, once each, however often they were typed.
  for (const auto& [name, flag] : flags)
    if (flag->count() > 0) result.args.emplace_back(name);
  return result;
}

std::string device_list() {
  std::string out;
  for (const auto& p : device_profiles())
    out += p.name + "  " + std::to_string(p.pixel_width) + "x" + std::to_string(p.pixel_height) +
           "  " + p.platform + "  " + p.model + "\n";
  return out;
}

}  // namespace platform
