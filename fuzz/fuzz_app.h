#pragma once

#include <filesystem>
#include <string_view>

#include "tests/game/test_app.h"

namespace salon_fuzz {

// The game's test app on the phone's screen, made at the first call with the settings document
// given then, and kept for the whole run: the targets reach the game's modules through it, as the
// game does. What it logs is dropped, so a long run neither floods the console nor grows.
game::testing::test_app& fuzz_app(std::string_view settings_document = "{}");

// Replaces the file with the input, making its folder.
void write_input(const std::filesystem::path& file, std::string_view input);

}  // namespace salon_fuzz
