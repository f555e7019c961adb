/*
 * Listens to the application log and posts each error-level entry to the collector. The
 * constructor registers the listener, which feeds send_error; send_error_event joins the same path
 * with a name and parameters. Until init has found a store entry, reports are dropped rather than
 * kept for later.
 */
#include "game/lib/error_reporter.h"

#include "game/lib/helper_library.h"
#include "game/lib/net_reachability.h"
#include "platform/app.h"
#include "platform/modules.h"
#include "platform/settings.h"

namespace game {

namespace {

std::string encoded(const std::string& text) {
  return text.empty() ? text : helper_library::url_encode(text);
}

}  // namespace

error_reporter& error_reporter::instance() {
  return platform::module_instance<error_reporter>(module_name);
}

error_reporter::error_reporter()
    : submit_error_url(platform::settings().get_string("server.origin") + "/api/submit_error") {
  // The listener captures a bare this, so the destructor has to remove it. The source position
  // stands in for a stack trace, for example "shop.cpp:42".
  log_listener_ = platform::App::current().log().add_listener(
      platform::Severity::error, [this](const platform::LogEntry& entry) {
        send_error(std::string(entry.message),
                   std::string(entry.where.file_name()) + ":" + std::to_string(entry.where.line()));
      });
}

error_reporter::~error_reporter() {
  // The application may already be gone at shutdown, and then there is no log to unregister from.
  if (platform::App* app = platform::App::current_or_null())
    app->log().remove_listener(log_listener_);
}

// Three outcomes: no object for the store gives nothing, an entry without a text key gives an
// empty string, and " abc " gives "abc".
std::optional<std::string> error_reporter::find_game_key(const nlohmann::json& ad_config) {
  if (!ad_config.is_object()) return std::nullopt;
  const auto entry = ad_config.find(helper_library::instance().store);
  if (entry == ad_config.end() || !entry->is_object()) return std::nullopt;
  const auto key = entry->find("game_key");
  return key != entry->end() && key->is_string()
             ? helper_library::trim_string(key->get<std::string>())
             : std::string();
}

void error_reporter::init(const nlohmann::json& ad_config) {
  if (helper_library::instance().build == "ftu") return;
  const std::optional<std::string> key = find_game_key(ad_config);
  // Returning here leaves an earlier key and the initialized flag as they were.
  if (!key) return;
  game_key = *key;
  initialized = true;
}

void error_reporter::send_error_event(const std::string& error_name,
                                      const nlohmann::json& parameters) {
  send_error(error_name, "", parameters);
}

void error_reporter::send_error(const std::string& message, const std::string& stack_trace,
                                const nlohmann::json& parameters) {
  if (!initialized || !net_reachability::instance().is_reachable()) return;
  // Parameters are flattened into one text because they have to fit in a single header value.
  const std::string extra_data =
      parameters.is_null() ? "" : helper_library::get_concatenated_table(parameters);
  platform::http_request(
      weak_from_this(),
      {.method = "POST",
       .url = submit_error_url,
       .headers = {{"req_game_key", game_key},
                   {"req_game_version", encoded(helper_library::instance().version)},
                   {"req_error_message", encoded(message)},
                   {"req_stack_trace", encoded(stack_trace)},
                   {"req_extra_data", encoded(extra_data)}}},
      &error_reporter::server_response);
}

}  // namespace game
