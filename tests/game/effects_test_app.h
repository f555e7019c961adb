#pragma once

#include <filesystem>

#include "tests/game/test_app.h"

namespace game::testing {

inline const std::filesystem::path effects_data = test_data / "effects";

// The shared test app on a phone (or the profile named) with the effects fixtures as its
// resource folder.
class effects_app : public test_app {
 public:
  explicit effects_app(const char* profile_name = "phone")
      : test_app({.data = "effects", .profile = profile_name}) {}
};

}  // namespace game::testing
