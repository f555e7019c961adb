// Paintable layers on this machine's renderer, headless at content scale 2 (900 x 1424 pixels
// showing 450 x 712). Every figure includes the frame that draws the stamp and shows the screen.
// Run: SDL_VIDEODRIVER=offscreen build/bench/game/game_bench

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "bench/bench_pictures.h"
#include "game/game_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/painted_image.h"
#include "platform/app.h"
#include "platform/internal/render_context.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Layer sizes of the makeup table: the lips and a face paint design.
struct layer_size {
  const char* name;
  int width, height;
};
constexpr layer_size lips{"lips", 130, 70};
constexpr layer_size face{"face", 300, 380};

using bench::write_picture;

// A layout document "bench" with the two layer images at the canvas centre and the two brushes
// at "@2x", on an app of 900 x 1424 pixels showing 450 x 712 units.
struct bench_app {
  game::testing::test_app fixture{{.app = [] {
    platform::AppOptions options;
    options.device.name = "bench";
    options.device.pixel_width = 900;
    options.device.pixel_height = 1424;
    options.content_width = 450;
    options.content_height = 712;
    return options;
  }()}};
  platform::App* app = &*fixture.app;

  bench_app() {
    const fs::path root = fixture.resources.path();
    for (const layer_size& size : {lips, face})
      write_picture(root / "images" / "bench" / (std::string(size.name) + "@2x.png"),
                    2 * size.width, 2 * size.height, false);
    write_picture(root / "images" / "brushes" / "white_brush_120@2x.png", 240, 240, true);
    write_picture(root / "images" / "brushes" / "white_brush_200@2x.png", 400, 400, true);
    fs::create_directories(root / "json");
    std::ofstream(root / "json" / "bench.json") << R"({
      "lips.png": {"img_width_px": 130, "img_height_px": 70, "center_x_perc": 50, "center_y_perc": 50},
      "face.png": {"img_width_px": 300, "img_height_px": 380, "center_x_perc": 50, "center_y_perc": 50}
    })";
    helper_library::instance().preload_json("bench");
  }

  std::shared_ptr<painted_layer> layer(const layer_size& size, const std::string& brush) {
    auto made = painted_image::instance().new_painted_image("bench", size.name, brush, 15);
    app->stage().insert(made);
    frame();
    return made;
  }

  // One frame that composes the screen, waited for until the renderer is done.
  void frame() {
    app->request_draw();
    app->step();
    platform::RenderContext& context = *app->backend().context;
    SDL_RenderFlush(context.renderer());
    benchmark::DoNotOptimize(context.read_pixels({0, 0, 1, 1}));
  }
};

// A point on a circle around the layer's centre, so stamps sweep the layer as a drag would.
platform::Point sweep(const painted_layer& layer, int step) {
  const double angle = step * 0.35;
  return {layer.x + 0.3 * layer.width() * std::cos(angle),
          layer.y + 0.3 * layer.height() * std::sin(angle)};
}

const std::string& brush_of(int index) {
  const game_config& config = game_config::instance();
  return index == 0 ? config.default_brush_file_name : config.large_brush_file_name;
}

// Times one `act` (a stamp or an erase) with the frame that draws it, against a bare canvas
// append of the same picture with its frame, alternating so both see the same machine load.
template <class Act>
void against_bare_append(benchmark::State& state, bench_app& bench, const painted_layer& layer,
                         const layer_size& size, const char* counter, Act act) {
  auto bare = std::make_shared<platform::Canvas>(size.width, size.height);
  bare->x = layer.x;
  bare->y = layer.y;
  auto texture = std::make_shared<platform::Image>(
      platform::Folder::resource, "images/bench/" + std::string(size.name) + ".png", size.width,
      size.height);
  bench.app->stage().insert(bare);
  bench.frame();

  double acted = 0, plain = 0;
  int i = 0;
  for (auto _ : state) {
    const platform::Point p = sweep(layer, i++);
    auto start = clock_type::now();
    act(p);
    bench.frame();
    acted += seconds_since(start);

    start = clock_type::now();
    bare->queue(texture);
    bare->request_append();
    bench.frame();
    plain += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters[counter] = 1000 * acted / n;
  state.counters["bare_ms"] = 1000 * plain / n;
  state.counters["ratio"] = acted / plain;
}

// One stamp with its frame against a bare canvas append of the same texture with its frame.
void BM_PaintStamp(benchmark::State& state) {
  bench_app bench;
  const layer_size& size = state.range(1) == 0 ? lips : face;
  auto layer = bench.layer(size, brush_of(static_cast<int>(state.range(0))));
  against_bare_append(state, bench, *layer, size, "stamp_ms",
                      [&](platform::Point p) { layer->paint(p.x, p.y); });
}
BENCHMARK(BM_PaintStamp)
    ->ArgNames({"brush200", "face"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// One eraser circle with its frame, radius 15 and 30, against the same bare append.
void BM_Erase(benchmark::State& state) {
  bench_app bench;
  auto layer = bench.layer(face, brush_of(1));
  layer->eraser->set_radius(static_cast<double>(state.range(0)));
  layer->set_erase();
  against_bare_append(state, bench, *layer, face, "erase_ms",
                      [&](platform::Point p) { layer->erase(p.x, p.y); });
}
BENCHMARK(BM_Erase)->ArgName("radius")->Arg(15)->Arg(30)->Unit(benchmark::kMillisecond);

// A drag at 120 move events a second: two move events between frames at 60 frames a second,
// each frame composed. Both events move the layer's one base image, so a frame draws one stamp,
// at the later point. two_moves_one_stamp_ms is what one 16.7 ms frame of such a drag costs.
void BM_DragFrame(benchmark::State& state) {
  bench_app bench;
  const layer_size& size = state.range(0) == 0 ? lips : face;
  auto layer = bench.layer(size, brush_of(state.range(0) == 0 ? 0 : 1));
  double total = 0;
  int i = 0;
  for (auto _ : state) {
    const auto start = clock_type::now();
    for (int move = 0; move < 2; ++move) {
      const platform::Point p = sweep(*layer, i++);
      layer->set_paint();
      layer->paint(p.x, p.y);
    }
    bench.frame();
    total += seconds_since(start);
  }
  const double frame_ms = 1000 * total / static_cast<double>(state.iterations());
  state.counters["two_moves_one_stamp_ms"] = frame_ms;
  state.counters["headroom_ms"] = 1000.0 / 60 - frame_ms;
}
BENCHMARK(BM_DragFrame)->ArgName("face")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game

BENCHMARK_MAIN();
