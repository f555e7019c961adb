/*
 * Plays the part of an ad network by drawing labelled test panels on the scene's top layer and
 * sending the listener JSON events. init() stores the listener, and until then the load and show
 * calls only log. Loads wait for a set latency on an app timer, then read the settings to choose
 * between success and an error; shows and closes report through a timer of zero delay. The top
 * layer owns the panels and the plugin keeps weak pointers, which tell it whether one is still up.
 */
#include <algorithm>
#include <sstream>

#include "platform/log.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/timer.h"
#include "plugins/stand_ins.h"

namespace plugins {

namespace {

using nlohmann::json;
using platform::Color;
using platform::Group;
using platform::Rect;
using platform::Text;

constexpr Color ad_colour{0.15f, 0.15f, 0.2f, 1};
constexpr Color ad_edge{1, 0.8f, 0.1f, 1};
constexpr Color label_colour{1, 0.8f, 0.1f, 1};
constexpr Color note_colour{0.9f, 0.9f, 0.9f, 1};

// Answers true and does nothing else; the ad faces use this and swallow_tap, so pressing a panel
// has no effect of its own.
bool swallow_touch(const platform::TouchEvent&) {
  return true;
}
bool swallow_tap(const platform::TapEvent&) {
  return true;
}

std::shared_ptr<Text> label(const std::string& text, double size, Color colour) {
  auto made = std::make_shared<Text>(text, platform::native_ui_font(), size);
  made->color = colour;
  return made;
}

// Must be owned by a shared_ptr, because the timers are tied to weak_from_this().
class AdNetworkStandIn final : public platform::AdNetworkPlugin {
 public:
  explicit AdNetworkStandIn(platform::App& app) : app_(app) {}

  // The top layer would keep the panels after the plugin is gone, and the close button holds a
  // plain pointer to it. A panel that is no longer there is skipped.
  ~AdNetworkStandIn() override {
    for (const auto& view : {banner_, interstitial_})
      if (auto shown = view.lock()) shown->remove_self();
  }

  void init(platform::Owner owner, platform::AdListener listener,
            const platform::AdInitOptions&) override {
    // A second init() replaces the listener, and events still waiting on a timer go to the new
    // one.
    listener_ = platform::owned(std::move(owner), std::move(listener));
    initialized_ = true;
  }

  void load_i(const std::string&) override {
    if (!ready("load_i")) return;
    // A new load replaces whatever was loaded, as a new ad object does.
    interstitial_loaded_ = false;
    // Cancelling the pending load keeps its event from arriving as well, so two quick calls give
    // one result.
    interstitial_load_.cancel();
    interstitial_load_ = after(latency(), [](AdNetworkStandIn& self) {
      // The settings are read when the timer fires, so a change made during the latency still
      // counts. On failure the loaded flag stays false.
      const std::optional<std::string> failure = self.load_failure("load_i");
      if (failure) return self.deliver(error_event("interstitial", *failure));
      self.interstitial_loaded_ = true;
      self.deliver({{"type", "interstitial"}, {"phase", "loaded"}});
    });
  }

  bool is_loaded_i() const override { return interstitial_loaded_; }

  // While an interstitial is still up the call is ignored without an event. An injected error is
  // tested first and leaves a loaded ad loaded, so a later call can still show it.
  void show_i() override {
    if (!ready("show_i") || !interstitial_.expired()) return;
    std::optional<std::string> failure;
    if (fails("show_i"))
      failure = "Injected error";
    else if (!interstitial_loaded_)
      failure = "No interstitial loaded";
    if (failure) {
      after(0, [failure](AdNetworkStandIn& self) {
        self.deliver(error_event("interstitial", *failure));
      });
      return;
    }
    // A loaded ad is good for one showing; the next needs another load_i(). That load may already
    // run while this ad is up.
    interstitial_loaded_ = false;
    draw_interstitial();
    after(0, [](AdNetworkStandIn& self) {
      self.deliver({{"type", "interstitial"}, {"phase", "shown"}});
    });
  }

  void show_b(const std::string&, const std::string& banner_type, const std::string& horizontal,
              const std::string& vertical) override {
    if (!ready("show_b")) return;
    // Takes down the old banner and cancels a load still waiting, so that only the last of several
    // quick calls draws and there is one banner at most.
    remove_banner();
    banner_load_ = after(latency(), [banner_type, horizontal, vertical](AdNetworkStandIn& self) {
      const std::optional<std::string> failure = self.load_failure("show_b");
      if (failure) return self.deliver(error_event("banner", *failure));
      self.draw_banner(banner_type, horizontal, vertical);
      self.deliver({{"type", "banner"}, {"phase", "loaded"}});
    });
  }

