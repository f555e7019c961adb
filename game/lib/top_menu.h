#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/lib/img_button.h"
#include "platform/display.h"

namespace game {

// The control cluster of the salon scenes: an expand button that fans out a branch to the right
// (return to store, home, music, rate) and one downwards (photo, e-mail, reload), the more-games
// button under it, and the scene arrows at the top right. Every scene builds its own menu; the
// fields always speak of the latest build.
class top_menu : public std::enable_shared_from_this<top_menu> {
 public:
  static constexpr const char* module_name = "lib.top_menu";
  static top_menu& instance();

  static constexpr double menu_x = 25;
  static constexpr double item_size = 46;
  static constexpr double arrow_size = 40;
  static constexpr double arrow_margin = 50;
  static constexpr double move_time_ms = 300;
  // The more-games button lies under the expand button and steps aside as the menu opens.
  static constexpr double more_games_y = 50;
  static constexpr double more_games_expanded_x = 50;
  static constexpr const char* store_scene_name = "scenes_store.menu";

  std::optional<std::string> home_scene_name;
  double with_banner_position_y = 100;
  double without_banner_position_y = 25;
  double item_space_x = 50;
  double item_space_y = 50;
  // The latest build's groups; they go with the scene that drew them.
  std::weak_ptr<platform::Group> top_menu_group;
  std::weak_ptr<platform::Group> main_menu_group;
  std::weak_ptr<platform::DisplayObject> more_games_icon_group;
  // The scene the last reload rebuilt.
  std::optional<std::string> next_scene;

  // Set by the scenes; they keep their values from one scene to the next until replaced.
  using hook = std::function<void()>;
  hook on_next_tap, on_previous_tap, on_reload_tapped, on_expanded_tapped, on_lumora_store_tapped,
      on_home_tapped, on_take_photo_tapped, on_rate_tapped, on_music_tapped, on_more_games_tapped,
      on_send_email_tapped;
  // Run once this build's menu has moved under a loaded top banner, for a scene that makes room
  // for the banner too; each build starts without one.
  hook on_top_banner_loaded;

  // Builds the menu, collapsed, and returns `top_menu_group` for the scene's view.
  std::shared_ptr<platform::Group> draw_menus(const std::string& home_scene);
  // "next", "previous" or "both": the arrows, for the scene to insert into `top_menu_group`.
  std::shared_ptr<platform::Group> draw_navigation_menu(std::string_view which);
  // Rebuilds the current scene from scratch through the cut-scene.
  void reload_current_scene();
  // Room for a top banner: in the free build the menu moves down at once, and a banner loaded at
  // the top sets it just below the banner. Events after this menu's scene has gone move nothing.
  void attach_banner_load_shift_down();
  void on_banner_loaded(const nlohmann::json& event);

  // Tap handlers. The two-state buttons pass their new state.
  void lumora_store_tap();
  void home_tap();
  void reload_tap();
  void take_photo_tap();
  void rate_tap();
  void send_email_tap();
  void more_games_tap();
  void music_tap(bool on);
  void expand_event(bool on);
  void next_scene_tap();
  void prev_scene_tap();

  enum class branch { right, bottom };
  // Where an item of a branch opens to: the index counts from 1 in each branch.
  struct branch_item {
    std::weak_ptr<platform::DisplayObject> object;
    platform::Point collapsed;
    platform::Point expanded;
  };
  const std::vector<branch_item>& branch_items() const { return items_; }

 private:
  // What the rate and e-mail items open, behind the grown-ups' gate in a children's build.
  void open_rating_page();
  void open_email_invite();
  std::shared_ptr<platform::Group> draw_main_menu();
  void right_branch(platform::Group& group);
  void down_branch(platform::Group& group);
  void draw_more_games_button(platform::Group& menu);
  // The item of a layout member, hidden under the expand button; gives the next index, the same
  // one when the member is missing.
  int draw_menu_item(platform::Group& group, std::string_view document, std::string_view key,
                     branch side, int index, void (top_menu::*handler)());
  void add_branch_item(platform::Group& group, const std::shared_ptr<platform::DisplayObject>& item,
                       branch side, int index);
  std::shared_ptr<platform::DisplayObject> draw_arrow(std::string_view key, double x,
                                                      void (top_menu::*handler)());
  // The handler on this module, if it is still loaded when the tap comes.
  std::function<void()> call(void (top_menu::*handler)());
  img_button::toggle_function toggle(void (top_menu::*handler)(bool));
  static void run(const hook& callback);
  bool is_built() const;

  std::vector<branch_item> items_;
};

}  // namespace game
