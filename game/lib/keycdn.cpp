/*
 * Signs links with a token that ties a path to an expiry time; the query carries the expiry in
 * plain next to the token, and both must come from the same number.
 */
#include "game/lib/keycdn.h"

#include "game/lib/helper_library.h"
#include "platform/data.h"
#include "platform/modules.h"
#include "platform/settings.h"

namespace game {

keycdn& keycdn::instance() {
  return platform::module_instance<keycdn>(module_name);
}

keycdn::keycdn()
    : signed_file_host(platform::settings().get_string("keycdn.origin"), "/lumora_store/",
                       "[KeyCDN]", platform::settings().get_string("keycdn.secret"),
                       default_token_expiration_sec) {}

std::string keycdn::get_secure_token(std::string_view path, long long expires) const {
  // Path, secret and expiry are joined in this order with no separator, and a verifier has to
  // build the same string.
  const platform::Md5Digest digest =
      platform::md5(std::string(path) + secret + std::to_string(expires));
  // The 16 raw digest bytes are encoded, not their hex text: 24 characters, or 22 without the
  // padding.
  std::string token = platform::base64_encode(
      std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
  for (char& c : token) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!token.empty() && token.back() == '=') token.pop_back();
  return token;
}

std::string keycdn::token_query(std::string_view path, long long expires) const {
  return "?token=" + get_secure_token(path, expires) + "&expire=" + std::to_string(expires);
}

}  // namespace game
