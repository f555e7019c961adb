/*
 * Owns the running application: its clock, backend, stage and services, and the loop that drives
 * them. Each step settles the time, real or virtual, and runs one frame in a fixed order: posted
 * tasks, SDL events, the logic phases, object updates, the before-render hooks, canvases and then
 * drawing. Other code joins in by posting tasks or adding hooks, and a removed hook is only marked
 * until the frame ends. A single global pointer gives access to the app, so the constructor
 * refuses a second one.
 */
#include "platform/app.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/capture.h"
#include "platform/internal/render_context.h"
#include "platform/log.h"
#include "platform/unhandled_error.h"

namespace platform {

namespace {
App* current_app = nullptr;
constexpr double frame_ms = 1000.0 / 60.0;
// The order in which hooks run within a frame. before_render is left out because it has to follow
// the object updates.
constexpr FramePhase logic_phases[] = {FramePhase::network, FramePhase::timers,
                                       FramePhase::transitions, FramePhase::update};

template <class Hooks>
void prune(Hooks& hooks) {
  std::erase_if(hooks, [](const auto& hook) { return hook->removed; });
}
}  // namespace

// The content is fitted whole and the screen extends past it on the longer side. For 640 x 1136
// pixels and 320 x 480 content the scale is min(2, 2.37) = 2, the screen 320 x 568 and its top at
// (480 - 568) / 2 = -44. A top inset of 40 pixels is 20 units, so the safe area starts at -24.
ScreenMetrics compute_screen_metrics(const DeviceProfile& device, double content_width,
                                     double content_height) {
  ScreenMetrics m;
  m.pixel_width = device.pixel_width;
  m.pixel_height = device.pixel_height;
  m.content_width = content_width;
  m.content_height = content_height;
  m.content_scale =
      std::min(device.pixel_width / content_width, device.pixel_height / content_height);
  m.screen_width = device.pixel_width / m.content_scale;
  m.screen_height = device.pixel_height / m.content_scale;
  m.screen_origin_x = (content_width - m.screen_width) / 2;
  m.screen_origin_y = (content_height - m.screen_height) / 2;
  m.inset_top = device.inset_top / m.content_scale;
  m.inset_left = device.inset_left / m.content_scale;
  m.inset_bottom = device.inset_bottom / m.content_scale;
  m.inset_right = device.inset_right / m.content_scale;
  m.safe_origin_x = m.screen_origin_x + m.inset_left;
  m.safe_origin_y = m.screen_origin_y + m.inset_top;
  m.safe_width = m.screen_width - m.inset_left - m.inset_right;
  m.safe_height = m.screen_height - m.inset_top - m.inset_bottom;
  return m;
}

const char* image_suffix_for_scale(double content_scale) {
  // A scale computed as 1.4999999 from pixel sizes still means 1.5.
  constexpr double tolerance = 1e-9;
  if (content_scale + tolerance >= 3) return "@4x";
  if (content_scale + tolerance >= 1.5) return "@2x";
  return "";
}

App::App(AppOptions options)
    : options_(std::move(options)),
      log_(std::make_unique<Log>()),
      metrics_(
          compute_screen_metrics(options_.device, options_.content_width, options_.content_height)),
      image_suffix_(image_suffix_for_scale(metrics_.content_scale)) {
  if (current_app) throw std::logic_error("only one App may live at a time");
  if (options_.device.pixel_width <= 0 || options_.device.pixel_height <= 0 ||
      options_.content_width <= 0 || options_.content_height <= 0)
    throw std::invalid_argument("device and content sizes must be positive");
  // The virtual clock moves only when it is set, so a headless run does not depend on the
  // machine's speed.
  if (options_.headless)
    clock_ = std::make_unique<VirtualClock>();
  else
    clock_ = std::make_unique<RealClock>();
  backend_ = std::make_unique<Backend>(options_, metrics_);
  stage_ = std::make_shared<Stage>();
  // Set only after the steps that can throw, so a failed construction does not leave the pointer
  // on a dead app.
  current_app = this;
  last_frame_ms_ = clock_->now_ms();
}

App::~App() {
  // Services go in reverse order of creation, so a later one can still use those made before it.
  // Each leaves the lookup table before it is destroyed, and current() still works meanwhile.
  while (!service_order_.empty()) {
    std::unique_ptr<Service> service = std::move(service_order_.back());
    service_order_.pop_back();
    std::erase_if(services_, [&](const auto& entry) { return entry.second == service.get(); });
  }
  // Tasks that have not run yet are dropped, not run. The stage is let go while the backend still
  // exists.
  posted_.clear();
  frame_hooks_.clear();
  event_hooks_.clear();
  stage_.reset();
  backend_.reset();
  // Canvases and moving objects kept alive beyond the app forget it.
  for (Canvas* canvas : canvases_) canvas->app_ = nullptr;
  for (DisplayObject* object : updating_)
    if (object) object->updating_app_ = nullptr;
  current_app = nullptr;
}

App& App::current() {
  if (!current_app) throw std::logic_error("no App is running");
  return *current_app;
}

App* App::current_or_null() {
  return current_app;
}

int App::image_divisor() const {
  if (image_suffix_ == "@4x") return 4;
  if (image_suffix_ == "@2x") return 2;
  return 1;
}

// Goes from window to device pixels through the letterbox, then to content units. With 640 x 1136
// pixels shown in a 320 x 568 window at scale 2, the window's top left (0, 0) becomes (0, -44). An
// empty letterbox skips the scaling to avoid dividing by zero.
Point App::window_to_content(double window_x, double window_y) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(backend_->window, &w, &h);
  const SDL_Rect shown = letterbox(w, h, metrics_.pixel_width, metrics_.pixel_height);
  const double px = shown.w > 0 ? (window_x - shown.x) * metrics_.pixel_width / shown.w : window_x;
  const double py = shown.h > 0 ? (window_y - shown.y) * metrics_.pixel_height / shown.h : window_y;
  return {metrics_.screen_origin_x + px / metrics_.content_scale,
          metrics_.screen_origin_y + py / metrics_.content_scale};
}

