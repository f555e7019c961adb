#pragma once

// Pictures the benchmarks draw: a gradient with a half-transparent stripe every 64 pixels (so
// blending is never skipped), or a soft white disc on black for brush masks.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace bench {

inline void write_picture(const std::filesystem::path& path, int w, int h, bool luminance_disc) {
  std::filesystem::create_directories(path.parent_path());
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + 4 * x;
      if (luminance_disc) {
        const double d = std::hypot(x - w / 2.0, y - h / 2.0) / (w / 2.0);
        p[0] = p[1] = p[2] = static_cast<Uint8>(255 * std::clamp(1.5 - 1.5 * d, 0.0, 1.0));
        p[3] = 255;
      } else {
        p[0] = static_cast<Uint8>(x), p[1] = static_cast<Uint8>(y), p[2] = 128;
        p[3] = static_cast<Uint8>(x % 64 < 48 ? 255 : 128);
      }
    }
  IMG_SavePNG(s, path.string().c_str());
  SDL_FreeSurface(s);
}

}  // namespace bench
