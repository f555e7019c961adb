#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/timer.h"

namespace game {

// The layout inspector for the people who lay out the scenes: laid over a running scene it steps
// through the scene's images, shows where each one is, nudges the selected one a unit at a time
// and writes the new percentages back into the scene's layout document. Never opened by a scene.
class render_debug : public std::enable_shared_from_this<render_debug> {
 public:
  static constexpr const char* module_name = "lib.render_debug";
  static render_debug& instance();

  render_debug() = default;
  ~render_debug();
  render_debug(const render_debug&) = delete;
  render_debug& operator=(const render_debug&) = delete;

  // An object collected at start, with where it stood when last selected.
  struct entry {
    std::weak_ptr<platform::DisplayObject> object;
    double original_x = 0, original_y = 0;
  };

  std::vector<entry> all_objects;
  std::size_t object_counter = 0;
  // From 1; 0 while nothing is collected.
  std::size_t current_index = 0;
  std::weak_ptr<platform::DisplayObject> prior_object;
  std::shared_ptr<platform::Group> prior_info_group;
  std::string scene_name;
  // The registry key of the scene's layout document; empty when it is not loaded.
  std::string scene_key;
  std::shared_ptr<platform::Group> panel;

  // Collects the stage's objects, draws the control panel above every scene and selects the
  // first object. The layout document is the scene's own, as the registry holds it.
  void init(const std::string& scene, bool layout_images_only = true);
  // Takes the panel away and forgets the objects.
  void close();
  // Inspects each scene the game settles on, by its document name ("scenes.makeup" is "makeup").
  void follow_scenes();

  // Each child, then its own children; with `layout_images_only` only objects made from a layout
  // member are collected, but every child is entered.
  static std::vector<std::shared_ptr<platform::DisplayObject>> get_all_stage_objects(
      const platform::DisplayObject& group, bool layout_images_only);
  static double get_percent_x(double x);
  static double get_percent_y(double y);

  // The panel's buttons.
  void move_panel_top();
  void move_panel_bottom();
  void reset_selected();
  void select_next();
  void select_prev();
  bool save();
  void nudge(double dx, double dy);

  std::shared_ptr<platform::DisplayObject> selected() const;
  // The lines of the info block, as shown.
  std::vector<std::string> info_lines() const;

  // Diagnostics, printed to the console.
  void show_memory_usage() const;
  platform::TimerHandle launch_memory_checker(double interval_ms);
  // Every texture the renderer holds (pictures, text, canvases, masks, scratch layers, the
  // screen), in MB, rounded to 2 decimals.
  static double get_vram_usage_mb();
  // In the simulator only: the memory report every 2000 ms.
  void enable_diagnostics();
  // In the simulator only: starts the setting "development.debugger_command" (words split on
  // blanks, "{pid}" replaced by this process's id) beside the game, so a remote debugger can take
  // this run over.
  void enable_debug();
  // A debug server attached to the game, waiting on a local port.
  static constexpr const char* default_debugger_command = "gdbserver --attach localhost:2345 {pid}";

  static constexpr double panel_height = 100;
  static constexpr double info_x = 170;

 private:
  void select(std::size_t index);
  void show_info();
  void store_percent(platform::DisplayObject& object, bool horizontal);
  void add_button(const std::string& label, double x, double y, double width, platform::Color color,
                  std::function<void()> action, bool repeats_on_move, double rotation = 0);

  platform::App::HookId follow_hook_ = 0;
  std::string followed_scene_;
  platform::TimerHandle memory_checker_;
  std::optional<platform::Color> prior_stroke_;
  double prior_stroke_width_ = 0;
};

}  // namespace game
