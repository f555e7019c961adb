#pragma once

// A headless app with the stand-ins carried, its own settings, a font for drawn panels and a
// support folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/native.h"
#include "platform/settings.h"
#include "plugins/stand_ins.h"
#include "tests/platform/render_test_support.h"

namespace plugins::testing {

struct PluginTest : ::testing::Test {
  // A phone of 750 x 1334 pixels showing 375 x 667 units.
  std::unique_ptr<platform::App> app = platform::testing::make_app(750, 1334, 375, 667);
  std::filesystem::path root = platform::testing::fresh_folder();
  platform::Settings test_settings;

  PluginTest() {
    register_stand_in_plugins();
    std::filesystem::create_directories(root / "support");
    platform::set_folder_root(platform::Folder::support, root / "support");
  }

  void SetUp() override { platform::testing::copy_system_font(root / platform::native_ui_font()); }

  void set(std::string_view key, nlohmann::json value) {
    test_settings.set(key, std::move(value));
    platform::install_settings(test_settings);
  }
};

}  // namespace plugins::testing