  void hide_b() override { remove_banner(); }

  // Takes effect when the next banner is drawn; one already up does not move. The values are in
  // points.
  void set_banner_padding(double top, double bottom) override {
    padding_top_ = top;
    padding_bottom_ = bottom;
  }

  // Empty until the first banner has been drawn. Hiding the banner keeps the last size.
  std::optional<double> get_banner_width() const override {
    return in_plugin_units(banner_px_width_);
  }
  std::optional<double> get_banner_height() const override {
    return in_plugin_units(banner_px_height_);
  }

  // Device pixels per point: phones are about 360 points across, tablets about 768.
  double get_display_density() const override {
    // A phone 1080 pixels across gives 1080 / 360 = 3, a tablet 1536 across gives 1536 / 768 = 2.
    // The result does not go below 1, however small the screen.
    const auto& d = app_.device();
    const double short_side = std::min(d.pixel_width, d.pixel_height);
    return std::max(1.0, short_side / (is_tablet() ? 768 : 360));
  }

  std::string get_device_type() const override { return is_tablet() ? "tablet" : "phone"; }

 private:
  using Step = std::function<void(AdNetworkStandIn&)>;

  static json error_event(const char* type, const std::string& response) {
    return {{"type", type}, {"phase", "error"}, {"response", response}};
  }

  // Runs `step` later on the app clock, unless the plugin has gone by then.
  platform::TimerHandle after(double delay_ms, Step step) {
    return platform::timer(
        weak_from_this(), delay_ms,
        [this, step = std::move(step)](const platform::TimerEvent&) { step(*this); });
  }

  void deliver(const json& event) {
    auto listener = listener_;  // it may call back in and replace itself
    if (listener) listener(event);
  }

  // The caller gets no error event, just a line in the log, since there may be no listener yet.
  bool ready(const char* call) const {
    if (!initialized_) platform::console(std::string("Test ads: ") + call + " before init");
    return initialized_;
  }

  // Read anew for each load, in milliseconds; a negative setting counts as 0.
  static double latency() {
    return std::max(0.0, platform::settings().get_number("ad_stand_in.latency_ms", 500));
  }

  // The setting is a list of method names split at commas, with spaces dropped: "load_i, show_b"
  // fails both of those calls. Names must match exactly, including case.
  static bool fails(std::string_view call) {
    std::istringstream names(platform::settings().get_string("ad_stand_in.failing_calls"));
    for (std::string name; std::getline(names, name, ',');) {
      name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
      if (name == call) return true;
    }
    return false;
  }

  // An injected error wins over "No fill". Turning fill off fails banner and interstitial loads
  // alike, but does not touch show_i().
  static std::optional<std::string> load_failure(std::string_view call) {
    if (fails(call)) return "Injected error";
    if (!platform::settings().get_bool("ad_stand_in.fill", true)) return "No fill";
    return std::nullopt;
  }

  // Goes by shape, not size: 2048 by 1536 has a ratio of 1.33 and is a tablet, 2400 by 1080 has
  // 2.22 and is a phone. The lower bound of 1 avoids dividing by zero.
  bool is_tablet() const {
    const auto& d = app_.device();
    const double ratio = double(std::max(d.pixel_width, d.pixel_height)) /
                         std::max(1, std::min(d.pixel_width, d.pixel_height));
    return ratio < 1.6;
  }

  // Points on iOS, pixels elsewhere, as the real plugin reports them: the system the game is
  // told it runs on decides, which may differ from the device profile's own.
  std::optional<double> in_plugin_units(std::optional<double> pixels) const {
    // A banner 960 pixels wide at density 3 is reported as 320 on iOS and as 960 elsewhere. No
    // banner yet stays empty.
    if (!pixels || app_.system_info().platform != "ios") return pixels;
    return *pixels / get_display_density();
  }

  void remove_banner() {
    banner_load_.cancel();
    if (auto shown = banner_.lock()) shown->remove_self();
    banner_.reset();
  }

