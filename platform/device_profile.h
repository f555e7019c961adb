#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Makes the desktop behave like one device: its screen, its insets and what it says of itself.
struct DeviceProfile {
  std::string name;
  int pixel_width = 0;
  int pixel_height = 0;
  // Safe-area insets in device pixels.
  int inset_top = 0;
  int inset_left = 0;
  int inset_bottom = 0;
  int inset_right = 0;
  std::string platform;  // "android" or "ios"
  bool simulator = false;
  std::string model;
  std::string architecture;
};

const std::vector<DeviceProfile>& device_profiles();
// The default profile when none is named.
const DeviceProfile& default_device_profile();
const DeviceProfile* find_device_profile(std::string_view name);

}  // namespace platform
