#pragma once

namespace game::font {

// The game's two font files, in the resource folder.
inline constexpr const char* fredo = "shared/fonts/fredokaone-regular.ttf";
inline constexpr const char* bree = "shared/fonts/breeserif-regular.ttf";

}  // namespace game::font
