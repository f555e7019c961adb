/*
 * Draws the store screen and keeps it in step with the installer and the remote configuration. The
 * scene's phases decide when the whole view is rebuilt: before it appears, or, after a game, once
 * that game has been cleaned up. The card and the list of other games then refresh themselves
 * through global events registered against their own display groups. A tap on the card's button
 * either starts the installed game or hands the key to the installer, whose change events lead
 * back to the card.
 */
#include "host/scenes_store/menu.h"

#include "game/lib/analytics_library.h"
#include "game/lib/asset_manager.h"
#include "game/lib/audio_library.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/global_events.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/lib/salon_common.h"
#include "game/lib/tall_phone.h"
#include "game/shared/fonts/font.h"
#include "game/shared/scenes/more_games.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/log.h"

namespace host {

namespace {

using phase = game_installer::phase;

constexpr const char* tap_sound = "store_tap";
constexpr const char* installed_sound = "installed";

std::shared_ptr<platform::Text> card_text(const std::string& text, double size) {
  auto label = std::make_shared<platform::Text>(text, game::font::fredo, size);
  label->color = game::font::ink;
  return label;
}

// A game counts as offered only when the catalogue's entry for it reads as a version; an entry
// that does not parse is treated like a missing one.
bool is_offered(const std::string& game_key) {
  return game::asset_manager::as_version(
             game::asset_manager::instance().get_current_content_version(game_key))
      .has_value();
}

}  // namespace

void menu::register_scene() {
  platform::App::current().service<platform::SceneManager>().register_scene(
      scene_name, [] { return std::make_shared<menu>(); });
}

std::string menu::status_text(const game_installer::status& status, bool offered) {
  // The cast cuts the fraction off, so 99.7 shows as "99%" and the text does not reach 100% early.
  const std::string percent = std::to_string(static_cast<int>(status.percent)) + "%";
  switch (status.state) {
    case phase::downloading:
      return "Downloading... " + percent;
    case phase::extracting:
      return "Unpacking...";
    case phase::updating:
      return "Fetching updates... " + percent;
    case phase::installed:
      return "Ready to play";
    case phase::failed:
      return "The download failed";
    // Leaves the switch because this state alone needs `offered` to pick its text.
    case phase::not_installed:
      break;
  }
  return offered ? "Free to download" : "Not in the store right now";
}

void menu::show(platform::ScenePhase phase, const nlohmann::json&) {
  const bool back_from_game =
      game::helper_library::instance().current_container_game_key.has_value();
  if (phase == platform::ScenePhase::will) {
    // The store is coming back on screen, so an earlier launch is over and taps count again.
    launching_ = false;
    if (!back_from_game) draw();
    return;
  }
  // Back from a game, the store fades in as the player left it, and the game is torn down once
  // its scene is off the screen: then its scenes go with everything they started while the
  // modules they call into are still there, and nothing of it runs on (the tap that led here
  // ran in a module the clean-up unloads). The store is drawn afresh before the first touch.
  if (!back_from_game) return;
  // The order matters: draw loads the layout document again, which the clean-up would otherwise
  // forget after it was loaded.
  game::salon_common::instance().cleanup_game();
  draw();
}

void menu::draw() {
  // The members share ownership of the old card and list, so emptying the view is not enough to
  // let them go; they are reset as well.
  game::render::clear_display_group(*view);
  card_.reset();
  more_games_.reset();
  // The clean-up after a game forgets every document the host did not share with it.
  game::helper_library::instance().preload_json(document);
  game::render& layout = game::render::instance();
  if (auto background = layout.new_positioned_image(document, "background")) {
    game::tall_phone::instance().iphone_x_fix_scale_only(*background);
    view->insert(background);
  }
  if (auto heading = layout.new_positioned_image(document, "heading")) view->insert(heading);
  draw_card();
  draw_more_games();
}

void menu::draw_card() {
  game::render& layout = game::render::instance();
  // Built in a local and moved into card_ only when complete, so card_ does not hold a half-made
  // card.
  card next;
  next.game_key = hosted_game;
  next.group = std::make_shared<platform::Group>();
  platform::Group& group = *next.group;
  const std::string key = hosted_game;
  // Inserted back to front: "card", then "icon_ravella" and "title_ravella" on top of it. A member
  // the layout lacks is skipped.
  for (const std::string& member : {std::string("card"), "icon_" + key, "title_" + key})
    if (auto image = layout.new_positioned_image(document, member)) group.insert(image);
  // Starts empty; update_card fills it in once the card is in place.
  next.status = layout.new_positioned_object_other_key(card_text("", 17), document, "status_text");
  next.status->name = "status_text";
  group.insert(next.status);
  next.bar = game::progress_bar::get_instance();
  if (const auto info = layout.get_image_info(document, "progress_bar")) {
    const double width = info->value("img_width_px", 200.0);
    const double height = info->value("img_height_px", 20.0);
    next.bar->create_bar("install_" + key, 0, 0, width, height, height / 2, game::font::fredo, 12);
    layout.new_positioned_object_other_key(next.bar, document, "progress_bar");
    next.bar->set_outline("A86ED6", 2, "FFF6EC");
    next.bar->set_bar_color("4FD1C5");
    next.bar->set_font_color("3D2B4F");
  }
  next.bar->name = "progress_bar";
  group.insert(next.bar);
  view->insert(next.group);
  // Has to come before update_card, which returns at once without a card_. The registration below
  // reads card_->group because next.group has been moved away.
  card_ = std::move(next);
  update_card();
  game::global_events::instance().register_event(game_installer::changed_event, card_->group,
                                                 [this](const nlohmann::json& event) {
                                                   // The event carries the key of the game that
                                                   // changed; an event for another game, or without a
                                                   // key, leaves the card alone.
                                                   if (event.value("game_key", "") == hosted_game)
                                                     update_card();
                                                 });
}

// Text and bar are refreshed on every call, the button only when the state or the button itself
// changes, so progress events do not keep replacing it.
void menu::update_card() {
  if (!card_) return;
  card& shown = *card_;
  const game_installer::status status = game_installer::instance().status_of(shown.game_key);
  const bool offered = is_offered(shown.game_key);
  shown.status->set_text(status_text(status, offered));
  const bool busy = status.state == phase::downloading || status.state == phase::extracting ||
                    status.state == phase::updating;
  shown.bar->visible = busy;
  if (busy) shown.bar->refresh_instant(status.percent);
  // A busy game, or one neither installed nor offered, gets the empty key and so no button. A
  // failed download can be retried whether or not the game is still offered.
  const char* button = status.state == phase::installed                  ? "btn_play"
                       : status.state == phase::failed                   ? "btn_retry"
                       : status.state == phase::not_installed && offered ? "btn_get"
                                                                         : "";
  // Going from 10 to 11 percent stops here. A game that becomes offered while not installed
  // passes, since its key changes from "" to "btn_get" though the state is the same.
  if (shown.drawn == status.state && shown.button_key == button) return;
  // On a freshly drawn card `drawn` is empty, so a game that was already installed makes no sound;
  // only a change seen by this card does.
  if (shown.drawn && shown.drawn != phase::installed && status.state == phase::installed)
    game::audio_library::instance().play_audio(installed_sound);
  shown.drawn = status.state;
  shown.button_key = button;
  if (shown.button) shown.button->remove_self();
  shown.button.reset();
  if (shown.button_key.empty()) return;
  auto image = game::render::instance().new_positioned_image(document, button);
  if (!image) return;
  image->on_tap = [this, game_key = shown.game_key](const platform::TapEvent&) {
    on_button(game_key);
    return true;
  };
  shown.group->insert(image);
  shown.button = image;
}

// Serves the play, get and retry buttons alike: it asks the installer's state at the time of the
// tap instead of trusting the picture that was tapped.
void menu::on_button(const std::string& game_key) {
  if (launching_) return;
  game::audio_library::instance().play_audio(tap_sound);
  if (game_installer::is_installed(game_key)) {
    launch(game_key);
    return;
  }
  game::analytics_library::instance().log_event("store", "download_tapped");
  game_installer::instance().install(game_key);
}

void menu::launch(const std::string& game_key) {
  game::analytics_library::instance().log_event("store", "play_tapped");
  // The launch takes its time (the music fades, then the game starts): one is enough.
  launching_ = game::salon_common::instance().install_updates_and_launch_game(game_key);
  // A launch that did not start leaves launching_ false, so the player can tap again; otherwise it
  // stays true until the store is next about to show.
  if (!launching_)
    platform::log(platform::Severity::warning, "The game did not start: " + game_key);
}

// Runs again from its own listeners. Each run makes a new group and registers on that one, because
// the earlier registrations belong to the group just replaced.
void menu::draw_more_games() {
  if (more_games_) more_games_->remove_self();
  more_games_ = std::make_shared<platform::Group>();
  view->insert(more_games_);
  // Registered before the count is checked, so an empty list still hears of a configuration that
  // arrives later.
  game::global_events& events = game::global_events::instance();
  for (const char* name : {"on_config_downloaded", "on_resource_downloaded"})
    events.register_event(name, more_games_, [this](const nlohmann::json&) { draw_more_games(); });
  const std::size_t count = std::min(game::more_games::num_games(), max_more_games);
  if (count == 0) return;
  game::render& layout = game::render::instance();
  for (const char* member : {"more_heading", "more_list"})
    if (auto image = layout.new_positioned_image(document, member)) more_games_->insert(image);
  for (std::size_t n = 1; n <= count; ++n) {
    const auto entry = game::more_games::game_entry(n);
    // A missing entry keeps its slot: without entry 2, row 3 still stands 2 * 52 = 104 below the
    // first.
    if (!entry) continue;
    auto row = layout.new_positioned_image(document, "more_row");
    if (!row) return;
    row->y += static_cast<double>(n - 1) * more_row_step;
    // The shared list has the links and their checks; a row opens it.
    row->on_tap = [](const platform::TapEvent&) {
      game::audio_library::instance().play_audio(tap_sound);
      game::more_games::open_dialog();
      return true;
    };
    more_games_->insert(row);
    const auto text = [&entry](const char* field) {
      return game::helper_library::get_typed_value<std::string>(*entry, field, "");
    };
    const std::string file_name = text("file_name");
    // The name comes from the configuration, so it must pass as a local file name and the file
    // must already be there. Until then the default icon shows; on_resource_downloaded redraws the
    // list with the real one.
    const bool has_icon = game::dynamic_config::is_local_file_name(file_name) &&
                          platform::file_exists(platform::Folder::support, file_name);
    auto icon = std::make_shared<platform::Image>(
        has_icon ? platform::Folder::support : platform::Folder::resource,
        has_icon ? file_name : game::more_games::default_icon, more_icon_size, more_icon_size);
    // Measured from the row's left edge, the icon's centre is at 12 + 20 = 32 and the title starts
    // at 32 + 20 + 12 = 64.
    icon->x = row->x - row->width() / 2 + 12 + more_icon_size / 2;
    icon->y = row->y;
    more_games_->insert(icon);
    auto title = card_text(game::helper_library::get_limited_string(
                               text("title"), game::more_games::title_max_characters, "..."),
                           16);
    title->anchor_x = 0;
    title->x = icon->x + more_icon_size / 2 + 12;
    title->y = row->y;
    more_games_->insert(title);
  }
}

void menu::destroy() {
  game::render::clear_display_group(*view);
}

}  // namespace host
