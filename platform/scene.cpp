/*
 * Switches the game between named scenes, with one overlay slot above the current scene. A change
 * first ends any running effect, makes the scene if the table lacks it, runs the "will" handlers
 * with preparing_ set, then hands the views to run_effect. That stores the change in effect_ and
 * starts transitions and an end timer. finish_effect, reached from the timer, from the next change
 * or at once, puts the views at rest and runs the stored "did" step. Changes asked for while
 * preparing_ is set are posted to the app.
 */
#include "platform/scene.h"

#include <utility>

#include "platform/log.h"
#include "platform/transition.h"
#include "platform/unhandled_error.h"

namespace platform {

namespace {

// Undoes what a slide or fade left on the view; a position or alpha the scene itself gave its view
// is lost too.
void rest(Group& view, bool shown) {
  view.x = 0;
  view.y = 0;
  view.alpha = 1;
  view.visible = shown;
}

}  // namespace

SceneManager::SceneManager(App& app) : app_(app) {
  app_.stage().insert(0, scene_layer_);
  app_.stage().insert(top_layer_);
  // Whatever is added to the stage later still lies below the top layer.
  hook_ = app_.add_frame_hook(FramePhase::before_render, [this](double) {
    const auto& children = app_.stage().children();
    if (!children.empty() && children.back() != top_layer_) app_.stage().to_front(top_layer_.get());
  });
}

SceneManager::~SceneManager() {
  // Other services may already be gone: no scene handlers and no transitions from here.
  app_.remove_hook(hook_);
  scene_layer_->remove_self();
  top_layer_->remove_self();
}

// Its handlers return true, so touches and taps stop here. Anchor 0 puts its corner, not its
// centre, at the screen origin, and being invisible yet hit-testable it takes input without being
// drawn.
std::shared_ptr<Rect> SceneManager::make_blocker() const {
  const ScreenMetrics& m = app_.metrics();
  auto blocker = std::make_shared<Rect>(m.screen_width, m.screen_height);
  blocker->anchor_x = blocker->anchor_y = 0;
  blocker->x = m.screen_origin_x;
  blocker->y = m.screen_origin_y;
  blocker->visible = false;
  blocker->hit_testable = true;
  blocker->name = "scene input blocker";
  blocker->on_touch = [](const TouchEvent&) { return true; };
  blocker->on_tap = [](const TapEvent&) { return true; };
  return blocker;
}

void SceneManager::register_scene(std::string name, Factory factory) {
  factories_.insert_or_assign(std::move(name), std::move(factory));
}

std::shared_ptr<Scene> SceneManager::get_scene(const std::string& name) const {
  auto it = scenes_.find(name);
  return it == scenes_.end() ? nullptr : it->second;
}

// Params matter only when the scene is really made; one found in the table is given back as it is.
// A new scene is in the layer and the table before create runs, so its handler can find it by
// name. Its view stays hidden until the caller shows it.
std::shared_ptr<Scene> SceneManager::made_scene(const std::string& name,
                                                const nlohmann::json& params) {
  if (auto scene = get_scene(name)) return scene;
  auto factory = factories_.find(name);
  if (factory == factories_.end()) {
    console("Scene not registered: " + name);
    return nullptr;
  }
  auto scene = factory->second();
  if (!scene) {
    console("Scene factory made nothing: " + name);
    return nullptr;
  }
  scene->name_ = name;
  rest(*scene->view, false);
  scene_layer_->insert(scene->view);
  scenes_[name] = scene;
  run_guarded([&] { scene->create(params); });
  return scene;
}

// True for the current scene, the overlay, the one leaving in the running effect, and the one
// being left while its successor is made.
bool SceneManager::on_screen(const std::string& name) const {
  return name == current_ || name == overlay_ || (effect_ && effect_->leaving_name == name) ||
         (!leaving_while_made_.empty() && name == leaving_while_made_);
}

bool SceneManager::go_to(const std::string& name, SceneEffect effect, double time_ms,
                         const nlohmann::json& params) {
  // The lambda copies name and params, since the caller's references may be dead when it runs.
  // True here only means queued: an unknown name shows up when the posted call runs.
  if (defer_while_preparing([=, this] { go_to(name, effect, time_ms, params); })) return true;
  finish_effect();
  if (name == current_) {
    console("Already on scene " + name);
    return false;
  }
  // Must come before preparing_ is set, or hiding the overlay would be put off too. If the overlay
  // is the scene asked for, it is destroyed here and made afresh below.
  close_overlay_now();
  preparing_ = true;
  // The new scene is current while it is made, and the old one is still on screen.
  auto previous = get_scene(current_);
  std::string previous_name = std::exchange(current_, name);
  // current_ no longer names the old scene and no effect does yet. This keeps it on_screen, so a
  // create handler that removes it only gets it noted in remove_once_left_.
  leaving_while_made_ = previous_name;
  auto next = made_scene(name, params);
  leaving_while_made_.clear();
  if (!next) {
    current_ = std::move(previous_name);
    preparing_ = false;
    return false;
  }
  scene_layer_->to_front(next->view.get());
  rest(*next->view, true);
  if (previous) run_guarded([&] { previous->hide(ScenePhase::will, params); });
  run_guarded([&] { next->show(ScenePhase::will, params); });
  preparing_ = false;
  run_effect(previous ? previous->view : nullptr, previous ? previous->name() : "", next->view,
             effect, time_ms, [previous, next, params] {
               if (previous) run_guarded([&] { previous->hide(ScenePhase::did, params); });
               run_guarded([&] { next->show(ScenePhase::did, params); });
             });
  return true;
}

bool SceneManager::show_overlay(const std::string& name, SceneEffect effect, double time_ms,
                                const nlohmann::json& params, bool modal) {
  if (defer_while_preparing([=, this] { show_overlay(name, effect, time_ms, params, modal); })) {
    return true;
  }
  finish_effect();
  if (name == current_) {
    console("Scene is already current, not an overlay: " + name);
    return false;
  }
  close_overlay_now();
  preparing_ = true;
  auto overlay = made_scene(name, params);
  if (!overlay) {
    preparing_ = false;
    return false;
  }
  overlay_ = name;
  if (modal) {
    modal_blocker_ = make_blocker();
    scene_layer_->insert(modal_blocker_);
  }
  scene_layer_->to_front(overlay->view.get());
  rest(*overlay->view, true);
  run_guarded([&] { overlay->show(ScenePhase::will, params); });
  preparing_ = false;
  run_effect(nullptr, "", overlay->view, effect, time_ms,
             [overlay, params] { run_guarded([&] { overlay->show(ScenePhase::did, params); }); });
  return true;
}

void SceneManager::hide_overlay(SceneEffect effect, double time_ms) {
  if (defer_while_preparing([=, this] { hide_overlay(effect, time_ms); })) return;
  finish_effect();
  auto overlay = get_scene(overlay_);
  if (!overlay) return;
  const std::string name = overlay_;
  overlay_.clear();
  const auto params = nlohmann::json::object();
  preparing_ = true;
  run_guarded([&] { overlay->hide(ScenePhase::will, params); });
  preparing_ = false;
  run_effect(overlay->view, name, nullptr, effect, time_ms, [this, overlay, name, params] {
    if (modal_blocker_) modal_blocker_->remove_self();
    run_guarded([&] { overlay->hide(ScenePhase::did, params); });
    // finish_effect has emptied effect_ by now, so the scene no longer counts as leaving. If the
    // hide handler showed it again, it is the overlay once more and stays.
    remove_scene(name);
  });
}

bool SceneManager::defer_while_preparing(std::function<void()> change) {
  if (!preparing_) return false;
  app_.post(std::move(change));
  return true;
}

void SceneManager::close_overlay_now() {
  if (!overlay_.empty()) hide_overlay();
}

bool SceneManager::remove_scene(const std::string& name) {
  auto it = scenes_.find(name);
  if (it == scenes_.end()) return false;
  if (name != current_ && name != overlay_ && on_screen(name)) {
    remove_once_left_.insert(name);
    return true;
  }
  if (on_screen(name)) {
    console("Scene on screen is not removed: " + name);
    return false;
  }
  // Out of the table first, so its destroy handler sees the manager without it.
  auto scene = std::move(it->second);
  scenes_.erase(it);
  run_guarded([&] { scene->destroy(); });
  scene->view->remove_self();
  return true;
}

void SceneManager::remove_hidden() {
  // Walks a copy of the names, because removal erases from the table and a destroy handler may
  // remove more; a name already gone just gives false.
  for (const auto& name : hidden_scene_names()) remove_scene(name);
}

std::vector<std::string> SceneManager::hidden_scene_names() const {
  std::vector<std::string> hidden;
  for (const auto& [name, scene] : scenes_) {
    if (!on_screen(name)) hidden.push_back(name);
  }
  return hidden;
}

void SceneManager::run_effect(std::shared_ptr<Group> leaving, std::string leaving_name,
                              std::shared_ptr<Group> arriving, SceneEffect effect, double time_ms,
                              std::function<void()> done) {
  const std::uint64_t id = next_effect_id_++;
  // Stored even for a change without effect, so both kinds end through finish_effect; without one,
  // the stored step has run before this returns.
  effect_ = RunningEffect{id, leaving, arriving, std::move(leaving_name), std::move(done), {}};
  if (effect == SceneEffect::none || time_ms <= 0) {
    finish_effect();
    return;
  }
  effect_blocker_ = make_blocker();
  scene_layer_->insert(effect_blocker_);

  TransitionSet& transitions = app_.service<TransitionService>().set();
  const bool in_turn = effect == SceneEffect::fade;
  if (effect == SceneEffect::fade || effect == SceneEffect::cross_fade) {
    // With fade and 400 ms, the leaving view fades out over the first 200 and the arriving one
    // waits 200, then fades in over 200. With cross_fade both take the full 400. An overlay fading
    // in alone still waits out the first half.
    if (leaving)
      transitions.to(leaving, {{"alpha", 0}}, {.time_ms = in_turn ? time_ms / 2 : time_ms});
    if (arriving) {
      arriving->alpha = 0;
      transitions.to(
          arriving, {{"alpha", 1}},
          {.time_ms = in_turn ? time_ms / 2 : time_ms, .delay_ms = in_turn ? time_ms / 2 : 0});
    }
  } else {
    // The side the arriving view comes from; slides push the leaving view out the other side, and
    // an overlay hidden "from" a side leaves towards it.
    const double w = app_.metrics().screen_width;
    const double h = app_.metrics().screen_height;
    const bool slides = effect == SceneEffect::slide_left || effect == SceneEffect::slide_right;
    const bool vertical = effect == SceneEffect::from_top || effect == SceneEffect::from_bottom;
    // On a 320 by 480 screen slide_left gives 320: the arriving view starts at x 320 and the
    // leaving one ends at -320. from_top gives -480 on y. slide_right and from_left share the last
    // case, -320.
    const double side = effect == SceneEffect::slide_left || effect == SceneEffect::from_right ? w
                        : effect == SceneEffect::from_top                                      ? -h
                        : effect == SceneEffect::from_bottom                                   ? h
                                                                                               : -w;
    const char* property = vertical ? "y" : "x";
    double DisplayObject::*field = vertical ? &DisplayObject::y : &DisplayObject::x;
    if (leaving && (slides || !arriving)) {
      transitions.to(leaving, {{property, slides ? -side : side}}, {.time_ms = time_ms});
    }
    if (arriving) {
      (*arriving).*field = side;
      transitions.to(arriving, {{property, 0}}, {.time_ms = time_ms});
    }
  }
  // The end comes from a timer, not the transitions: it must come even if a view is taken away.
  effect_->end_timer =
      app_.service<TimerService>().queue().start(*this, time_ms, [this, id](const TimerEvent&) {
        // The id keeps a late timer from ending a newer effect than its own.
        if (effect_ && effect_->id == id) finish_effect();
      });
}

// Ends the effect wherever it stands, early or on time. effect_ is emptied and the blocker taken
// off before the stored step runs, because that step may start another change with an effect and
// blocker of its own. The removal set is emptied before its scenes are destroyed, so a destroy
// handler can note others.
void SceneManager::finish_effect() {
  if (!effect_) return;
  RunningEffect ending = std::move(*effect_);
  effect_.reset();
  ending.end_timer.cancel();
  if (effect_blocker_) effect_blocker_->remove_self();
  TransitionSet& transitions = app_.service<TransitionService>().set();
  if (ending.leaving) {
    // Cancelled before the view is put at rest, or a transition could move it again afterwards.
    transitions.cancel_of(ending.leaving.get());
    rest(*ending.leaving, false);
  }
  if (ending.arriving) {
    transitions.cancel_of(ending.arriving.get());
    rest(*ending.arriving, true);
  }
  ending.done();
  // A scene the change left behind may go now; one shown again since then stays.
  for (const std::string& name : std::exchange(remove_once_left_, {}))
    if (!on_screen(name)) remove_scene(name);
}

}  // namespace platform
