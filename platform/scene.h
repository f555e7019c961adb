#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/timer.h"

namespace platform {

// "will" runs before a scene's effect, "did" after it.
enum class ScenePhase { will, did };

// slide_*: the new scene pushes the old one out, moving left or right. from_*: the new scene
// comes in from that side over the old one. Hiding an overlay with slide_left or from_left moves
// it out to the left, and so on; fades fade it out.
enum class SceneEffect {
  none,
  fade,        // the old one fades out in the first half, the new one in during the second
  cross_fade,  // both at once
  slide_left,
  slide_right,
  from_left,
  from_right,
  from_top,
  from_bottom
};

// One screen of the game. Its view holds everything it shows; the manager puts the view on the
// stage, shows and hides it, and frees both on removal. Timers and listeners that may outlive the
// scene hold it through weak_from_this().
class Scene : public std::enable_shared_from_this<Scene> {
 public:
  virtual ~Scene() = default;

  const std::shared_ptr<Group> view = std::make_shared<Group>();
  const std::string& name() const { return name_; }

  // Every handler gets the params of the call that caused it.
  virtual void create(const nlohmann::json&) {}
  virtual void show(ScenePhase, const nlohmann::json&) {}
  virtual void hide(ScenePhase, const nlohmann::json&) {}
  // Before the view and the scene are freed.
  virtual void destroy() {}

 private:
  friend class SceneManager;
  std::string name_;
};

// Scenes by name. A scene is made and created on first visit and kept, hidden, when left, until
// removed; the next visit after a removal makes it afresh. One overlay at a time sits above the
// current scene; a modal one takes every touch and tap that would reach what lies behind it.
// While an effect runs, touches and taps reach no scene. Above all scenes lies the top layer,
// for what the platform draws over the game (alerts).
class SceneManager final : public App::Service {
 public:
  using Factory = std::function<std::shared_ptr<Scene>()>;

  explicit SceneManager(App& app);
  ~SceneManager() override;

  void register_scene(std::string name, Factory factory);

  // Order: (create on first visit), current hide "will", new show "will", the effect, old hide
  // "did", new show "did" -- so a "did" show handler may move on at once. An open overlay is
  // hidden and removed first, without effect. Calling while an effect runs finishes that one at
  // once; calling from a create or "will" handler waits for the next frame. False (and a console
  // line) for an unknown name or the current scene.
  bool go_to(const std::string& name, SceneEffect effect = SceneEffect::none, double time_ms = 0,
             const nlohmann::json& params = nlohmann::json::object());
  // Replaces an open overlay. False for an unknown name or the current scene.
  bool show_overlay(const std::string& name, SceneEffect effect = SceneEffect::none,
                    double time_ms = 0, const nlohmann::json& params = nlohmann::json::object(),
                    bool modal = false);
  // The overlay is removed once hidden, so the next show builds it from its params again.
  void hide_overlay(SceneEffect effect = SceneEffect::none, double time_ms = 0);

  // Destroys a scene that is not on screen (current or overlay). One still leaving the screen
  // (while the next scene is made, or in the effect) goes as soon as the change is over, so the
  // next visit builds it afresh.
  bool remove_scene(const std::string& name);
  // Removes every scene that is not on screen.
  void remove_hidden();
  // The made scenes that are not on screen.
  std::vector<std::string> hidden_scene_names() const;

  // The scene being gone to counts as current from the moment go_to is called.
  const std::string& current_scene_name() const { return current_; }
  // Empty when no overlay is shown or the shown one is on its way out.
  const std::string& overlay_name() const { return overlay_; }
  // A made scene, or nullptr.
  std::shared_ptr<Scene> get_scene(const std::string& name) const;
  bool in_effect() const { return effect_.has_value(); }

  Group& scene_layer() { return *scene_layer_; }
  Group& top_layer() { return *top_layer_; }

 private:
  struct RunningEffect {
    std::uint64_t id;
    std::shared_ptr<Group> leaving;
    std::shared_ptr<Group> arriving;
    std::string leaving_name;
    std::function<void()> done;
    TimerHandle end_timer;
  };

  std::shared_ptr<Scene> made_scene(const std::string& name, const nlohmann::json& params);
  bool on_screen(const std::string& name) const;
  void run_effect(std::shared_ptr<Group> leaving, std::string leaving_name,
                  std::shared_ptr<Group> arriving, SceneEffect effect, double time_ms,
                  std::function<void()> done);
  void finish_effect();
  // A change asked for while a create or "will" handler runs waits for the next frame.
  bool defer_while_preparing(std::function<void()> change);
  void close_overlay_now();
  std::shared_ptr<Rect> make_blocker() const;

  App& app_;
  App::HookId hook_ = 0;
  std::shared_ptr<Group> scene_layer_ = std::make_shared<Group>();
  std::shared_ptr<Group> top_layer_ = std::make_shared<Group>();
  std::shared_ptr<Rect> effect_blocker_;
  std::shared_ptr<Rect> modal_blocker_;
  std::map<std::string, Factory> factories_;
  std::map<std::string, std::shared_ptr<Scene>> scenes_;
  std::string current_;
  std::string leaving_while_made_;          // the scene left while the next one is made
  std::set<std::string> remove_once_left_;  // asked to go while still leaving
  std::string overlay_;
  std::optional<RunningEffect> effect_;
  bool preparing_ = false;
  std::uint64_t next_effect_id_ = 1;
};

}  // namespace platform
