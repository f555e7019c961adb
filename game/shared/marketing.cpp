/*
 * Asks the player to rate the game and sets the store ids used for that. A request passes the
 * remote switch and then the counters in local_settings; after that Apple gets the in-game review
 * popup, while other platforms get an alert whose "Rate" button leads through the parental gate to
 * the rating page. Separately, the remote rating values are merged into the store configuration
 * handed in by the caller, and the same switch can clear the stored rating data.
 */
#include "game/shared/marketing.h"

#include <array>
#include <string>

#include "game/lib/analytics_library.h"
#include "game/lib/dynamic_config.h"
#include "game/lib/helper_library.h"
#include "game/lib/local_settings.h"
#include "game/lib/misc.h"
#include "game/lib/parental_gate.h"
#include "platform/alert.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/native.h"

namespace game {

namespace {

// A value of the wrong type reads as absent, as every remote value does.
std::string enable_popup() {
  const nlohmann::json value = dynamic_config::instance().get_rating_value(
      "enable_popup", dynamic_config::default_enable_popup);
  return value.is_string() ? value.get<std::string>() : dynamic_config::default_enable_popup;
}

}  // namespace

marketing& marketing::instance() {
  return platform::module_instance<marketing>(module_name);
}

// Accepts only ASCII letters, digits, dots and underscores, so "com.game_1" passes while
// "com.game-1" and the empty string fail.
bool marketing::is_store_id(std::string_view id) {
  if (id.empty()) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_';
    if (!allowed) return false;
  }
  return true;
}

// Returns true once a dialog has been requested, whatever the player then answers, and false when
// a condition held it back.
bool marketing::show_rate_popup_dialog() {
  const helper_library& helper = helper_library::instance();
  // The platform's own review dialog cannot wait behind a grown-up's gate, so a children's build
  // never offers it unasked; the rating page, behind the gate, stays.
  if (helper.kids_category && helper.is_apple) return false;
  if (enable_popup() != "on") return false;
  local_settings& counters = local_settings::instance();
  if (!counters.can_show_rate_dialog()) return false;
  // Counted before the dialog opens, so a showing answered with "Not now" uses up a count as well.
  counters.increment_rate_shown_count();
  if (helper.is_apple) {
    misc::instance().show_ingame_review_popup();
    analytics_library::instance().log_event("rate", "ios_built_in_dialog");
  } else {
    show_rate_popup_non_ios();
  }
  return true;
}

void marketing::show_rate_popup_non_ios() {
  platform::show_alert("Rate", local_settings::instance().get_rate_text(), {"Not now", "Rate"},
                       [](int button) {
                         // Buttons are numbered from 1 in label order, so 2 is "Rate". The
                         // don't-show mark is set only inside the gate's callback, so "Not now"
                         // leaves it unset here, while the focus is cleared after either answer.
                         if (button == 2)
                           parental_gate::before_leaving([] {
                             analytics_library::instance().log_event("rate", "shown_rate_dialog");
                             marketing::instance().handle_rate_game();
                             local_settings::instance().set_rate_dont_show();
                           });
                         platform::App::current().service<platform::Input>().clear_focus();
                       });
}

void marketing::handle_rate_game() {
  const nlohmann::json* entry = helper_library::instance().get_appstore_config();
  if (!entry) return;
  const std::string app_id =
      helper_library::get_typed_value<std::string>(*entry, "rate_appid", std::string());
  platform::console("Showing rate popup for id: " + app_id);
  static const std::array<std::string, 2> android_stores = {"google", "amazon"};
  platform::App::current().service<platform::NativeServices>().open_rating_page(app_id,
                                                                                android_stores);
}

void marketing::update_appstore_config_from_dynamic(nlohmann::json& appstore_config) {
  platform::console("Updating app config from dynamic config");
  const helper_library& helper = helper_library::instance();
  // Leaving here also skips the reset at the end, so an "ftu" build keeps its rating data even
  // when the switch is "off".
  if (helper.build == "ftu" || !appstore_config.is_object()) return;

  // The built-in id of the entry named by the store alone, unless the document names a valid one.
  std::optional<std::string> app_id;
  if (const auto own = appstore_config.find(helper.store);
      own != appstore_config.end() && own->is_object()) {
    const std::string built_in =
        helper_library::get_typed_value<std::string>(*own, "rate_appid", std::string());
    if (!built_in.empty()) app_id = built_in;
  }
  // The null default tells an absent id, passed over silently, from a present but unusable one
  // such as 5 or "a b", which is logged and leaves the built-in id in force.
  const nlohmann::json remote = dynamic_config::instance().get_rating_value("rate_appid", nullptr);
  if (remote.is_string() && is_store_id(remote.get<std::string>()))
    app_id = remote.get<std::string>();
  else if (!remote.is_null())
    platform::console("Ignoring a remote rate_appid that is not a store id");

  // Without an id the entries keep theirs rather than losing it.
  if (app_id) {
    std::vector<std::string> targets;
    if (helper.store == "google")
      targets = helper.is_container() ? std::vector<std::string>{"google"}
                                      : std::vector<std::string>{"google_free", "google_paid"};
    else if (helper.store == "apple")
      targets = {"apple"};
    // Only entries already present are changed. For store "google" outside a container, a built-in
    // "a.b" and a remote "c.d" put "c.d" into google_free and google_paid, while the google entry
    // keeps "a.b". Stores other than google and apple have no targets, so nothing is written.
    for (const std::string& key : targets)
      if (auto entry = appstore_config.find(key);
          entry != appstore_config.end() && entry->is_object())
        (*entry)["rate_appid"] = *app_id;
  }
  // The switch has three outcomes: "on" allows the dialog, "off" blocks it and clears the data,
  // and any other string only blocks it.
  if (enable_popup() == "off") local_settings::instance().reset_rating_data();
}

}  // namespace game
