/*
 * Holds the fixed table of devices the desktop can imitate and looks entries up by exact name,
 * giving nullptr for an unknown one.
 */
#include "platform/device_profile.h"

namespace platform {

// Built on the first call and kept until exit, so references and pointers into it stay valid.
// Insets run top, left, bottom, right.
const std::vector<DeviceProfile>& device_profiles() {
  // The tall phone reports its insets in points; it has 3 pixels per point.
  static const std::vector<DeviceProfile> profiles{
      {"phone", 1080, 1920, 0, 0, 0, 0, "android", false, "Pixel-like 9:16", "arm64-v8a"},
      {"phone_2_1", 1080, 2160, 0, 0, 0, 0, "android", false, "Android 2:1", "arm64-v8a"},
      {"small_phone", 720, 1280, 0, 0, 0, 0, "android", false, "Android 16:9 small", "armeabi-v7a"},
      {"tablet", 1536, 2048, 0, 0, 0, 0, "ios", false, "Tablet 3:4", "iPad7,5"},
      {"tall_phone", 1125, 2436, 44 * 3, 0, 34 * 3, 0, "ios", false, "Tall phone", "iPhone10,3"},
  };
  return profiles;
}

const DeviceProfile& default_device_profile() {
  // The first row is the default, so reordering the table changes it.
  return device_profiles().front();
}

const DeviceProfile* find_device_profile(std::string_view name) {
  for (const auto& p : device_profiles())
    if (p.name == name) return &p;
  return nullptr;
}

}  // namespace platform
