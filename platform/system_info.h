#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/device_profile.h"

namespace platform {

// What the system says of itself and of the build it runs.
struct SystemInfo {
  std::string platform{};  // "android" or "ios"
  bool simulator = false;
  std::string version{};       // the app's version string as built; may be empty
  std::string target_store{};  // "google", "amazon", "apple" or "none"
  std::string android_package_name{};
  std::string model{};
  std::string architecture{};
  std::string device_id{};  // 32 lower-case hex digits, the same on every start
};

inline constexpr std::string_view known_platforms[] = {"android", "ios"};
inline constexpr std::string_view known_stores[] = {"google", "amazon", "apple", "none"};

// The device profile's facts, with the command line's word over them:
// `--platform android|ios`, `--simulator`, `--app-version TEXT`,
// `--store google|amazon|apple|none` (default "none"), `--package-name NAME`.
// The device id comes from `device_identifier()` in the support folder, which must exist.
// An unknown platform or store, or no device id, gives nothing and a console line.
std::optional<SystemInfo> load_system_info(const DeviceProfile& device,
                                           std::span<const std::string> args,
                                           const std::filesystem::path& support_folder);

// 128 random bits from the system's random source, made on the first start and kept in the
// support folder as "device_id"; a damaged file is replaced. When it cannot be kept the id still
// serves this run (with a console line); nothing only when the system gives no random bits.
std::optional<std::string> device_identifier(const std::filesystem::path& support_folder);
inline constexpr std::string_view device_id_file = "device_id";

// The facts of the current app, which come with its options (`AppOptions::system`); installing
// replaces them for that app alone.
void install_system_info(SystemInfo info);
const SystemInfo& system_info();

}  // namespace platform
