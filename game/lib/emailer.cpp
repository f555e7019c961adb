/*
 * Sends invitations as header-only requests and reports their outcome to analytics. init borrows
 * the game key lookup of error_reporter, send_email packs that key with the build data and the
 * address, and server_response handles the answer later. Call init first, or requests go out
 * without the key header. In the "ftu" build neither init nor send_email does anything.
 */
#include "game/lib/emailer.h"

#include "game/lib/analytics_library.h"
#include "game/lib/error_reporter.h"
#include "game/lib/helper_library.h"
#include "platform/data.h"
#include "platform/modules.h"
#include "platform/settings.h"

namespace game {

emailer& emailer::instance() {
  return platform::module_instance<emailer>(module_name);
}

emailer::emailer() : email_url(platform::settings().get_string("server.origin") + "/api/emailer") {}

// Checks bytes for header use only, not the form of an e-mail address, so an empty text passes.
bool emailer::is_header_safe(std::string_view text) {
  for (const char c : text) {
    // char may be signed: without the cast a UTF-8 byte such as 0xC3 would be negative and be
    // rejected as a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || byte == ' ') return false;
  }
  return true;
}

void emailer::init(const nlohmann::json& ad_config) {
  const helper_library& helper = helper_library::instance();
  if (helper.build == "ftu") return;
  // Only a missing store entry gives nothing and is logged. An entry without a usable key gives an
  // empty string, which is later sent as an empty header.
  game_key = error_reporter::find_game_key(ad_config);
  if (!game_key)
    analytics_library::instance().log_error("emailer_error", "missing_configuration",
                                            {{"store", helper.store}});
}

bool emailer::send_email(const std::string& address) {
  const helper_library& helper = helper_library::instance();
  if (helper.build == "ftu" || !is_header_safe(address)) return false;
  platform::Headers headers;
  if (game_key) headers.emplace_back("req_game_key", *game_key);
  headers.insert(headers.end(), {{"req_game_version", helper.version},
                                 {"req_build", helper.build},
                                 {"req_store", helper.store},
                                 {"req_email_address", address},
                                 {"req_device_id", helper.device_id},
                                 {"Cache-Control", "no-cache, no-store, must-revalidate"},
                                 {"Pragma", "no-cache"},
                                 {"Expires", "Sat, 12 Oct 2005 05:00:00 GMT"}});
  // The answer arrives after this method has returned, so true means the request was handed over,
  // not that the relay accepted it.
  platform::http_request(weak_from_this(),
                         {.method = "GET", .url = email_url, .headers = std::move(headers)},
                         &emailer::server_response);
  // The game key is a secret of the build: analytics hears only that an invitation left.
  analytics_library::instance().log_event("emailer", "send_email",
                                          {{"game_version", helper.version}});
  return true;
}

void emailer::server_response(const platform::HttpResponse& event) {
  analytics_library& analytics = analytics_library::instance();
  // Only an answer of the 2xx kind means the relay took the invitation.
  if (event.is_error || event.status < 200 || event.status > 299) {
    analytics.log_error("emailer", "network_error",
                        {{"http_code", event.status}, {"response", event.response}});
    return;
  }
  if (event.response.empty()) {
    analytics.log_error("emailer_error", "response_was_nil");
    return;
  }
  // A body that does not decode as JSON produces no event at all, neither success nor error.
  if (std::optional<nlohmann::json> decoded = platform::json_decode(event.response))
    analytics.log_event("emailer", "email_sent", {{"response", *decoded}});
}

}  // namespace game
