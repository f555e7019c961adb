#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/device_profile.h"
#include "platform/display.h"
#include "platform/folders.h"
#include "platform/settings.h"
#include "platform/system_info.h"

union SDL_Event;

namespace platform {

class Log;

// What an App is made from. Everything the app sees of files, settings and the run is here, so
// an App made after another one sees nothing of it.
struct AppOptions {
  DeviceProfile device = default_device_profile();
  // The content area the game lays itself out on; scaled uniformly to fit the device (letterbox).
  double content_width = 400;
  double content_height = 712;
  // Virtual clock, no window shown, frames composed only when something needs the pixels.
  bool headless = false;
  std::string title = "Salon";
  std::filesystem::path icon{};  // a picture file for the window's icon; empty: none
  // Window size per device pixel; 0 fits the device screen to the desktop.
  double window_scale = 0;
  FolderRoots folders{};
  Settings settings{};
  SystemInfo system{};
};

// Where the content area lands on the device, in content units unless named otherwise.
struct ScreenMetrics {
  int pixel_width = 0;
  int pixel_height = 0;
  double content_width = 0;
  double content_height = 0;
  double content_scale = 1;  // device pixels per content unit
  // The whole screen; the origin is negative where the screen reaches past the content area.
  double screen_origin_x = 0;
  double screen_origin_y = 0;
  double screen_width = 0;
  double screen_height = 0;
  // The part of the screen clear of notches and home indicators.
  double safe_origin_x = 0;
  double safe_origin_y = 0;
  double safe_width = 0;
  double safe_height = 0;
  double inset_top = 0;
  double inset_left = 0;
  double inset_bottom = 0;
  double inset_right = 0;
};

// Letterbox geometry and the image variant that follows from it.
ScreenMetrics compute_screen_metrics(const DeviceProfile& device, double content_width,
                                     double content_height);
// "@4x" from content scale 3, "@2x" from 1.5, else "".
const char* image_suffix_for_scale(double content_scale);

// Work a frame runs, in this order, after posted tasks and input events.
enum class FramePhase { network, timers, transitions, update, before_render };

// The app: window (or offscreen), clock, stage and frame loop. One lives at a time and everything
// runs on its thread.
class App {
 public:
  using HookId = std::uint64_t;

  // A single instance per app, made on first use by `service<T>()` with T(App&), destroyed
  // before the App in the reverse order of making.
  class Service {
   public:
    virtual ~Service() = default;
    // Ends with the service: what its callbacks are owned by (platform/owner.h).
    std::weak_ptr<const void> lifetime() const { return lifetime_; }

   private:
    std::shared_ptr<const void> lifetime_ = std::make_shared<char>();
  };

  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  static App& current();
  static App* current_or_null();

  const AppOptions& options() const { return options_; }
  // The world of this app, as its options gave it and as the run changes it since.
  FolderRoots& folders() { return options_.folders; }
  Settings& settings() { return options_.settings; }
  const Settings& settings() const { return options_.settings; }
  SystemInfo& system_info() { return options_.system; }
  Log& log() { return *log_; }
  // Every canvas of this app alive, in order of making; canvases add and remove themselves.
  std::vector<Canvas*>& canvases() { return canvases_; }

  const DeviceProfile& device() const { return options_.device; }
  const ScreenMetrics& metrics() const { return metrics_; }
  // Window coordinates (SDL mouse and finger events) to content units.
  Point window_to_content(double window_x, double window_y) const;
  // The same for a point given as fractions of the window (as touches come).
  Point window_fraction_to_content(double fraction_x, double fraction_y) const;
  const std::string& image_suffix() const { return image_suffix_; }
  int image_divisor() const;
  bool headless() const { return options_.headless; }

  Clock& clock() { return *clock_; }
  double now_ms() const { return clock_->now_ms(); }
  // The virtual clock of a headless app; nullptr with a real clock.
  VirtualClock* virtual_clock();

  Stage& stage() { return *stage_; }

  // Runs frames until quit(); gives the exit code.
  int run();
  // One frame: posted tasks, events, frame phases, drawing. Headless, the clock moves 1/60 s.
  void step();
  // Headless: frames until `ms` more have passed on the virtual clock.
  void advance(double ms);
  void quit(int exit_code = 0);
  bool quit_requested() const { return quit_requested_; }
  int exit_code() const { return exit_code_; }
  std::uint64_t frame_count() const { return frame_count_; }

  // Runs `task` on the event thread at the start of the next frame.
  void post(std::function<void()> task);
  HookId add_frame_hook(FramePhase phase, std::function<void(double now_ms)> hook);
  // SDL events in arrival order; a hook returning true consumes the event.
  HookId add_event_hook(std::function<bool(const SDL_Event&)> hook);
  void remove_hook(HookId id);

  // Headless runs skip composing frames nobody looks at; this makes the next frame draw.
  void request_draw() { draw_requested_ = true; }
  // The whole screen at device pixels; PNG, or JPEG for ".jpg"/".jpeg".
  bool save_screenshot(const std::filesystem::path& path);
  // Bytes of every picture the renderer holds now: pictures from files, text, masks, canvases,
  // scratch layers and the screen itself.
  std::size_t texture_bytes() const;

  template <class T>
  T& service() {
    const std::type_index key(typeid(T));
    if (auto it = services_.find(key); it != services_.end()) return static_cast<T&>(*it->second);
    auto made = std::make_unique<T>(*this);
    T& ref = *made;
    services_.emplace(key, made.get());
    service_order_.push_back(std::move(made));
    return ref;
  }

  // Renderer internals live behind this (platform/internal/render_context.h); platform/ only.
  struct Backend;
  Backend& backend() { return *backend_; }

 private:
  struct FrameHook {
    HookId id;
    FramePhase phase;
    std::function<void(double)> fn;
    bool removed = false;
  };
  struct EventHook {
    HookId id;
    std::function<bool(const SDL_Event&)> fn;
    bool removed = false;
  };

  void frame(double now);
  void run_frame_phase(FramePhase phase, double now);
  void pump_events();
  void update_objects(double dt);
  bool on_stage(const DisplayObject& object) const;

  AppOptions options_;
  // Made first and gone last, so whatever dies with the app may still log.
  std::unique_ptr<Log> log_;
  std::vector<Canvas*> canvases_;
  // The objects that asked for updates, in order of asking; a slot is null once its object is
  // gone, until the next update pass drops it.
  friend class DisplayObject;
  std::vector<DisplayObject*> updating_;
  ScreenMetrics metrics_;
  std::string image_suffix_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Backend> backend_;
  std::shared_ptr<Stage> stage_;
  std::vector<std::function<void()>> posted_;
  // Shared so a hook that adds or removes hooks while running stays alive until it returns.
  std::vector<std::shared_ptr<FrameHook>> frame_hooks_;
  std::vector<std::shared_ptr<EventHook>> event_hooks_;
  HookId next_hook_id_ = 1;
  std::unordered_map<std::type_index, Service*> services_;
  std::vector<std::unique_ptr<Service>> service_order_;
  std::uint64_t frame_count_ = 0;
  // Headless frame times are origin + k * 1000/60, so nothing drifts; a clock set from outside
  // starts a new origin.
  double virtual_origin_ms_ = 0;
  std::uint64_t virtual_frames_ = 0;
  double last_frame_ms_ = 0;
  bool quit_requested_ = false;
  bool draw_requested_ = true;
  int exit_code_ = 0;
};

}  // namespace platform
