/*
 * A layout editor drawn over the running game, plus a few diagnostics. init lists the objects on
 * stage and builds a panel whose buttons step through the list and nudge the selected object. A
 * nudge moves the object at once and, for a layout image, writes the new percentage into the
 * layout document in memory; save then commits that document to its file. The selection is an
 * index counted from 1, with 0 for none, and objects are held weakly, so one that disappears is
 * skipped over. follow_scenes reopens the panel for each new scene.
 */
#include "game/lib/render_debug.h"

#include <spawn.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/system_info.h"

namespace game {

namespace {

constexpr const char* panel_font = "shared/fonts/fredokaone-regular.ttf";
constexpr double info_font_size = 11;
constexpr double info_line_height = 13;
constexpr platform::Color button_green{0, 0.6f, 0, 1};
constexpr platform::Color button_dark_red{0.55f, 0, 0, 1};
constexpr platform::Color selection_red{1, 0, 0, 1};
constexpr platform::Color info_brown{0.36f, 0.2f, 0.07f, 1};

double round2(double value) {
  return std::round(value * 100) / 100;
}

// Up to two decimals, without trailing zeros: 50, 21.07, 3.5.
std::string number_text(double value) {
  // Two decimals are always printed, so the stripping of zeros halts at the point and whole digits
  // survive: "100.00" becomes "100." and then "100". A value such as -0.001 rounds to negative
  // zero and would show as "-0" without the last check.
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", round2(value));
  std::string result = text;
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  return result == "-0" ? "0" : result;
}

const platform::ScreenMetrics& metrics() {
  return platform::App::current().metrics();
}

platform::SceneManager& scenes() {
  return platform::App::current().service<platform::SceneManager>();
}

const layout_image* as_layout_image(const platform::DisplayObject& object) {
  return dynamic_cast<const layout_image*>(&object);
}

// The filter decides what is listed, not where the walk goes: a layout image inside a plain group
// is still found.
void walk(const platform::DisplayObject& group, bool layout_images_only,
          std::vector<std::shared_ptr<platform::DisplayObject>>& into) {
  group.for_each_child([&](const std::shared_ptr<platform::DisplayObject>& child) {
    const layout_image* image = as_layout_image(*child);
    if (!layout_images_only || (image && !image->json_image_key.empty())) into.push_back(child);
    walk(*child, layout_images_only, into);
  });
}

}  // namespace

render_debug& render_debug::instance() {
  return platform::module_instance<render_debug>(module_name);
}

// The app may already be gone here, hence the lookup that can give null. The frame hook, the timer
// and the panel's buttons all hold a plain pointer to this object, so they have to go before it
// does.
render_debug::~render_debug() {
  if (platform::App* app = platform::App::current_or_null(); app && follow_hook_)
    app->remove_hook(follow_hook_);
  memory_checker_.cancel();
  if (panel) panel->remove_self();
}

std::vector<std::shared_ptr<platform::DisplayObject>> render_debug::get_all_stage_objects(
    const platform::DisplayObject& group, bool layout_images_only) {
  std::vector<std::shared_ptr<platform::DisplayObject>> objects;
  walk(group, layout_images_only, objects);
  return objects;
}

// Undoes the centring and scaling of a screen position. On a screen 400 wide, x 200 gives (200 +
// 25) / 4.5 = 50.
double render_debug::get_percent_x(double x) {
  return round2((x + (render::canvas_width - metrics().screen_width) / 2) / 4.5);
}

// The divisor is a hundredth of centring_height. On a screen 612.5 high, y 306.25 gives (306.25 +
// 50) / 7.125 = 50.
double render_debug::get_percent_y(double y) {
  return round2((y + (render::centring_height - metrics().screen_height) / 2) / 7.125);
}

// Can be called with nothing open. The highlighted object gets its own stroke back before it is
// forgotten, since no one else knows the old values. Nudged objects stay where they are, and
// scene_key is kept until the next init.
void render_debug::close() {
  if (panel) panel->remove_self();
  panel.reset();
  prior_info_group.reset();
  if (auto prior = prior_object.lock(); prior && prior_stroke_)
    if (auto* shape = dynamic_cast<platform::Shape*>(prior.get())) {
      shape->stroke = *prior_stroke_;
      shape->stroke_width = prior_stroke_width_;
    }
  prior_object.reset();
  prior_stroke_.reset();
  all_objects.clear();
  object_counter = 0;
  current_index = 0;
}

// The old panel is closed and the objects are listed before the new panel is built, so the panel's
// own parts do not turn up among the objects to edit.
void render_debug::init(const std::string& scene, bool layout_images_only) {
  close();
  scene_name = scene;
  helper_library& helper = helper_library::instance();
  // Has to be emptied first, because the loop takes a key only while none is set. The game's
  // document comes before the shared one. When neither is registered the key stays empty: objects
  // can still be moved, but nothing is recorded or saved.
  scene_key.clear();
  for (const std::string& key : {helper.get_scene_key(scene), helper.get_shared_scene_key(scene)})
    if (scene_key.empty() && helper.json_files.contains(key)) scene_key = key;

  for (const auto& object :
       get_all_stage_objects(platform::App::current().stage(), layout_images_only))
    all_objects.push_back({object, object->x, object->y});
  object_counter = all_objects.size();

  // The band spans the whole screen, which can reach past the content area at either side.
  const double width = metrics().screen_width;
  panel = std::make_shared<platform::Group>();
  panel->name = "render_debug";
  // Moves the panel to the left edge of the screen, so the positions inside it count from 0 to
  // width.
  panel->x = metrics().screen_origin_x;
  auto band = std::make_shared<platform::Rect>(width, panel_height);
  // A rectangle is placed by its centre, hence half the width and half the height.
  band->x = width / 2;
  band->y = panel_height / 2;
  band->alpha = 0.5;
  band->stroke = {0, 0, 0, 1};
  band->stroke_width = 1;
  panel->insert(band);

  add_button(
      "Top", 45, 20, 60, button_green, [this] { move_panel_top(); }, false);
  add_button(
      "Bottom", 45, 50, 60, button_green, [this] { move_panel_bottom(); }, false);
  add_button(
      "Reset", 45, 80, 60, button_green, [this] { reset_selected(); }, false);
  add_button(
      "Next", width - 50, 20, 60, button_green, [this] { select_next(); }, false);
  add_button(
      "Prev", width - 50, 50, 60, button_green, [this] { select_prev(); }, false);
  add_button(
      "Save", width - 50, 80, 60, button_dark_red, [this] { save(); }, false);
  // The four arrows pass true to repeat while the finger moves. The one for down is the "^" of the
  // one for up, turned by 180 degrees.
  add_button(
      "<", width - 150, 50, 30, button_green, [this] { nudge(-1, 0); }, true);
  add_button(
      ">", width - 110, 50, 30, button_green, [this] { nudge(1, 0); }, true);
  add_button(
      "^", width - 130, 25, 30, button_green, [this] { nudge(0, -1); }, true);
  add_button(
      "^", width - 130, 75, 30, button_green, [this] { nudge(0, 1); }, true, 180);
  scenes().top_layer().insert(panel);

  if (!all_objects.empty()) select(1);
}

// Adds to the panel, so init must have made it first. A tap runs the action once, at the end of
// the touch. With repeats_on_move each movement runs it too, so a drag of five movements nudges
// six times.
void render_debug::add_button(const std::string& label, double x, double y, double width,
                              platform::Color color, std::function<void()> action,
                              bool repeats_on_move, double rotation) {
  auto button = std::make_shared<platform::Group>();
  button->x = x;
  button->y = y;
  button->rotation = rotation;
  auto face = std::make_shared<platform::Rect>(width, 20, 5);
  face->fill = color;
  face->alpha = 0.5;
  face->stroke = {0.5f, 0.5f, 0.5f, 1};
  face->stroke_width = 1;
  auto text = std::make_shared<platform::Text>(label, panel_font, 12);
  text->color = {1, 1, 1, 1};
  button->insert(face);
  button->insert(text);
  // The button owns the face and the face owns this handler, so a strong pointer here would form a
  // circle and the button would never be freed.
  std::weak_ptr<platform::Group> weak_button = button;
  face->on_touch = [weak_button, action = std::move(action),
                    repeats_on_move](const platform::TouchEvent& event) {
    auto self = weak_button.lock();
    if (!self) return false;
    auto& input = platform::App::current().service<platform::Input>();
    using Phase = platform::TouchEvent::Phase;
    switch (event.phase) {
      case Phase::began:
        self->x_scale = self->y_scale = 0.9;
        // The focus taken here is given back when the touch ends or is cancelled; otherwise this
        // face would keep the touch.
        input.set_focus(event.target, event.id);
        break;
      case Phase::moved:
        if (repeats_on_move) action();
        break;
      case Phase::ended:
      case Phase::cancelled:
        self->x_scale = self->y_scale = 1;
        input.set_focus(nullptr, event.id);
        action();
        break;
    }
    return true;
  };
  panel->insert(button);
}

void render_debug::move_panel_top() {
  if (panel) panel->y = 0;
}

void render_debug::move_panel_bottom() {
  // Puts the lower edge of the panel on the lower edge of the content area.
  if (panel) panel->y = metrics().content_height - panel_height;
}

// Gives nullptr when nothing is selected and also when the selected object has been destroyed, so
// callers need a single check.
std::shared_ptr<platform::DisplayObject> render_debug::selected() const {
  if (current_index == 0 || current_index > all_objects.size()) return nullptr;
  return all_objects[current_index - 1].object.lock();
}

// The index must lie between 1 and the size of the list; it is not checked here, and the callers
// see to it.
void render_debug::select(std::size_t index) {
  // Restoring comes before anything is read from the new choice. In a list of one, Next selects
  // the same object again, and its red highlight would otherwise be saved as its own stroke.
  // prior_stroke_ is set only for a shape, which is what makes the static cast valid.
  if (auto prior = prior_object.lock(); prior && prior_stroke_) {
    auto& shape = static_cast<platform::Shape&>(*prior);
    shape.stroke = *prior_stroke_;
    shape.stroke_width = prior_stroke_width_;
  }
  prior_stroke_.reset();
  // Set even when the object is gone, so that Next and Prev can step past it; the panel then shows
  // no lines.
  current_index = index;
  entry& chosen = all_objects[index - 1];
  auto object = chosen.object.lock();
  prior_object = object;
  if (object) {
    // Taken anew at each selection, so Reset undoes the nudges made since the object was last
    // selected, not those from an earlier visit.
    chosen.original_x = object->x;
    chosen.original_y = object->y;
    if (auto* shape = dynamic_cast<platform::Shape*>(object.get())) {
      prior_stroke_ = shape->stroke;
      prior_stroke_width_ = shape->stroke_width;
      shape->stroke = selection_red;
      shape->stroke_width = 1;
    }
  }
  show_info();
}

// Wraps around: with three objects, 3 is followed by 1, and in select_prev 1 is followed by 3.
void render_debug::select_next() {
  if (all_objects.empty()) return;
  select(current_index >= all_objects.size() ? 1 : current_index + 1);
}

void render_debug::select_prev() {
  if (all_objects.empty()) return;
  select(current_index <= 1 ? all_objects.size() : current_index - 1);
}

void render_debug::reset_selected() {
  auto object = selected();
  if (!object) return;
  object->x = all_objects[current_index - 1].original_x;
  object->y = all_objects[current_index - 1].original_y;
  show_info();
}

// Expects a step along one axis, because dx alone decides which percentage is stored.
void render_debug::nudge(double dx, double dy) {
  auto object = selected();
  if (!object) return;
  object->x += dx;
  object->y += dy;
  show_info();
  store_percent(*object, dx != 0);
}

// Changes the layout in memory only; the file waits for save. On a screen 400 wide, a nudge from x
// 200 to 201 stores (201 + 25) / 4.5 = 50.22. Objects that are not layout images move on screen
// but leave nothing to store.
void render_debug::store_percent(platform::DisplayObject& object, bool horizontal) {
  const double percent = horizontal ? get_percent_x(object.x) : get_percent_y(object.y);
  const char* field = horizontal ? "center_x_perc" : "center_y_perc";
  auto* image = dynamic_cast<layout_image*>(&object);
  if (!image) return;
  (horizontal ? image->center_x_perc : image->center_y_perc) = percent;
  if (image->json_image_key.empty() || scene_key.empty()) return;
  nlohmann::json* table = helper_library::instance().json_files.table(scene_key);
  if (!table) return;
  auto member = table->find(image->json_image_key);
  // Only a member that is already there is updated, so an image made from another document adds no
  // entry to this one.
  if (member != table->end() && member->is_object()) (*member)[field] = percent;
}

// Gives false when the scene has no layout document or when the commit fails, and the path is
// printed only after a commit that worked.
bool render_debug::save() {
  if (scene_key.empty()) {
    platform::console("render_debug: no layout document for " + scene_name);
    return false;
  }
  helper_library& helper = helper_library::instance();
  if (!helper.commit_json_table(scene_key)) return false;
  // Said whatever the console switch: the developer needs to know which file to keep.
  const auto* document = helper.json_files.find(scene_key);
  if (const auto path = platform::resolve(document->directory, scene_key))
    std::cout << "Layout saved to " << path->string() << std::endl;
  return true;
}

std::vector<std::string> render_debug::info_lines() const {
  auto object = selected();
  if (!object) return {};
  const layout_image* image = as_layout_image(*object);
  return {
      "file: " + (image ? image->json_image_key : object->name),
      "x: " + number_text(std::round(object->x)),
      "y: " + number_text(std::round(object->y)),
      "x perc: " + number_text(get_percent_x(object->x)),
      "y perc: " + number_text(get_percent_y(object->y)),
      "width: " + number_text(std::round(object->width() * object->x_scale)),
      "height: " + number_text(std::round(object->height() * object->y_scale)),
  };
}

// The lines are rebuilt whole on each call, and the old group must leave the panel first or the
// texts would overlap. Seven lines start at y 8 and step by 13, which puts the last at 86.
void render_debug::show_info() {
  if (prior_info_group) prior_info_group->remove_self();
  prior_info_group.reset();
  if (!panel) return;
  auto info = std::make_shared<platform::Group>();
  info->x = info_x;
  double line_y = 8;
  for (const std::string& line : info_lines()) {
    auto text = std::make_shared<platform::Text>(line, panel_font, info_font_size);
    text->anchor_x = 0;
    text->color = info_brown;
    text->y = line_y;
    line_y += info_line_height;
    info->insert(text);
  }
  panel->insert(info);
  prior_info_group = info;
}

// Divides by 1024 * 1024, so 3145728 bytes show as 3.
double render_debug::get_vram_usage_mb() {
  return round2(static_cast<double>(platform::App::current().texture_bytes()) / 1048576);
}

void render_debug::show_memory_usage() const {
  // Stays 0 where the C library is not glibc, since the figure comes from mallinfo2.
  double heap_kb = 0;
#if defined(__GLIBC__)
  malloc_trim(0);
  heap_kb = static_cast<double>(mallinfo2().uordblks) / 1024;
#endif
  char when[32] = "";
  const std::time_t now = std::time(nullptr);
  // The result lives in storage shared by the whole process, so it is formatted at once. If the
  // conversion fails, the time is left blank.
  if (const std::tm* local = std::localtime(&now))
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", local);
  char line[160];
  std::snprintf(line, sizeof line, "MEMORY = %.3f KB %s TEXTURE = %.2f DISPLAY OBJECTS = %zu",
                heap_kb, when, get_vram_usage_mb(), render::get_all_stage_objects().size());
  platform::console(line);
}

platform::TimerHandle render_debug::launch_memory_checker(double interval_ms) {
  // Cancelling first means a second call changes the interval instead of leaving two timers
  // printing.
  memory_checker_.cancel();
  memory_checker_ = platform::timer(
      weak_from_this(), interval_ms, [this](const platform::TimerEvent&) { show_memory_usage(); },
      0);
  return memory_checker_;
}

void render_debug::enable_diagnostics() {
  if (platform::system_info().simulator) launch_memory_checker(2000);
}

void render_debug::enable_debug() {
  if (!platform::system_info().simulator) return;
  // The command runs without a shell: its words are split on blanks and "{pid}" stands for
  // this process, so nothing in the setting is read as shell syntax.
  const std::string pid = std::to_string(getpid());
  std::vector<std::string> words;
  for (std::string& word :
       helper_library::split(platform::settings().get_string("development.debugger_command",
                                                             default_debugger_command),
                             " ")) {
    // Two blanks in a row yield an empty word, which would reach the debugger as an empty
    // argument.
    if (word.empty()) continue;
    // The search goes on after the inserted number, so several marks in one word are all replaced.
    // For process 4242, "--pid={pid}" becomes "--pid=4242".
    for (std::size_t at = word.find("{pid}"); at != std::string::npos;
         at = word.find("{pid}", at + pid.size()))
      word.replace(at, 5, pid);
    words.push_back(std::move(word));
  }
  // Holds pointers into the strings of words, so words must not change from here until the
  // debugger has been started. The closing null pointer marks the end of the list, as posix_spawnp
  // requires.
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t debugger = 0;
  // The test for no words comes first, because argv[0] would then be the null end mark.
  if (words.empty() ||
      posix_spawnp(&debugger, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    platform::console("render_debug: the debugger did not start");
    return;
  }
#if defined(__linux__)
  // Only the debugger just started may attach to the game.
  prctl(PR_SET_PTRACER, static_cast<unsigned long>(debugger));
#endif
  platform::console("Started debug");
}

// Installs the hook at most once; it then runs before each rendered frame.
void render_debug::follow_scenes() {
  if (follow_hook_) return;
  follow_hook_ =
      platform::App::current().add_frame_hook(platform::FramePhase::before_render, [this](double) {
        platform::SceneManager& manager = scenes();
        const std::string& current = manager.current_scene_name();
        // Waits for a running scene effect to finish and for an open dialog to close, so the
        // objects are listed when the scene stands still. A scene already followed is left alone,
        // or the panel would be rebuilt each frame.
        if (manager.in_effect() || !manager.overlay_name().empty() || current.empty() ||
            current == followed_scene_)
          return;
        followed_scene_ = current;
        // Keeps what follows the last dot: "scenes.menu" becomes "menu". Without a dot, rfind
        // gives npos, adding 1 wraps to 0, and the whole name is used.
        init(current.substr(current.rfind('.') + 1));
      });
}

}  // namespace game
