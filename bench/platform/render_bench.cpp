// Render costs on this machine's renderer at content scale 2 (900 x 1424 pixels showing
// 450 x 712), each against the same pixels drawn with bare SDL calls, alternating in one run so
// both see the same load. Run: SDL_VIDEODRIVER=offscreen build/bench/platform/platform_bench
// (and under `taskset -c 0,1` for two cores).

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "bench/bench_pictures.h"
#include "platform/alert.h"
#include "platform/app.h"
#include "platform/internal/render_context.h"
#include "platform/log.h"
#include "platform/native.h"

namespace platform {
namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::filesystem::path bench_pictures();

// Headless apps compose into a picture of the screen; a windowed one shows every frame.
std::unique_ptr<App> make_bench_app(bool headless = true) {
  AppOptions options;
  options.folders.resource = bench_pictures();
  options.device.name = "bench";
  options.device.pixel_width = 900;
  options.device.pixel_height = 1424;
  options.content_width = 450;
  options.content_height = 712;
  options.headless = headless;
  options.window_scale = 1;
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

// One frame of the app, composed whether headless or not, waited for.
void frame(App& app) {
  app.request_draw();
  app.step();
  finish(*app.backend().context);
}

// A picture at content rectangle `at`, as both the app and bare SDL draw it.
struct Placed {
  std::shared_ptr<Image> image;
  std::shared_ptr<Texture> texture;
  SDL_Rect pixels;  // where bare SDL copies it
};

Placed place(Group& into, const char* file, SDL_FRect at) {
  Placed placed;
  placed.image = std::make_shared<Image>(Folder::resource, file, at.w, at.h);
  placed.image->anchor_x = placed.image->anchor_y = 0;
  placed.image->x = at.x;
  placed.image->y = at.y;
  into.insert(placed.image);
  placed.texture = load_texture(Folder::resource, file);
  SDL_SetTextureBlendMode(placed.texture->sdl, SDL_BLENDMODE_BLEND);
  placed.pixels = {static_cast<int>(at.x * 2), static_cast<int>(at.y * 2),
                   static_cast<int>(at.w * 2), static_cast<int>(at.h * 2)};
  return placed;
}

// The same pictures with bare SDL onto the current target, cleared black first.
void draw_bare(SDL_Renderer* renderer, const std::vector<Placed>& pictures) {
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  for (const Placed& p : pictures) SDL_RenderCopy(renderer, p.texture->sdl, nullptr, &p.pixels);
}

// A shown frame of a full-screen backdrop and N small pictures in a window (as large as the
// desktop lets it be): everything a frame of the app does (updates, canvases, composing,
// showing) against the same copies and showing done with bare SDL.
void BM_ShownFrame(benchmark::State& state) {
  auto app = make_bench_app(false);
  SDL_Renderer* renderer = app->backend().renderer;
  std::vector<Placed> pictures{place(app->stage(), "full.png", {0, 0, 450, 712})};
  for (int i = 0; i < state.range(0); ++i)
    pictures.push_back(
        place(app->stage(), "small.png",
              {static_cast<float>(i * 9 % 430), static_cast<float>(i * 17 % 692), 20, 20}));
  // Bare SDL copies to where the window shows the device's pixels.
  int window_w = 0, window_h = 0;
  SDL_GetRendererOutputSize(renderer, &window_w, &window_h);
  const SDL_Rect shown = letterbox(window_w, window_h, 900, 1424);
  for (Placed& p : pictures)
    p.pixels = {shown.x + p.pixels.x * shown.w / 900, shown.y + p.pixels.y * shown.h / 1424,
                p.pixels.w * shown.w / 900, p.pixels.h * shown.h / 1424};
  frame(*app);

  double ours = 0, bare = 0;
  for (auto _ : state) {
    auto start = clock_type::now();
    frame(*app);
    ours += seconds_since(start);

    start = clock_type::now();
    SDL_Texture* app_target = SDL_GetRenderTarget(renderer);
    SDL_SetRenderTarget(renderer, nullptr);
    draw_bare(renderer, pictures);
    SDL_RenderPresent(renderer);
    finish(*app->backend().context);
    SDL_SetRenderTarget(renderer, app_target);
    bare += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours / n;
  state.counters["bare_ms"] = 1000 * bare / n;
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_ShownFrame)
    ->ArgName("objects")
    ->Arg(40)
    ->Arg(400)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond);

// A chain of `depth` groups, each turned a little and holding the next and a rectangle.
std::shared_ptr<Group> nested_groups(Group& stage, int depth, const char* picture = nullptr) {
  auto outer = std::make_shared<Group>();
  stage.insert(outer);
  std::shared_ptr<Group> holder = outer;
  for (int level = 0; level < depth; ++level) {
    auto next = std::make_shared<Group>();
    next->x = 8;
    next->y = 4;
    next->rotation = picture ? 0 : 10;
    std::shared_ptr<DisplayObject> leaf;
    if (picture)
      leaf = std::make_shared<Image>(Folder::resource, picture, 20, 20);
    else
      leaf = std::make_shared<Rect>(20, 10);
    holder->insert(next);  // first, as the only child of a plain chain would be
    holder->insert(leaf);
    holder = next;
  }
  return outer;
}

// Local and content bounds of the outermost of `depth` nested groups.
void BM_NestedGroupBounds(benchmark::State& state) {
  Group stage;
  const auto outer = nested_groups(stage, static_cast<int>(state.range(0)));
  outer->x = 100;
  double local = 0, content = 0;
  for (auto _ : state) {
    auto start = clock_type::now();
    benchmark::DoNotOptimize(outer->local_bounds());
    local += seconds_since(start);
    start = clock_type::now();
    benchmark::DoNotOptimize(outer->content_bounds());
    content += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["local_us"] = 1e6 * local / n;
  state.counters["content_us"] = 1e6 * content / n;
  state.counters["content_ns_per_level"] = 1e9 * content / n / static_cast<double>(state.range(0));
}
BENCHMARK(BM_NestedGroupBounds)
    ->ArgName("depth")
    ->DenseRange(4, 20, 4)
    ->Unit(benchmark::kMicrosecond);

// A frame of a masked group holding `depth` nested groups with a picture each, against the same
// pictures copied with bare SDL, unmasked.
void BM_MaskedNestedGroups(benchmark::State& state) {
  auto app = make_bench_app();
  const int depth = static_cast<int>(state.range(0));
  const auto outer = nested_groups(app->stage(), depth, "small.png");
  outer->x = 50;
  outer->y = 50;
  outer->set_mask(Mask::solid(1, 1));
  outer->mask_x = outer->mask_y = 100;
  outer->mask_scale_x = outer->mask_scale_y = 200;
  std::vector<Placed> pictures;
  Group bare_stage;
  for (int level = 0; level < depth; ++level)
    pictures.push_back(
        place(bare_stage, "small.png",
              {static_cast<float>(50 + 8 * level), static_cast<float>(50 + 4 * level), 20, 20}));
  SDL_Renderer* renderer = app->backend().renderer;
  frame(*app);

  double ours = 0, bare = 0;
  for (auto _ : state) {
    auto start = clock_type::now();
    frame(*app);
    ours += seconds_since(start);

    start = clock_type::now();
    draw_bare(renderer, pictures);
    finish(*app->backend().context);
    bare += seconds_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = 1000 * ours / n;
  state.counters["bare_ms"] = 1000 * bare / n;
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_MaskedNestedGroups)
    ->ArgName("depth")
    ->DenseRange(4, 20, 4)
    ->Unit(benchmark::kMillisecond);

// A 300 x 300 image drawn masked by a brush-sized mask, against the same image unmasked.
void BM_MaskedImage(benchmark::State& state) {
  auto app = make_bench_app();
  auto image = std::make_shared<Image>(Folder::resource, "small.png", 300, 300);
  image->x = 225;
  image->y = 356;
  app->stage().insert(image);
  const auto mask = Mask::load(Folder::resource, "brush.png");
  double masked = 0, plain = 0;
  for (auto _ : state) {
    image->set_mask(mask);
    auto start = clock_type::now();
    frame(*app);
    masked += seconds_since(start);

    image->remove_mask();
    start = clock_type::now();
    frame(*app);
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

// Heap bytes in use, the driver's included (its textures live in this process).
double heap_kb() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1024;
}

// Alerts opened and answered in a headless app that draws no frame: the heap's growth per cycle
// (nothing once the driver gets to free what the alerts' texts leave behind).
void BM_HeadlessAlertCycles(benchmark::State& state) {
  auto app = make_bench_app();
  const std::filesystem::path font = bench_pictures() / native_ui_font();
  if (!std::filesystem::exists(font)) {
    std::filesystem::create_directories(font.parent_path());
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", font);
  }
  Alerts& alerts = app->service<Alerts>();
  const auto cycle = [&](int n) {
    alerts.show({"Alert " + std::to_string(n),
                 "A message long enough to wrap onto a second line",
                 {"Yes", "No"}},
                [](int) {});
    for (int frame = 0; frame < 3; ++frame) app->step();
    alerts.choose(1);
    for (int frame = 0; frame < 3; ++frame) app->step();
  };
  cycle(0);
  const double before = heap_kb();
  int n = 0;
  for (auto _ : state) cycle(++n);
  state.counters["heap_kb_per_cycle"] = (heap_kb() - before) / n;
  state.counters["texture_mb"] = static_cast<double>(app->texture_bytes()) / 1048576;
}
BENCHMARK(BM_HeadlessAlertCycles)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace platform

BENCHMARK_MAIN();
