#pragma once

namespace game {

// The game's two font files, in the resource folder.
struct font {
  // Every dialog text, the more-games label, the e-mail field.
  static constexpr const char* fredo = "shared/fonts/fredokaone-regular.ttf";
  // The title on the banner's background panel.
  static constexpr const char* bree = "shared/fonts/breeserif-regular.ttf";
};

}  // namespace game
