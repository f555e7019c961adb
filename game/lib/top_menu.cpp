/*
 * Builds the menu laid over a scene and carries out its taps. draw_menus forgets the previous
 * menu, then the right and down branches stack their items at the expand button's place, and
 * expand_event slides them between the two points kept in items_. The handlers do their work and
 * run the scene's matching hook, if one is set. The menu's groups are held weakly, so whoever
 * receives the group from draw_menus has to keep it, and later calls check that it is still there.
 * The banner listener moves the whole menu and is attached after draw_menus.
 */
#include "game/lib/top_menu.h"

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/cutscene.h"
#include "game/lib/helper_library.h"
#include "game/lib/img_button.h"
#include "game/lib/parental_gate.h"
#include "game/lib/render.h"
#include "game/shared/marketing.h"
#include "game/shared/more_games_button.h"
#include "game/shared/scenes/email_invite.h"
#include "game/shared/scenes/more_games.h"
#include "game/shared/scenes/picture_taking.h"
#include "platform/app.h"
#include "platform/modules.h"
#include "platform/owner.h"
#include "platform/scene.h"
#include "platform/transition.h"

namespace game {

namespace {

constexpr const char* item_sound = "top_menu_item_tap";
constexpr const char* menu_category = "top_nav_menu";

platform::SceneManager& scene_manager() {
  return platform::App::current().service<platform::SceneManager>();
}

void go_with_cutscene_fade(const std::string& scene) {
  const transition_params fade = render::to_cutscene_transition_params();
  scene_manager().go_to(scene, fade.effect, fade.time_ms);
}

void play(const char* key, bool force = false) {
  audio_library::instance().play_audio(key, force);
}

void log_event(const char* category, const char* action) {
  analytics_library::instance().log_event(category, action);
}

}  // namespace

top_menu& top_menu::instance() {
  return platform::module_instance<top_menu>(module_name);
}

// The lambda holds a bare this, so the handler goes out together with a weak reference to the
// menu; the button that stores it does not keep the menu alive.
std::function<void()> top_menu::call(void (top_menu::*handler)()) {
  return platform::owned(weak_from_this(),
                         std::function<void()>([this, handler] { (this->*handler)(); }));
}

// Hands the button's state after the tap to the handler, so `on` means open for the expand button
// and playing for the music button.
img_button::toggle_function top_menu::toggle(void (top_menu::*handler)(bool)) {
  return platform::owned(weak_from_this(),
                         img_button::toggle_function([this, handler](img_button& button) {
                           (this->*handler)(button.is_enabled);
                         }));
}

void top_menu::run(const hook& callback) {
  if (callback) callback();
}

// A group can be taken off the screen while something still holds it, so a successful lock alone
// is not enough.
bool top_menu::is_built() const {
  const auto group = main_menu_group.lock();
  return group && !group->is_removed();
}

// The old references and items go before anything is drawn, so is_built is false during the build
// and expand_event cannot move a former menu's items. Of the hooks, just on_top_banner_loaded is
// cleared here; the others keep what the scene has set.
std::shared_ptr<platform::Group> top_menu::draw_menus(const std::string& home_scene) {
  home_scene_name = home_scene;
  top_menu_group.reset();
  main_menu_group.reset();
  more_games_icon_group.reset();
  items_.clear();
  on_top_banner_loaded = nullptr;

  auto group = std::make_shared<platform::Group>();
  group->x = menu_x;
  group->y = without_banner_position_y;
  group->insert(draw_main_menu());
  top_menu_group = group;
  return group;
}

std::shared_ptr<platform::Group> top_menu::draw_main_menu() {
  auto menu = std::make_shared<platform::Group>();
  auto right = std::make_shared<platform::Group>();
  right_branch(*right);
  menu->insert(right);
  auto down = std::make_shared<platform::Group>();
  down_branch(*down);
  menu->insert(down);
  if (helper_library::instance().build != "ftu") draw_more_games_button(*menu);
  // Only now is there a menu for the expand button to move.
  main_menu_group = menu;
  return menu;
}

// index is the item's place counted from the expand button, which has place 0. In a container with
// the full set the store is 1, home 2, music 3 and rating 4; outside one, home moves up to 1.
void top_menu::right_branch(platform::Group& group) {
  const helper_library& helper = helper_library::instance();
  int index = 1;
  if (helper.is_container())
    index = draw_menu_item(group, "store_misc", "return_to_store", branch::right, index,
                           &top_menu::lumora_store_tap);
  index =
      draw_menu_item(group, "misc", "icon_main_menu", branch::right, index, &top_menu::home_tap);
  // Starts in the state kept in game_config, which music_tap updates, so a menu drawn in the next
  // scene shows the same setting.
  auto music = img_button::create("images/misc/icon_music_on.png", "images/misc/icon_music_off.png",
                                  item_size, item_size, toggle(&top_menu::music_tap),
                                  game_config::instance().is_music_enabled);
  music->name = "icon_music";
  add_branch_item(group, music, branch::right, index++);
  if (helper.build != "ftu")
    index = draw_menu_item(group, "misc", "icon_rate", branch::right, index, &top_menu::rate_tap);
}

// Places close up when an item is left out: photo, email and reload take 1, 2 and 3, but without
// email reload takes 2.
void top_menu::down_branch(platform::Group& group) {
  const helper_library& helper = helper_library::instance();
  const auto& scenes = scene_manager();
  int index = 1;
  index = draw_menu_item(group, "misc", "icon_take_photo", branch::bottom, index,
                         &top_menu::take_photo_tap);
  if (helper.store != "amazon" && helper.build != "ftu")
    index = draw_menu_item(group, "misc", "icon_send_email", branch::bottom, index,
                           &top_menu::send_email_tap);
  if (scenes.current_scene_name() != "scenes.show")
    index =
        draw_menu_item(group, "misc", "icon_reload", branch::bottom, index, &top_menu::reload_tap);
  // Starts switched off, matching the items' collapsed places, and is inserted after them so that
  // it lies on top.
  auto expand = img_button::create("images/misc/icon_close.png", "images/misc/icon_expand.png",
                                   item_size, item_size, toggle(&top_menu::expand_event), false);
  group.insert(expand);
}

// Not entered in items_: this button stays visible when the menu is closed, and expand_event moves
// it by its own reference.
void top_menu::draw_more_games_button(platform::Group& menu) {
  auto button = more_games_button::instance().draw_button();
  button->x = 0;
  button->y = more_games_y;
  button->on_tap = [action = call(&top_menu::more_games_tap)](const platform::TapEvent&) {
    action();
    return true;
  };
  menu.insert(button);
  more_games_icon_group = button;
}

// Returns the next free place. Without an image it returns index unchanged, so the following item
// takes the place and no gap is left: a failure at 2 puts the next item at 2.
int top_menu::draw_menu_item(platform::Group& group, std::string_view document,
                             std::string_view key, branch side, int index,
                             void (top_menu::*handler)()) {
  auto image = render::instance().new_image(document, key);
  if (!image) return index;
  add_branch_item(group, image, side, index);
  image->on_tap = [action = call(handler)](const platform::TapEvent&) {
    action();
    return true;
  };
  return index + 1;
}

void top_menu::add_branch_item(platform::Group& group,
                               const std::shared_ptr<platform::DisplayObject>& item, branch side,
                               int index) {
  // Hidden under the expand button, and so taking no taps, until the menu opens.
  item->x = 0;
  item->y = 0;
  item->alpha = 0;
  group.insert(item);
  // The third item of the right branch, for instance, opens to x = 3 * item_space_x and y = 0; the
  // down branch does the same along y.
  const platform::Point expanded = side == branch::right ? platform::Point{item_space_x * index, 0}
                                                         : platform::Point{0, item_space_y * index};
  items_.push_back({item, {0, 0}, expanded});
}

// A toggle that arrives before draw_main_menu has set main_menu_group moves nothing, yet the hook
// still runs.
void top_menu::expand_event(bool on) {
  if (is_built()) {
    if (on) play("top_menu_open", true);
    if (auto more_games = more_games_icon_group.lock()) {
      platform::cancel_transitions_of(more_games.get());
      platform::transition_to(more_games,
                              {{"x", on ? more_games_expanded_x : 0}, {"y", more_games_y}},
                              {.time_ms = move_time_ms});
    }
    for (const branch_item& item : items_) {
      auto object = item.object.lock();
      // Items are held weakly, so one that has been destroyed is passed over and the rest still
      // move.
      if (!object) continue;
      const platform::Point to = on ? item.expanded : item.collapsed;
      // A tap during the last move starts from wherever that move had got to.
      platform::cancel_transitions_of(object.get());
      platform::transition_to(object, {{"x", to.x}, {"y", to.y}, {"alpha", on ? 1 : 0}},
                              {.time_ms = move_time_ms});
    }
  }
  run(on_expanded_tapped);
}

void top_menu::lumora_store_tap() {
  play(item_sound);
  // The host's store is a free app with adverts, whatever this game's flavour.
  ads_library& ads = ads_library::instance();
  // Adverts and flavour are switched before the scene change is asked for, so the store scene
  // finds them already set.
  ads.enable_ads();
  helper_library::instance().build = "free";
  ads.hide_ads();
  go_with_cutscene_fade(store_scene_name);
  log_event("lumora_store", "return_store_top_menu");
  run(on_lumora_store_tapped);
}

// Makeup and dressup are reset before leaving. Without a home scene from draw_menus the tap still
// resets, logs and runs its hook, but the scene stays.
void top_menu::home_tap() {
  play(item_sound);
  game_config& config = game_config::instance();
  config.makeup_reinit();
  config.dressup_reload();
  if (home_scene_name) go_with_cutscene_fade(*home_scene_name);
  log_event(menu_category, "home_tapped");
  run(on_home_tapped);
}

void top_menu::reload_tap() {
  // Here the hook runs first, unlike in the other taps, so the scene can act before the change
  // away from it is requested.
  run(on_reload_tapped);
  play(item_sound);
  reload_current_scene();
  log_event(menu_category, "reload_tapped");
}

void top_menu::take_photo_tap() {
  play("picture");
  // The photo shows the scene without the menu.
  auto params = std::make_shared<picture_dialog_params>();
  params->external_controls["top_menu"] = top_menu_group;
  picture_taking::instance().show_dialog(params);
  log_event(menu_category, "take_photo_tapped");
  run(on_take_photo_tapped);
}

// The tap itself just asks the gate; the rating page, the log entry and on_rate_tapped wait until
// the gate calls open_rating_page.
void top_menu::rate_tap() {
  play(item_sound);
  parental_gate::before_leaving(call(&top_menu::open_rating_page));
}

void top_menu::open_rating_page() {
  marketing::instance().handle_rate_game();
  log_event("rate", "rate_store_link");
  run(on_rate_tapped);
}

// Passes the gate as rate_tap does, with the dialog, log entry and hook left to open_email_invite.
void top_menu::send_email_tap() {
  play(item_sound);
  parental_gate::before_leaving(call(&top_menu::open_email_invite));
}

void top_menu::open_email_invite() {
  email_invite::instance().show_dialog();
  log_event(menu_category, "send_email_tapped");
  run(on_send_email_tapped);
}

void top_menu::more_games_tap() {
  play(item_sound);
  // Unlike the home scene's, this list brings the station's banner back as it closes.
  helper_library::instance().dont_restore_banner = false;
  more_games::open_dialog();
  log_event(menu_category, "more_games_tapped");
  run(on_more_games_tapped);
}

// Pausing, not stopping, lets the music be resumed when it is switched on again. Switching off is
// logged, switching on is not.
void top_menu::music_tap(bool on) {
  game_config::instance().is_music_enabled = on;
  audio_library& audio = audio_library::instance();
  if (on) {
    audio.resume_audio("music");
  } else {
    audio.pause_audio("music");
    log_event(menu_category, "music_off_tapped");
  }
  run(on_music_tapped);
}

// Goes by way of the cutscene, with the present scene named as the one to follow. The target is
// stored before the change is requested, and the parameters are cleared so that none from an
// earlier change are carried along.
void top_menu::reload_current_scene() {
  const std::string current = scene_manager().current_scene_name();
  next_scene = current;
  helper_library& helper = helper_library::instance();
  helper.next_scene = current;
  helper.next_scene_params = nullptr;
  go_with_cutscene_fade(cutscene::scene_name);
}

// Needs a menu from draw_menus. In the free flavour the menu makes room at once, before a banner
// has loaded, and on_banner_loaded later sets the exact height. The listener belongs to the group
// and replaces the one held in on_admob_event before.
void top_menu::attach_banner_load_shift_down() {
  const auto group = top_menu_group.lock();
  if (group && helper_library::instance().build == "free") group->y = with_banner_position_y;
  ads_library::instance().on_admob_event =
      platform::owned(group, std::function<void(const nlohmann::json&)>(
                                 [this](const nlohmann::json& event) { on_banner_loaded(event); }));
}

void top_menu::on_banner_loaded(const nlohmann::json& event) {
  const auto group = top_menu_group.lock();
  if (!group || group->is_removed()) return;
  const ads_library& ads = ads_library::instance();
  const auto text = [&event](const char* key) {
    return helper_library::get_typed_value<std::string>(event, key, "");
  };
  // The new height is worked out from without_banner_position_y, not from the present y, so a
  // second banner does not push the menu down further. With the banner's bottom at 50, the menu
  // stands 50 plus the padding below its bannerless place.
  if (text("type") == "banner" && text("phase") == "loaded" &&
      helper_library::instance().build == "free" && ads.last_banner_position_vert == "top") {
    // Clear of the banner's panel by a padding more.
    group->y =
        without_banner_position_y + ads.get_top_banner_bottom() + ads_library::banner_padding;
    run(on_top_banner_loaded);
  }
}

// Null when the image cannot be made; draw_navigation_menu then leaves that arrow out.
std::shared_ptr<platform::DisplayObject> top_menu::draw_arrow(std::string_view key, double x,
                                                              void (top_menu::*handler)()) {
  auto arrow = render::instance().new_image("misc", key);
  if (!arrow) return nullptr;
  arrow->set_size(arrow_size, arrow_size);
  arrow->x = x;
  arrow->y = 0;
  arrow->on_tap = [action = call(handler)](const platform::TapEvent&) {
    action();
    return true;
  };
  return arrow;
}

// Takes "next", "previous" or "both"; another word gives an empty group. The group is handed to
// the caller and not remembered here.
std::shared_ptr<platform::Group> top_menu::draw_navigation_menu(std::string_view which) {
  auto group = std::make_shared<platform::Group>();
  const double width = render::instance().content_width;
  const bool both = which == "both";
  if (both || which == "next") {
    if (auto next = draw_arrow("icon_next_scene", width - arrow_margin, &top_menu::next_scene_tap))
      group->insert(next);
  }
  if (both || which == "previous") {
    // Beside a next arrow, previous stands one margin further left; alone it takes the next
    // arrow's place. At a width of 400 and a margin of 50 that is 300 or 350.
    const double x = width - arrow_margin * (both ? 2 : 1);
    if (auto previous = draw_arrow("icon_previous_scene", x, &top_menu::prev_scene_tap))
      group->insert(previous);
  }
  return group;
}

// The arrows leave the change of scene to the hooks: with no hook set, a tap just makes its sound.
void top_menu::next_scene_tap() {
  play("next_previous");
  run(on_next_tap);
}

void top_menu::prev_scene_tap() {
  play("next_previous");
  run(on_previous_tap);
}

}  // namespace game
