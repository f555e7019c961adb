/*
 * Shows the configuration's list of other games, as an overlay dialog or as a scene of its own.
 * Either opener registers a factory with the mode and the callback; the scene then listens for
 * downloads and fills a scroll view with a box for each game. A new configuration rebuilds the
 * list, while a downloaded file renews just the icons that name it. A tapped box passes the link
 * check and the parental gate before the store opens. The mode decides when the callback runs: on
 * the close button for a scene, after hiding for an overlay.
 */
#include "game/shared/scenes/more_games.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "game/lib/ads_library.h"
#include "game/lib/analytics_library.h"
#include "game/lib/dialogs.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/net_reachability.h"
#include "game/lib/parental_gate.h"
#include "game/lib/render.h"
#include "game/lib/tall_phone.h"
#include "game/shared/fonts/font.h"
#include "platform/app.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/native.h"

namespace game {

namespace {

constexpr std::array<const char*, 4> backdrop_documents = {"home", "makeup", "dressup", "show"};
constexpr std::array<std::string_view, 4> game_url_schemes = {"https", "market", "itms-apps",
                                                              "amzn"};

platform::SceneManager& scenes() {
  return platform::App::current().service<platform::SceneManager>();
}

// The next opening builds the list with these; the scene is removed whenever it closes.
void register_list(bool overlay, std::function<void()> on_closed) {
  // The callback is captured by copy, as the factory outlives this call.
  scenes().register_scene(more_games::scene_name, [overlay, on_closed] {
    return std::make_shared<more_games>(overlay, on_closed);
  });
}

std::shared_ptr<platform::Text> embossed_text(const std::string& text, double size,
                                              platform::Color color, double width) {
  auto label = std::make_shared<platform::Text>(text, font::fredo, size);
  label->embossed = true;
  label->align = platform::TextAlign::left;
  label->wrap_width = width;
  label->color = color;
  return label;
}

std::string text_field(const nlohmann::json& game, const char* key) {
  return helper_library::get_typed_value(game, key, std::string());
}

}  // namespace

more_games::more_games(bool overlay, std::function<void()> on_closed)
    : is_overlay(overlay), dialog_closed(std::move(on_closed)) {}

// --- opening ---------------------------------------------------------------------------------

bool more_games::can_show() {
  // The list needs all three: a configuration, a connection for the store links and downloads, and
  // at least one entry.
  return !dynamic_config::instance().config.is_null() &&
         net_reachability::instance().is_reachable() && num_games() > 0;
}

bool more_games::open_dialog(std::function<void()> on_closed) {
  // The banner is remembered, so that closing can bring it back.
  ads_library::instance().hide_ads();
  register_list(true, std::move(on_closed));
  return dialogs::instance().open_dialog(scene_name, {{"is_overlay", true}});
}

// The banner is left alone here, and close accordingly shows it again only for an overlay.
bool more_games::open_scene(std::function<void()> on_closed) {
  register_list(false, std::move(on_closed));
  const dialogs& d = dialogs::instance();
  return scenes().go_to(scene_name, d.open_effect, d.open_time, {{"is_overlay", false}});
}

// Counts the table's entries whatever their keys, while game_entry finds them by number. The two
// agree when the keys run from "game_1" upwards without a gap.
std::size_t more_games::num_games() {
  const nlohmann::json games = dynamic_config::instance().get_value("more_games", nullptr);
  return games.is_object() ? games.size() : 0;
}

// Numbers start at 1. The entry is returned as a copy, since the table it is found in is local to
// this call.
std::optional<nlohmann::json> more_games::game_entry(std::size_t n) {
  const nlohmann::json games = dynamic_config::instance().get_value("more_games", nullptr);
  if (!games.is_object()) return std::nullopt;
  const auto it = games.find("game_" + std::to_string(n));
  if (it == games.end() || !it->is_object()) return std::nullopt;
  return *it;
}

bool more_games::is_openable_game_url(const std::string& url) {
  const auto separator = url.find("://");
  // Something must follow the separator: for "https" and a bare separator, the position is 5 and
  // the size 8, so 5 + 3 >= 8 refuses it.
  if (separator == std::string::npos || separator + 3 >= url.size()) return false;
  std::string scheme = url.substr(0, separator);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Besides a listed scheme, the link must be free of spaces and control characters from end to
  // end. Bytes are compared as unsigned, so those from 0x80 up are not mistaken for control
  // characters.
  return std::find(game_url_schemes.begin(), game_url_schemes.end(), scheme) !=
             game_url_schemes.end() &&
         std::none_of(url.begin(), url.end(),
                      [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

// --- building --------------------------------------------------------------------------------

void more_games::create(const nlohmann::json& params) {
  // The opener's parameter wins; the constructor's value stands when there is none.
  is_overlay = helper_library::get_typed_value(params, "is_overlay", is_overlay);
  if (!is_overlay) draw_scene_backdrop();

  global_events& events = global_events::instance();
  config_listener_ =
      events.register_event("on_config_downloaded", weak_from_this(),
                            [this](const nlohmann::json& event) { on_config_processed(event); });
  resource_listener_ =
      events.register_event("on_resource_downloaded", weak_from_this(),
                            [this](const nlohmann::json& event) { on_resource_downloaded(event); });
  // Asked for after both listeners are in place, so that no answer arrives unheard. Meanwhile the
  // list is built from the configuration at hand, and on_config_processed rebuilds it.
  dynamic_config::instance().request_config_timed();

  dialog_group_ = dialogs::create_panel(*view);
  // Leaving here or at the missing area below keeps scroll_view and list_group null, which
  // load_games and the event handlers test for.
  if (dialog_group_->num_children() == 0) return;
  buttons_.add(dialogs::add_to_panel(*dialog_group_, "dialogs_common", "btn_close"), [this] {
    close();
    return false;
  });
  dialogs::add_to_panel(*dialog_group_, document, "more_games");

  render& r = render::instance();
  // This image is never inserted: it only lends its place and size to the scroll view, and its
  // width to the boxes.
  auto area = r.new_positioned_image(document, "more_games_background", true);
  if (!area) return;
  item_container_width = area->width();
  scroll_view = std::make_shared<platform::ScrollView>(area->width(), area->height());
  scroll_view->x = area->x;
  scroll_view->y = area->y;
  // A clear background lets the panel show through between the boxes.
  scroll_view->background.a = 0;
  dialog_group_->insert(scroll_view);
  load_games();
}

void more_games::draw_scene_backdrop() {
  render& r = render::instance();
  auto backdrop = r.new_random_backdrop(backdrop_documents);
  if (!backdrop) return;
  if (r.is_iphone_x) backdrop->y_scale *= tall_backdrop_stretch;
  view->insert(backdrop);
}

void more_games::load_games() {
  if (!scroll_view) return;
  // The old list must leave the scroll view first, or the new boxes would be drawn over the old
  // ones.
  if (list_group) list_group->remove_self();
  list_group = std::make_shared<platform::Group>();
  const std::size_t count = num_games();
  for (std::size_t n = 1; n <= count; ++n) {
    const std::optional<nlohmann::json> game = game_entry(n);
    // The list ends at the first number without an entry: keys 1, 2 and 4 give a count of 3 but
    // two boxes.
    if (!game) break;
    list_group->insert(create_game_item(*game, n));
  }
  scroll_view->insert(list_group);
}

std::shared_ptr<more_games_item> more_games::create_game_item(const nlohmann::json& game,
                                                              std::size_t position) {
  auto item = std::make_shared<more_games_item>();
  // By its game's key scripts find the box.
  item->name = "game_" + std::to_string(position);
  item->game = game;
  const double width = item_container_width;
  // The box's centre, so that the first box's corner is the list's top left.
  item->x = width / 2;
  // Were boxes 100 high with 10 between them, the first centre would lie at 50 and the second at
  // 110 + 50 = 160.
  item->y = (item_container_height + items_padding_y) * static_cast<double>(position - 1) +
            item_container_height / 2;

  item->background = std::make_shared<platform::Rect>(width, item_container_height, 15);
  item->background->fill = {0.95f, 0.95f, 0.95f, 1};
  item->background->stroke = {0.5f, 0.5f, 0.5f, 1};
  item->background->stroke_width = 1;
  item->background->alpha = 0.35;
  // The backing takes taps only while its box, and so this list, is on the stage.
  item->background->on_tap = [this, box = item.get()](const platform::TapEvent&) {
    // The box is held by a raw pointer because its own child keeps this handler; a shared pointer
    // would be a cycle that never frees the box.
    handle_game_tap(box->game);
    return true;
  };
  item->insert(item->background);

  item->icon = get_game_icon(game);
  // Positions inside a box are measured from its centre, so its left edge is at -width / 2. Half
  // the icon's size is added because the icon is placed by its centre too.
  item->icon->x = -width / 2 + icon_left_margin + icon_size / 2;
  item->insert(item->icon);

  const double text_width = width - icon_size - 30;
  auto title = embossed_text(
      helper_library::get_limited_string(text_field(game, "title"), title_max_characters, "..."),
      18, {0.13f, 0.34f, 0.6f, 1}, text_width);
  title->x = 55;
  title->y = -35;
  item->insert(title);
  auto description =
      embossed_text(helper_library::get_limited_string(text_field(game, "description"),
                                                       description_max_characters, "..."),
                    14, {0.15f, 0.15f, 0.15f, 1}, text_width);
  // Hung from its top edge, the description grows downwards with more lines instead of up into the
  // title.
  description->anchor_y = 0;
  description->x = 60;
  description->y = -20;
  item->insert(description);
  return item;
}

// Gives an icon in any case: the downloaded picture if its name is plain and the file exists and
// loads, otherwise the default one.
std::shared_ptr<more_games_icon> more_games::get_game_icon(const nlohmann::json& game) {
  auto icon = std::make_shared<more_games_icon>();
  // The name is kept even when the default picture is shown, since on_resource_downloaded uses it
  // to find the icons to renew.
  icon->file_name = text_field(game, "file_name");
  // Only a plain name of the support folder is ever looked up; anything else is the default.
  const bool local = dynamic_config::is_local_file_name(icon->file_name);
  if (local && platform::file_exists(platform::Folder::support, icon->file_name)) {
    auto picture = std::make_shared<platform::Image>(platform::Folder::support, icon->file_name,
                                                     icon_size, icon_size);
    if (picture->loaded()) {
      icon->insert(picture);
      return icon;
    }
  }
  icon->is_default = true;
  icon->insert(std::make_shared<platform::Image>(platform::Folder::resource, default_icon,
                                                 icon_size, icon_size));
  // The cached ETag may name a file that is gone: the next download fetches it whole.
  if (local) dynamic_config::instance().reset_etag_value(icon->file_name);
  return icon;
}

// --- events ----------------------------------------------------------------------------------

void more_games::handle_game_tap(const nlohmann::json& game) {
  const std::string url = text_field(game, "url");
  // A game without a link is simply not tappable, and this is not logged as an error.
  if (url.empty()) return;
  if (!is_openable_game_url(url)) {
    platform::log(platform::Severity::warning,
                  "more_games: refusing a game link that is neither https nor a store link");
    analytics_library::instance().log_error("more_games_error", "refused_game_url");
    return;
  }
  // Link and title are copied because the list, and the box that owns the game's data, may be
  // replaced while the gate is up.
  parental_gate::before_leaving([url, title = text_field(game, "title")] {
    platform::open_url(url);
    analytics_library::instance().log_event(
        "more_games", "game_tapped",
        {{"game_name", title}, {"url", url}, {"store", helper_library::instance().store}});
  });
}

void more_games::on_config_processed(const nlohmann::json&) {
  // Games may have been added, dropped or renumbered, so the boxes are all made again. A list
  // already off the stage is left as it is.
  if (list_group && !list_group->is_removed()) load_games();
}

void more_games::on_resource_downloaded(const nlohmann::json& event) {
  if (!list_group) return;
  const std::string file_name = text_field(event, "file_name");
  for (const auto& child : list_group->children()) {
    auto item = std::dynamic_pointer_cast<more_games_item>(child);
    // There is no stop at the first match, as several games may name the same file.
    if (item && item->icon && item->icon->file_name == file_name) swap_icon(item);
  }
}

void more_games::swap_icon(const std::shared_ptr<more_games_item>& item) {
  // Finished swaps are dropped here, so the handles do not pile up while the list stays open.
  std::erase_if(icon_swaps_, [](const auto& handle) { return !handle.active(); });
  // The shrink ends only while the box is on the stage: a box gone meanwhile gets no fresh icon.
  icon_swaps_.push_back(platform::transition_to(
      item->icon, {{"x_scale", 0.01}, {"y_scale", 0.01}, {"alpha", 0}},
      {.time_ms = icon_swap_time,
       .on_complete = platform::owned(weak_from_this(), std::function([this, box = item.get()] {
                                        // get_game_icon leaves a new icon at its default place, so
                                        // the old one's x is carried over.
                                        const double x = box->icon->x;
                                        box->icon->remove_self();
                                        // The file is looked up again; should it still not load,
                                        // the box gets the default picture once more.
                                        box->icon = get_game_icon(box->game);
                                        box->icon->x = x;
                                        // The new icon begins as small and faint as the old one
                                        // ended, so the change itself is not seen.
                                        box->icon->x_scale = box->icon->y_scale = 0.01;
                                        box->icon->alpha = 0;
                                        // Inserted at a fixed place and not at the end, which
                                        // keeps it below the title and the description.
                                        box->insert(1, box->icon);
                                        // The growing half is recorded as well, so that
                                        // cancel_icon_swaps reaches a swap in either half.
                                        icon_swaps_.push_back(platform::transition_to(
                                            box->icon,
                                            {{"x_scale", 1}, {"y_scale", 1}, {"alpha", 1}},
                                            {.time_ms = icon_swap_time}));
                                      }))}));
}

void more_games::cancel_icon_swaps() {
  for (auto& handle : icon_swaps_) platform::cancel_transition(handle);
  icon_swaps_.clear();
}

// --- closing ---------------------------------------------------------------------------------

void more_games::close() {
  cancel_icon_swaps();
  // As a scene the list stays up until the callback moves on, and hide then cleans up. For an
  // overlay the callback is left to hide, so it does not run twice.
  if (!is_overlay) {
    if (dialog_closed) dialog_closed();
    return;
  }
  dialogs::instance().close_dialog();
  if (!helper_library::instance().dont_restore_banner) ads_library::instance().show_banner();
}

void more_games::hide(platform::ScenePhase phase, const nlohmann::json&) {
  // The clean-up waits until the view has gone, so the list stays drawn while the closing effect
  // runs.
  if (phase != platform::ScenePhase::did) return;
  global_events& events = global_events::instance();
  // The ids come from create, and each must go back with its own event's name.
  events.remove_event("on_config_downloaded", config_listener_);
  events.remove_event("on_resource_downloaded", resource_listener_);
  config_listener_ = resource_listener_ = 0;
  cancel_icon_swaps();
  list_group.reset();
  scroll_view.reset();
  if (is_overlay) {
    // The listeners, the swaps and the list have been let go by now, so the callback can open
    // something else without this list still answering to downloads.
    if (dialog_closed) dialog_closed();
  } else {
    // The overlay is dropped by the scene manager; the scene drops itself, so the next opening
    // builds it afresh.
    helper_library::remove_scene_entirely(scene_name);
  }
}

}  // namespace game
