#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace salon_server {

// malformed: the expiry is missing or not a number; wrong: the token is missing or does not match.
enum class TokenVerdict { valid, malformed, wrong, expired };

// The checks a CDN edge makes on a signed link. `path` is the link's path as it was signed
// (before any decoding), the other arguments the query values as they arrived.

// MD5 hex of path + "?expires=" + expires + "&pass=" + secret.
TokenVerdict check_beluga_token(std::string_view path, std::string_view expires,
                                std::string_view token, std::string_view secret, std::int64_t now);

// MD5 of path + secret + expire, Base64 with the URL-safe alphabet ('-', '_') and no padding.
TokenVerdict check_keycdn_token(std::string_view path, std::string_view expire,
                                std::string_view token, std::string_view secret, std::int64_t now);

}  // namespace salon_server
