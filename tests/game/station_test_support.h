#pragma once

// The game on the built content, headless, around one of the stations; for the stations with a
// desk, the pages, swipes, strokes and the scripts that play them as a person would.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "game/game_config.h"
#include "game/lib/render.h"
#include "game/objects/desk.h"
#include "game/objects/desk_tool.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/script.h"
#include "tests/game/salon_test_app.h"

namespace game::testing {

template <class Station>
class station_test : public ::testing::Test {
 protected:
  using Phase = platform::TouchEvent::Phase;

  // The game afresh on that kind of screen, played from its start by the script `lines`;
  // `before_start` may register plugins of its own in place of the test's.
  void launch(const char* profile_name, const std::string& lines,
              const std::function<void()>& before_start = {}) {
    scene.reset();
    salon.reset();
    salon.emplace(profile_name);
    if (before_start) before_start();
    salon->start();
    ASSERT_EQ(salon->run(lines), 0) << salon->errors;
  }

  platform::App& app() { return *salon->app; }
  platform::SceneManager& scenes() { return salon->scenes(); }
  platform::Input& input() {
    platform::App& running = app();
    return running.service<platform::Input>();
  }

  // The folder beside the tests where the run on that screen leaves what it makes to look at.
  static std::filesystem::path run_folder(const std::string& run, const char* screen) {
    const std::filesystem::path folder = std::filesystem::path(SALON_TEST_OUTPUT) / run / screen;
    std::filesystem::create_directories(folder);
    return folder;
  }

  std::optional<salon_app> salon;
  std::shared_ptr<Station> scene;
};

template <class Station>
class desk_station_test : public station_test<Station> {
 protected:
  using typename station_test<Station>::Phase;

  platform::Group& page(int number) {
    return static_cast<platform::Group&>(*this->scene->desk_group->desk_items_group->children().at(
        static_cast<std::size_t>(number - 1)));
  }
  std::shared_ptr<desk_tool> tool(int number, const std::string& name) {
    for (const auto& child : page(number).children())
      if (child->name == name) return std::dynamic_pointer_cast<desk_tool>(child);
    return nullptr;
  }

  // A quick swipe across the free part of the desk top; `to_next` brings the next set.
  void swipe(bool to_next, double step = 40, int moves = 4) {
    const double y = this->scene->desk_group->low_nav_group->y - 16;
    double x = this->app().metrics().content_width / 2;
    this->input().inject_touch(Phase::began, 0, x, y);
    for (int i = 0; i < moves; ++i) {
      x += to_next ? -step : step;
      this->input().inject_touch(Phase::moved, 0, x, y);
    }
    this->input().inject_touch(Phase::ended, 0, x, y);
    this->app().advance(desk::swipe_time_ms + 50);
  }
  void show_set(int number) {
    while (this->scene->desk_group->current_item_set_index < number) swipe(true);
    while (this->scene->desk_group->current_item_set_index > number) swipe(false);
  }

  // The centre of a layout member of the station on screen.
  static platform::Point centre_of(const std::string& key) {
    const std::optional<nlohmann::json> info =
        render::instance().get_image_info(Station::document, key);
    return {(*info)["center_x"].get<double>(), (*info)["center_y"].get<double>()};
  }
  // The finger that puts the tool's collision rectangle, as the tool is turned now, on the point.
  static platform::Point finger_for(const desk_tool& tool, platform::Point target) {
    const platform::Point rect = tool.action_point();
    const platform::Point origin = tool.local_to_content({0, 0});
    return {target.x - (rect.x - origin.x), target.y - (rect.y - origin.y)};
  }

  // --- scripts, written from where the tools lie -------------------------------------------

  // Where an object of page `number` is on screen once its set is in view.
  platform::Point in_view(const platform::DisplayObject& object, int number) {
    platform::Point p = object.local_to_content({0, 0});
    p.x -= page(number).x + this->scene->desk_group->desk_items_group->x;
    return p;
  }
  // The finger that puts the tool's collision rectangle, turned as the tool turns in the hand,
  // on the point.
  static platform::Point finger_for_turned(const char* entry, double rotation_deg,
                                           platform::Point target) {
    const collision_entry& rect = game_config::instance().makeup_config.at(entry);
    const double a = rotation_deg * std::acos(-1.0) / 180;
    return {target.x - (rect.colrect_x_adjust * std::cos(a) - rect.colrect_y_adjust * std::sin(a)),
            target.y - (rect.colrect_x_adjust * std::sin(a) + rect.colrect_y_adjust * std::cos(a))};
  }
  void line(const std::string& command, std::initializer_list<platform::Point> points = {}) {
    script_ << command;
    for (const platform::Point& p : points) script_ << ' ' << p.x << ' ' << p.y;
    script_ << '\n';
  }
  void swipe_to_next() {
    const double y = this->scene->desk_group->low_nav_group->y - 16;
    const double x = this->app().metrics().content_width / 2;
    // 120 units in six frames: quick enough to change the set.
    script_ << "drag " << x + 60 << ' ' << y << ' ' << x - 60 << ' ' << y << " 100\nwait 600\n";
  }
  // Writes the script so far into the folder under `name` and plays it there; its exit code.
  int play_script(const std::filesystem::path& folder, const std::string& name) {
    std::ofstream(folder / name) << script_.str();
    return platform::run_script(this->app(), folder / name);
  }

  std::ostringstream script_;
};

}  // namespace game::testing
