// Render costs on this machine's renderer, headless at content scale 2 (900 x 1424 pixels
// showing 450 x 712). Run: SDL_VIDEODRIVER=offscreen build/bench/platform/platform_bench

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "bench/bench_pictures.h"
#include "platform/app.h"
#include "platform/internal/render_context.h"
#include "platform/log.h"

namespace platform {
namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::filesystem::path bench_pictures();

std::unique_ptr<App> make_bench_app() {
  AppOptions options;
  options.folders.resource = bench_pictures();
  options.device.name = "bench";
  options.device.pixel_width = 900;
  options.device.pixel_height = 1424;
  options.content_width = 450;
  options.content_height = 712;
  options.headless = true;
  return std::make_unique<App>(options);
}

using bench::write_picture;

std::filesystem::path bench_pictures() {
  const auto root = std::filesystem::temp_directory_path() / "salon-render-bench";
  std::filesystem::create_directories(root);
  if (!std::filesystem::exists(root / "brush.png")) {
    write_picture(root / "full.png", 900, 1424, false);
    write_picture(root / "small.png", 200, 200, false);
    write_picture(root / "brush.png", 120, 120, true);
  }
  return root;
}

// Waits for the renderer to finish, so the time includes the rasterising.
void finish(RenderContext& context) {
  SDL_RenderFlush(context.renderer());
  benchmark::DoNotOptimize(context.read_pixels({0, 0, 1, 1}));
}

struct Quad {
  bool full;
  SDL_FRect content;
};

std::vector<Quad> forty_quads() {
  std::vector<Quad> quads;
  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 0)
      quads.push_back({true, {0, 0, 450, 712}});
    else
      quads.push_back(
          {false, {static_cast<float>(i * 9 % 350), static_cast<float>(i * 17 % 612), 100, 100}});
  }
  return quads;
}

// One frame of 40 textured quads, ten of them full-screen, against the same copies done with
// bare SDL_RenderCopy; "ratio" is ours over bare.
void BM_FrameOfFortyQuads(benchmark::State& state) {
  auto app = make_bench_app();
  App::Backend& backend = app->backend();
  RenderContext& context = *backend.context;
  const auto quads = forty_quads();
  for (const Quad& q : quads) {
    auto image = std::make_shared<Image>(Folder::resource, q.full ? "full.png" : "small.png",
                                         q.content.w, q.content.h);
    image->anchor_x = image->anchor_y = 0;
    image->x = q.content.x;
    image->y = q.content.y;
    app->stage().insert(image);
  }
  const auto full = load_texture(Folder::resource, "full.png");
  const auto small = load_texture(Folder::resource, "small.png");
  SDL_SetTextureBlendMode(full->sdl, SDL_BLENDMODE_BLEND);
  SDL_SetTextureBlendMode(small->sdl, SDL_BLENDMODE_BLEND);

  double ours = 0, bare = 0;
  for (auto _ : state) {
    auto start = clock_type::now();
    backend.compose(app->stage(), app->metrics());
    finish(context);
    ours += seconds_since(start);

    start = clock_type::now();
    SDL_SetRenderDrawColor(context.renderer(), 0, 0, 0, 255);
    SDL_RenderClear(context.renderer());
    for (const Quad& q : quads) {
      const SDL_Rect dst{static_cast<int>(q.content.x * 2), static_cast<int>(q.content.y * 2),
                         static_cast<int>(q.content.w * 2), static_cast<int>(q.content.h * 2)};
      SDL_RenderCopy(context.renderer(), (q.full ? full : small)->sdl, nullptr, &dst);
    }
    finish(context);
    bare += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours / n;
  state.counters["bare_ms"] = 1000 * bare / n;
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_FrameOfFortyQuads)->Unit(benchmark::kMillisecond);

// A 300 x 300 image drawn masked by a brush-sized mask, against the same image unmasked.
void BM_MaskedImage(benchmark::State& state) {
  auto app = make_bench_app();
  App::Backend& backend = app->backend();
  auto image = std::make_shared<Image>(Folder::resource, "small.png", 300, 300);
  image->x = 225;
  image->y = 356;
  app->stage().insert(image);
  const auto mask = Mask::load(Folder::resource, "brush.png");
  double masked = 0, plain = 0;
  for (auto _ : state) {
    image->set_mask(mask);
    auto start = clock_type::now();
    backend.compose(app->stage(), app->metrics());
    finish(*backend.context);
    masked += seconds_since(start);

    image->remove_mask();
    start = clock_type::now();
    backend.compose(app->stage(), app->metrics());
    finish(*backend.context);
    plain += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["masked_ms"] = 1000 * masked / n;
  state.counters["plain_ms"] = 1000 * plain / n;
  state.counters["ratio"] = masked / plain;
}
BENCHMARK(BM_MaskedImage)->Unit(benchmark::kMillisecond);

// One paint stamp: a layer-sized image through a 120-unit brush appended to a canvas.
void BM_CanvasAppendBrushStamp(benchmark::State& state) {
  auto app = make_bench_app();
  auto canvas = std::make_shared<Canvas>(300, 300);
  canvas->x = 225;
  canvas->y = 356;
  app->stage().insert(canvas);
  auto base = std::make_shared<Image>(Folder::resource, "small.png", 300, 300);
  base->set_mask(Mask::load(Folder::resource, "brush.png"));
  canvas->process();  // the first refresh
  int i = 0;
  for (auto _ : state) {
    base->mask_x = (i++ % 100) - 50.0;
    canvas->queue(base);
    canvas->request_append();
    canvas->process();
    finish(*app->backend().context);
  }
}
BENCHMARK(BM_CanvasAppendBrushStamp)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace platform

BENCHMARK_MAIN();
