#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net.h"

namespace game {

// The client of the maker's e-mail relay: the address of a friend goes to the relay, which
// composes and sends the invitation. One GET without a body, every field a request header;
// the answer only reaches analytics.
class emailer : public std::enable_shared_from_this<emailer> {
 public:
  static constexpr const char* module_name = "lib.emailer";
  static emailer& instance();

  // The relay of the "server.origin" setting.
  emailer();

  // Container development mode points this elsewhere.
  std::string email_url;
  // Nothing when the store has no entry: requests then go without it.
  std::optional<std::string> game_key;

  // Takes the current store's game key; nothing in the "ftu" flavour.
  void init(const nlohmann::json& ad_config);
  // False when nothing was sent: the "ftu" flavour, or an address that cannot travel in a header.
  bool send_email(const std::string& address);
  static void server_response(const platform::HttpResponse& event);

  // No control characters (a CR or LF would end the header early) and no blanks.
  static bool is_header_safe(std::string_view text);
};

}  // namespace game
