#pragma once

#include "game/lib/file_host.h"

namespace game {

// Links to Beluga CDN, signed with an MD5 token over the path, the expiry and the shared secret.
class beluga_cdn final : public signed_file_host {
 public:
  static constexpr const char* module_name = "lib.beluga_cdn";
  static beluga_cdn& instance();

  // Origin and secret from the "beluga_cdn" settings.
  beluga_cdn();

  // 32 lower-case hex digits.
  std::string get_secure_token(std::string_view path, long long expires) const override;

  static constexpr long long default_token_expiration_sec = 86500;

 protected:
  // "?expires=E&token=T".
  std::string token_query(std::string_view path, long long expires) const override;
};

}  // namespace game