  void draw_banner(const std::string& type, const std::string& horizontal,
                   const std::string& vertical) {
    const platform::ScreenMetrics& m = app_.metrics();
    const double density = get_display_density();
    // A smart banner spans the screen; other types are 320 points wide. At density 3 and a content
    // scale of 2, a phone banner is 960 by 150 pixels, so w is 480, h is 75 and a point is 1.5
    // content units.
    const double points_wide = type == "smart_banner" ? m.pixel_width / density : 320;
    banner_px_width_ = points_wide * density;
    banner_px_height_ = (is_tablet() ? 90 : 50) * density;
    const double w = *banner_px_width_ / m.content_scale, h = *banner_px_height_ / m.content_scale;
    const double points = density / m.content_scale;  // content units per point

    auto banner = std::make_shared<Group>();
    banner->name = "test ad banner";
    // The position is the banner's centre, hence the half sizes. Anything but "left" or "right" is
    // centred, and anything but "top" goes to the bottom. With the numbers above, a top padding of
    // 10 puts the centre 15 + 37.5 units below the screen's top edge.
    banner->x = horizontal == "left"    ? m.screen_origin_x + w / 2
                : horizontal == "right" ? m.screen_origin_x + m.screen_width - w / 2
                                        : m.screen_origin_x + m.screen_width / 2;
    banner->y = vertical == "top"
                    ? m.screen_origin_y + padding_top_ * points + h / 2
                    : m.screen_origin_y + m.screen_height - padding_bottom_ * points - h / 2;
    auto face = std::make_shared<Rect>(w, h);
    face->fill = ad_colour;
    face->stroke = ad_edge;
    face->stroke_width = 1;
    face->on_touch = swallow_touch;
    face->on_tap = swallow_tap;
    banner->insert(face);
    auto title = label("TEST AD", h * 0.42, label_colour);
    title->y = -h * 0.12;
    banner->insert(title);
    auto note = label(type, h * 0.22, note_colour);
    note->y = h * 0.28;
    banner->insert(note);
    show_on_top(banner);
    // A native interstitial covers the whole screen, a banner that loads under it included.
    if (auto cover = interstitial_.lock())
      app_.service<platform::SceneManager>().top_layer().to_front(cover.get());
    banner_ = banner;
  }

  void draw_interstitial() {
    const platform::ScreenMetrics& m = app_.metrics();
    auto cover = std::make_shared<Group>();
    cover->name = "test ad interstitial";
    auto face = std::make_shared<Rect>(m.screen_width, m.screen_height);
    // With the anchor at 0 the face grows from the screen's corner and covers all of it, while the
    // text and the close button keep to the safe area.
    face->anchor_x = face->anchor_y = 0;
    face->x = m.screen_origin_x;
    face->y = m.screen_origin_y;
    face->fill = ad_colour;
    face->on_touch = swallow_touch;
    face->on_tap = swallow_tap;
    cover->insert(face);
    const double cx = m.safe_origin_x + m.safe_width / 2, cy = m.safe_origin_y + m.safe_height / 2;
    auto title = label("TEST AD", 48, label_colour);
    title->x = cx;
    title->y = cy - 20;
    cover->insert(title);
    auto note = label("Test interstitial", 18, note_colour);
    note->x = cx;
    note->y = cy + 24;
    cover->insert(note);

    auto close = std::make_shared<Group>();
    close->name = "test ad close";
    // The button has a radius of 16, so a centre 28 units in leaves 12 units to the edges of the
    // safe area.
    close->x = m.safe_origin_x + m.safe_width - 28;
    close->y = m.safe_origin_y + 28;
    auto button = std::make_shared<platform::Circle>(16);
    button->fill = note_colour;
    // The plugin takes its panels off the stage as it ends, so the button never outlives it.
    button->on_tap = [this](const platform::TapEvent&) {
      close_interstitial();
      return true;
    };
    close->insert(button);
    close->insert(label("X", 18, ad_colour));
    cover->insert(close);
    show_on_top(cover);
    interstitial_ = cover;
  }

  void close_interstitial() {
    if (auto shown = interstitial_.lock()) shown->remove_self();
    // Cleared before the "closed" event goes out, so a listener that calls show_i() in answer is
    // not turned away by the test for a panel still up.
    interstitial_.reset();
    after(0, [](AdNetworkStandIn& self) {
      self.deliver({{"type", "interstitial"}, {"phase", "closed"}});
    });
  }

  // The layer takes the owning reference here; the caller's own ends when its draw method returns.
  void show_on_top(const std::shared_ptr<Group>& view) {
    app_.service<platform::SceneManager>().top_layer().insert(view);
    app_.request_draw();
  }

  platform::App& app_;
  platform::AdListener listener_;
  bool initialized_ = false;
  bool interstitial_loaded_ = false;
  platform::TimerHandle interstitial_load_;
  platform::TimerHandle banner_load_;
  double padding_top_ = 0, padding_bottom_ = 0;
  // In device pixels; the getters convert them on the way out.
  std::optional<double> banner_px_width_, banner_px_height_;
  std::weak_ptr<Group> banner_, interstitial_;
};

}  // namespace

// Creating it through make_shared is what lets weak_from_this() work in the timers.
std::shared_ptr<platform::Plugin> make_ad_network_stand_in(platform::App& app) {
  return std::make_shared<AdNetworkStandIn>(app);
}

}  // namespace plugins