// For positions given as a share of the window from 0 to 1, as SDL reports fingers.
Point App::window_fraction_to_content(double fraction_x, double fraction_y) const {
  int w = 0, h = 0;
  SDL_GetWindowSize(backend_->window, &w, &h);
  return window_to_content(fraction_x * w, fraction_y * h);
}

// Null when the app runs on the real clock; run and step tell the two modes apart by this.
VirtualClock* App::virtual_clock() {
  return dynamic_cast<VirtualClock*>(clock_.get());
}

int App::run() {
  double next_frame = clock_->now_ms();
  while (!quit_requested_) {
    step();
    if (virtual_clock()) continue;
    // The deadline moves by exact frame lengths. SDL_Delay takes whole milliseconds, so a wait of
    // 16.67 sleeps 16, and the next wait, measured from the deadline, makes up the rest.
    next_frame += frame_ms;
    const double wait = next_frame - clock_->now_ms();
    if (wait > 0)
      SDL_Delay(static_cast<Uint32>(wait));
    else if (wait < -10 * frame_ms)
      next_frame = clock_->now_ms();  // after a stall, keep pace from now instead of racing
  }
  return exit_code_;
}

void App::step() {
  if (VirtualClock* vc = virtual_clock()) {
    // Time is computed as origin plus frame count, so rounding does not pile up: 60 steps make
    // 1000 ms. If the clock was set from elsewhere, counting starts again from there.
    if (vc->now_ms() != virtual_origin_ms_ + virtual_frames_ * frame_ms) {
      virtual_origin_ms_ = vc->now_ms();
      virtual_frames_ = 0;
    }
    ++virtual_frames_;
    vc->set(virtual_origin_ms_ + virtual_frames_ * frame_ms);
  }
  frame(clock_->now_ms());
}

void App::advance(double ms) {
  // The small tolerance below keeps rounding from adding a step: 100 ms takes six frames, not
  // seven.
  const double until = clock_->now_ms() + ms;
  while (clock_->now_ms() < until - 1e-6) step();
}

// Only sets a flag: the current frame runs to its end before run returns, and a later call
// replaces the exit code.
void App::quit(int exit_code) {
  quit_requested_ = true;
  exit_code_ = exit_code;
}

// The task runs at the start of a later frame, never inside this call. The queue has no lock, so
// post from the thread that runs the frames.
void App::post(std::function<void()> task) {
  posted_.push_back(std::move(task));
}

App::HookId App::add_frame_hook(FramePhase phase, std::function<void(double)> hook) {
  const HookId id = next_hook_id_++;
  frame_hooks_.push_back(std::make_shared<FrameHook>(FrameHook{id, phase, std::move(hook)}));
  return id;
}

