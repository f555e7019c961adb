#pragma once

#include "platform/display.h"

namespace game::font {

// The game's two font files, in the resource folder.
inline constexpr const char* fredo = "shared/fonts/fredokaone-regular.ttf";
inline constexpr const char* bree = "shared/fonts/breeserif-regular.ttf";

// The plum ink of the game's lettering on cream and white.
inline constexpr platform::Color ink{0.24f, 0.17f, 0.31f, 1};

}  // namespace game::font
