/*
 * Puts together what the app knows about its device and build: platform, store, version, model and
 * a lasting device id. load_system_info takes the device profile, lets command-line options
 * override parts of it, and checks platform and store against the known lists. Only then does it
 * ask device_identifier for the id, so a refused option leaves no id file behind. The finished
 * record is installed in the current app, where system_info reads it.
 */
#include "platform/system_info.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "platform/app.h"
#include "platform/data.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace platform {

namespace {

// Exactly 32 lower-case hex digits, the form random_hex_128 writes; even a trailing newline makes
// the text invalid.
bool is_device_id(std::string_view text) {
  return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::optional<std::string> random_hex_128() {
  std::array<std::uint8_t, 16> bytes{};
  size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `filled` until all 16 are there.
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<size_t>(got);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : bytes) {
    // High half first: byte 0xa7 becomes "a7", so 16 bytes give 32 digits.
    hex += digits[byte >> 4];
    hex += digits[byte & 0xf];
  }
  return hex;
}

bool one_of(std::string_view value, std::span<const std::string_view> allowed) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

}  // namespace

std::optional<std::string> device_identifier(const std::filesystem::path& support_folder) {
  const std::filesystem::path path = support_folder / device_id_file;
  if (auto stored = read_file(path)) {
    if (is_device_id(*stored)) return *stored;
    console("System: the stored device id is damaged; making a new one");
  }
  auto id = random_hex_128();
  if (!id) {
    console("System: no random source for the device id");
    return std::nullopt;
  }
  // A failed write is not fatal: the new id still serves this run.
  if (!write_file_atomic(path, *id))
    console("System: cannot keep the device id; it will change on the next start");
  return id;
}

std::optional<SystemInfo> load_system_info(const DeviceProfile& device,
                                           std::span<const std::string> args,
                                           const std::filesystem::path& support_folder) {
  SystemInfo info;
  info.platform = option_value(args, "--platform").value_or(device.platform);
  // The flag can only turn this on; it cannot make a simulator profile count as a real device.
  info.simulator = device.simulator || has_flag(args, "--simulator");
  info.version = option_value(args, "--app-version").value_or("");
  info.target_store = option_value(args, "--store").value_or("none");
  info.android_package_name = option_value(args, "--package-name").value_or("");
  info.model = device.model;
  info.architecture = device.architecture;
  if (!one_of(info.platform, known_platforms)) {
    console("System: unknown platform \"" + info.platform + "\" (android or ios)");
    return std::nullopt;
  }
  if (!one_of(info.target_store, known_stores)) {
    console("System: unknown store \"" + info.target_store + "\" (google, amazon, apple or none)");
    return std::nullopt;
  }
  auto id = device_identifier(support_folder);
  if (!id) return std::nullopt;
  info.device_id = std::move(*id);
  return info;
}

void install_system_info(SystemInfo info) {
  App::current().system_info() = std::move(info);
}

const SystemInfo& system_info() {
  return App::current().system_info();
}

}  // namespace platform