App::HookId App::add_event_hook(std::function<bool(const SDL_Event&)> hook) {
  const HookId id = next_hook_id_++;
  event_hooks_.push_back(std::make_shared<EventHook>(EventHook{id, std::move(hook)}));
  return id;
}

// Frame and event hooks take their ids from one counter, so an id matches at most one hook across
// both lists; an unknown id does nothing.
void App::remove_hook(HookId id) {
  // Marked now and dropped after the frame, so a hook may remove itself while it runs.
  for (auto& hook : frame_hooks_)
    if (hook->id == id) hook->removed = true;
  for (auto& hook : event_hooks_)
    if (hook->id == id) hook->removed = true;
}

bool App::save_screenshot(const std::filesystem::path& path) {
  const std::optional<Capture> shot = capture_screen(*this);
  return shot && shot->save(path);
}

std::size_t App::texture_bytes() const {
  return backend_->state->texture_bytes;
}

void App::frame(double now) {
  ++frame_count_;
  // The first frame has no predecessor to measure from, so it counts as one regular frame.
  const double dt = frame_count_ == 1 ? frame_ms : now - last_frame_ms_;
  last_frame_ms_ = now;

  std::vector<std::function<void()>> tasks;
  // Swapped out so that a task may post another: the new one waits for the next frame instead of
  // changing the list being walked.
  tasks.swap(posted_);
  for (auto& task : tasks) run_guarded(task);

  pump_events();
  for (FramePhase phase : logic_phases) run_frame_phase(phase, now);
  update_objects(dt);
  run_frame_phase(FramePhase::before_render, now);

  const std::vector<Canvas*> canvases = canvases_;
  for (Canvas* canvas : canvases)
    if (!canvas->is_removed()) canvas->process();

  // With a window every frame is drawn; a headless run draws only after a request.
  if (!options_.headless || draw_requested_) {
    if (!options_.headless) backend_->fit_window(metrics_);
    backend_->compose(*stage_);
    if (!options_.headless) backend_->present();
    draw_requested_ = false;
  }
  // A window's frames hand everything to the driver; a headless run may draw nothing for long.
  if (options_.headless) backend_->release_destroyed_textures();
  // Dropped only here, after the loops that walk the hooks by index, as erasing during them would
  // shift the rest and skip one.
  prune(frame_hooks_);
  prune(event_hooks_);
}

void App::run_frame_phase(FramePhase phase, double now) {
  // By index: hooks may add hooks while they run.
  for (std::size_t i = 0; i < frame_hooks_.size(); ++i) {
    // The copy keeps the hook alive if the list grows and moves its storage while the hook runs.
    const std::shared_ptr<FrameHook> hook = frame_hooks_[i];
    if (hook->phase == phase && !hook->removed) run_guarded([&] { hook->fn(now); });
  }
}

void App::pump_events() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Hooks are asked in the order they were added, and the first to return true keeps the event
    // from the rest.
    for (std::size_t i = 0; i < event_hooks_.size(); ++i) {
      const std::shared_ptr<EventHook> hook = event_hooks_[i];
      bool consumed = false;
      if (!hook->removed) run_guarded([&] { consumed = hook->fn(event); });
      if (consumed) break;
    }
    // Outside the hook loop, so a quit event counts even when a hook has consumed it.
    if (event.type == SDL_QUIT) quit(0);
  }
}

void App::update_objects(double dt) {
  // Objects asking meanwhile wait for the next frame; one destroyed meanwhile leaves a null.
  const std::size_t count = updating_.size();
  for (std::size_t i = 0; i < count; ++i) {
    DisplayObject* object = updating_[i];
    // An object off the stage is passed over but stays listed, so its updates resume once it is
    // back.
    if (!object || !on_stage(*object)) continue;
    // Alive until its update returns, even if that takes it off the stage.
    if (const std::shared_ptr<DisplayObject> keep = object->weak_from_this().lock())
      keep->update(dt);
  }
  // Nulls are removed only after the loop, so the indices stay valid during it.
  std::erase(updating_, nullptr);
}

// Follows the parents to the topmost one; a detached group ends at its own root and so does not
// count.
bool App::on_stage(const DisplayObject& object) const {
  const DisplayObject* top = &object;
  while (top->parent()) top = top->parent();
  return top == stage_.get();
}

}  // namespace platform
