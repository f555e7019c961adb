#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/app.h"
#include "tests/platform/scratch_folder.h"

namespace salon_fuzz {

// A headless phone app over scratch resource, support and temporary folders, made at the first
// call with the settings document given then, and kept for the whole run: the targets reach the
// game's modules through it, as the game does.
struct FuzzApp {
  platform::testing::ScratchFolder resource, support, temporary;
  std::optional<platform::App> app;
};
FuzzApp& fuzz_app(std::string_view settings_document = "{}");

// Replaces the file with the input, making its folder.
void write_input(const std::filesystem::path& file, std::string_view input);

}  // namespace salon_fuzz
