/*
 * Signs download paths for the CDN with an expiry and an MD5 token, using the origin and secret
 * from the settings.
 */
#include "game/lib/beluga_cdn.h"

#include "game/lib/helper_library.h"
#include "platform/data.h"
#include "platform/modules.h"
#include "platform/settings.h"

namespace game {

beluga_cdn& beluga_cdn::instance() {
  return platform::module_instance<beluga_cdn>(module_name);
}

beluga_cdn::beluga_cdn()
    : signed_file_host(platform::settings().get_string("beluga_cdn.origin"), "/games/lumora_store/",
                       "[Beluga CDN]", platform::settings().get_string("beluga_cdn.secret"),
                       default_token_expiration_sec) {}

std::string beluga_cdn::get_secure_token(std::string_view path, long long expires) const {
  // For path "/a" and expiry 100 the hashed text is "/a?expires=100&pass=" and the secret. The
  // token depends on the exact order and spelling.
  return platform::md5_hex(std::string(path) + "?expires=" + std::to_string(expires) +
                           "&pass=" + secret);
}

std::string beluga_cdn::token_query(std::string_view path, long long expires) const {
  // The expiry sent and the one hashed must be the same value, or the token would not match its
  // link.
  return "?expires=" + std::to_string(expires) + "&token=" + get_secure_token(path, expires);
}

}  // namespace game
