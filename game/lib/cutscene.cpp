/*
 * Turns an entry into this scene into a jump to the target held in helper_library, with a
 * transition built from the stored options laid over the default fade. register_scene has to run
 * before the scene manager can make the scene by name. The target and its options come from
 * helper_library and not from show's own parameters, so they must be stored before coming here.
 * Without a target it goes to the fallback scene and logs an error.
 */
#include "game/lib/cutscene.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "game/lib/analytics_library.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "platform/app.h"

namespace game {

namespace {

using platform::SceneEffect;

// A name absent from this table changes nothing, so the fade's own effect stays.
constexpr std::array<std::pair<std::string_view, SceneEffect>, 9> effect_names{{
    {"none", SceneEffect::none},
    {"fade", SceneEffect::fade},
    {"cross_fade", SceneEffect::cross_fade},
    {"slide_left", SceneEffect::slide_left},
    {"slide_right", SceneEffect::slide_right},
    {"from_left", SceneEffect::from_left},
    {"from_right", SceneEffect::from_right},
    {"from_top", SceneEffect::from_top},
    {"from_bottom", SceneEffect::from_bottom},
}};

// The scene-change fade, with whatever the stored options name ("effect", "time", "params")
// taking the place of its own fields.
struct scene_change {
  SceneEffect effect;
  double time_ms;
  nlohmann::json params = nlohmann::json::object();
};

// Each option counts only when its type fits: {"effect": "slide_left", "time": "300"} gives
// slide_left with the fade's own time, because this time is a string.
scene_change merged_change(const nlohmann::json& options) {
  const transition_params fade = render::to_cutscene_transition_params();
  scene_change change{fade.effect, fade.time_ms};
  if (!options.is_object()) return change;
  if (auto it = options.find("effect"); it != options.end() && it->is_string()) {
    for (const auto& [name, effect] : effect_names)
      if (name == it->get<std::string>()) change.effect = effect;
  }
  if (auto it = options.find("time"); it != options.end() && it->is_number())
    change.time_ms = it->get<double>();
  if (auto it = options.find("params"); it != options.end() && it->is_object()) change.params = *it;
  return change;
}

}  // namespace

void cutscene::register_scene() {
  platform::App::current().service<platform::SceneManager>().register_scene(
      scene_name, [] { return std::make_shared<cutscene>(); });
}

void cutscene::show(platform::ScenePhase phase, const nlohmann::json&) {
  // The other phases return without effect, so one entry does not start the jump twice.
  if (phase != platform::ScenePhase::did) return;
  auto& scenes = platform::App::current().service<platform::SceneManager>();
  const helper_library& helper = helper_library::instance();
  if (helper.next_scene) {
    // The target is built afresh: no hidden scene keeps its view or its module state.
    for (const std::string& name : scenes.hidden_scene_names())
      helper_library::remove_scene_entirely(name);
    const scene_change change = merged_change(helper.next_scene_params);
    scenes.go_to(*helper.next_scene, change.effect, change.time_ms, change.params);
    return;
  }
  // Null is not an object, so merged_change hands back the plain fade.
  const scene_change change = merged_change(nullptr);
  scenes.go_to(fallback_scene, change.effect, change.time_ms);
  analytics_library::instance().log_error("cutscene_error", "next_scene_was_nil",
                                          {{"next_scene", ""}});
}

}  // namespace game
