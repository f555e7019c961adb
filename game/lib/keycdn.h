#pragma once

#include "game/lib/file_host.h"

namespace game {

// Links for KeyCDN's secure-token scheme: an MD5 over the path, the shared secret and the expiry.
class keycdn final : public signed_file_host {
 public:
  static constexpr const char* module_name = "lib.keycdn";
  static keycdn& instance();

  // Origin and secret from the "keycdn" settings.
  keycdn();

  // Base64 with the URL-safe alphabet ('-' for '+', '_' for '/') and no padding, so it needs no
  // escaping in the query.
  std::string get_secure_token(std::string_view path, long long expires) const override;

  static constexpr long long default_token_expiration_sec = 21600;

 protected:
  // "?token=T&expire=E".
  std::string token_query(std::string_view path, long long expires) const override;
};

}  // namespace game
