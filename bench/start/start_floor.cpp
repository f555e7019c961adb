// The floor under the game's first frame: what any program showing the same screen must do at
// the least. It parses the documents, decodes the pictures, makes a renderer with a screen
// target of the device's size, uploads every picture, draws each once and says so on stdout.
// With --decode-only it just decodes the pictures.
//
//   start_floor [--decode-only] WIDTH HEIGHT FILE...   (.json parsed, anything else decoded)

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool is_document(std::string_view path) {
  return path.size() > 5 && path.substr(path.size() - 5) == ".json";
}

int fail(const char* what) {
  std::fprintf(stderr, "start_floor: %s: %s\n", what, SDL_GetError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const bool decode_only = argc > 1 && std::string_view(argv[1]) == "--decode-only";
  if (decode_only) ++first;
  if (argc - first < 2) {
    std::fprintf(stderr, "usage: start_floor [--decode-only] WIDTH HEIGHT FILE...\n");
    return 2;
  }
  const int width = std::atoi(argv[first]), height = std::atoi(argv[first + 1]);
  std::vector<const char*> pictures, documents;
  for (int i = first + 2; i < argc; ++i)
    (is_document(argv[i]) ? documents : pictures).push_back(argv[i]);

  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  if (decode_only) {
    for (const char* path : pictures) {
      SDL_Surface* surface = IMG_Load(path);
      if (!surface) return fail(path);
      SDL_FreeSurface(surface);
    }
    IMG_Quit();
    return 0;
  }

  std::size_t members = 0;
  for (const char* path : documents) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    members += nlohmann::json::parse(text).size();
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("video");
  SDL_Window* window = SDL_CreateWindow("floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        width, height, SDL_WINDOW_HIDDEN);
  if (!window) return fail("window");
  SDL_Renderer* renderer =
      SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) return fail("renderer");
  SDL_Texture* screen =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!screen) return fail("screen");
  std::vector<SDL_Texture*> textures;
  for (const char* path : pictures) {
    SDL_Surface* surface = IMG_Load(path);
    if (!surface) return fail(path);
    textures.push_back(SDL_CreateTextureFromSurface(renderer, surface));
    SDL_FreeSurface(surface);
    if (!textures.back()) return fail(path);
  }
  SDL_SetRenderTarget(renderer, screen);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  for (SDL_Texture* texture : textures) {
    SDL_Rect at{0, 0, 0, 0};
    SDL_QueryTexture(texture, nullptr, nullptr, &at.w, &at.h);
    SDL_RenderCopy(renderer, texture, nullptr, &at);
  }
  SDL_RenderFlush(renderer);
  std::printf("first frame drawn\n");
  std::fflush(stdout);

  for (SDL_Texture* texture : textures) SDL_DestroyTexture(texture);
  SDL_DestroyTexture(screen);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  IMG_Quit();
  SDL_Quit();
  return members > 0 ? 0 : 1;
}
