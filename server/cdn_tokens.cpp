/*
 * Recomputes the signature a CDN link should carry and compares it with the one that arrived. Each
 * public check builds its own signed text and token form, then hands both to judge(), which
 * settles the order of the verdicts. Nothing is kept between calls, and the current time is passed
 * in.
 */
#include "server/cdn_tokens.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "server/text.h"

namespace salon_server {
namespace {

std::string md5(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest.data()), size);
}

// EVP_EncodeBlock writes whole groups of four characters and a closing NUL, hence the extra byte.
// For a 16-byte MD5 that is room for 25 and 24 characters written; dropping the two '=' leaves the
// 22 that check_keycdn_token() expects.
std::string base64_url_unpadded(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int size = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                   reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(size));
  while (!out.empty() && out.back() == '=') out.pop_back();
  std::replace(out.begin(), out.end(), '+', '-');
  std::replace(out.begin(), out.end(), '/', '_');
  return out;
}

// CRYPTO_memcmp takes a time that does not depend on where the bytes differ. It needs equal
// lengths, so those are compared first.
bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A signature is checked before the expiry, so only a genuine but stale link hears "expired".
TokenVerdict judge(std::string_view expires, std::string_view token, size_t token_size,
                   const std::string& expected, std::int64_t now) {
  const auto expiry = parse_decimal(expires);
  // The cap keeps the cast to a signed number below from turning negative.
  if (!expiry || *expiry > static_cast<std::uint64_t>(INT64_MAX)) return TokenVerdict::malformed;
  if (token.size() != token_size || !same(token, expected)) return TokenVerdict::wrong;
  // A link is still valid in the very second it expires.
  return static_cast<std::int64_t>(*expiry) < now ? TokenVerdict::expired : TokenVerdict::valid;
}

}  // namespace

TokenVerdict check_beluga_token(std::string_view path, std::string_view expires,
                                std::string_view token, std::string_view secret, std::int64_t now) {
  const std::string signed_text =
      std::string(path) + "?expires=" + std::string(expires) + "&pass=" + std::string(secret);
  return judge(expires, token, 32, hex(md5(signed_text)), now);
}

TokenVerdict check_keycdn_token(std::string_view path, std::string_view expire,
                                std::string_view token, std::string_view secret, std::int64_t now) {
  const std::string signed_text = std::string(path) + std::string(secret) + std::string(expire);
  return judge(expire, token, 22, base64_url_unpadded(md5(signed_text)), now);
}

}  // namespace salon_server
