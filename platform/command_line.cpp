#include "platform/command_line.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

namespace platform {

namespace {

std::optional<double> positive_number(std::string_view text) {
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0)
    return std::nullopt;
  return value;
}

std::string known_devices() {
  std::string names;
  for (const auto& p : device_profiles()) names += (names.empty() ? "" : ", ") + p.name;
  return names;
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv, AppOptions defaults) {
  CommandLine result;
  result.options = std::move(defaults);
  for (int i = 1; i < argc && result.error.empty(); ++i) {
    std::string_view arg = argv[i];
    std::optional<std::string_view> inline_value;
    if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      inline_value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const auto value = [&]() -> std::optional<std::string_view> {
      if (inline_value) return inline_value;
      if (i + 1 < argc) return std::string_view(argv[++i]);
      result.error = std::string(arg) + " needs a value";
      return std::nullopt;
    };
    if (arg == "--device") {
      const auto name = value();
      if (!name) break;
      if (const DeviceProfile* device = find_device_profile(*name))
        result.options.device = *device;
      else
        result.error = "Unknown device \"" + std::string(*name) + "\"; known: " + known_devices();
    } else if (arg == "--window-scale") {
      const auto text = value();
      if (!text) break;
      if (const auto scale = positive_number(*text))
        result.options.window_scale = *scale;
      else
        result.error = "--window-scale needs a positive number, not \"" + std::string(*text) + "\"";
    } else if (arg == "--headless" && !inline_value) {
      result.options.headless = true;
    } else if (arg == "--list-devices" && !inline_value) {
      result.list_devices = true;
    } else {
      result.rest.emplace_back(argv[i]);
    }
  }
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
