/*
 * Decodes, checks, compares and rewrites strings byte by byte; malformed input to the decoding and
 * parsing functions comes back as an empty optional. No function keeps state between calls.
 */
#include "server/text.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace salon_server {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::array<unsigned char, 32> sha256(std::string_view text) {
  std::array<unsigned char, 32> digest{};
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr);
  return digest;
}

}  // namespace

// Decodes in a single pass and does not look at its own output again, so "%2541" becomes "%41",
// not "A".
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist: "%4" ends here, while in "%41" the last digit is at i + 2 = 2, below
    // the size 3.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

bool has_control_char(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

bool is_decimal(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint64_t> parse_decimal(std::string_view text) {
  if (!is_decimal(text)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text is all digits by now, so this catches overflow: 18446744073709551615 passes, one more
  // does not.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string loggable(std::string_view text, size_t max_size) {
  std::string out(text.substr(0, max_size));
  // Replaces byte for byte, so the length stays; the cut at max_size may split a UTF-8 character.
  for (char& c : out) {
    if (has_control_char(std::string_view(&c, 1))) c = '?';
  }
  return out;
}

std::string to_lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for most negative values, hence the unsigned char.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  const auto digest_a = sha256(a);
  const auto digest_b = sha256(b);
  return CRYPTO_memcmp(digest_a.data(), digest_b.data(), digest_a.size()) == 0;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // A signed char could give a negative index: 0xe9 must split into 14 and 9, giving "e9".
    const auto byte = static_cast<unsigned char>(c);
    out += digits[byte >> 4];
    out += digits[byte & 0x0f];
  }
  return out;
}

}  // namespace salon_server
