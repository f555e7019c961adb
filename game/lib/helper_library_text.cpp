/*
 * Trims, cuts, splits and encodes text, and reads JSON values as tables that may be objects or
 * arrays. An object's entries come in key order, and where an array's positions become keys they
 * count from "1". Decoders answer malformed input with an empty optional, while the table helpers
 * treat a value of the wrong kind as an empty table or use the fallback.
 */
#include <cctype>
#include <regex>

#include "game/lib/helper_library.h"
#include "platform/data.h"
#include "platform/log.h"

namespace game {

namespace {

// std::isspace is undefined for negative values, which a signed char holds for bytes from 0x80 up,
// hence the cast.
bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A JSON value as the game writes it into text: strings bare, everything else as JSON.
std::string as_text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : platform::json_encode(value);
}

}  // namespace

std::string helper_library::trim_string(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

// The limit counts characters, not bytes, and the tail comes on top of it. With a maximum of 3 and
// the tail "...", "héllo" is cut before byte 4 and gives "hél...". A text of exactly 3 characters
// comes back whole, without the tail.
std::string helper_library::get_limited_string(std::string_view text, std::size_t max,
                                               std::string_view tail) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == max) return std::string(text.substr(0, i)) + std::string(tail);
    ++characters;
  }
  return std::string(text);
}

// The separator is a regular expression, so a literal dot or bar must be escaped. The pieces are
// appended to `into`: "a,,b" split by "," adds "a", "" and "b". An invalid pattern returns `into`
// as it came.
std::vector<std::string> helper_library::split(std::string_view text, std::string_view separator,
                                               std::vector<std::string> into) {
  std::regex pattern;
  try {
    pattern = std::regex(separator.begin(), separator.end());
  } catch (const std::regex_error&) {
    platform::console("split: invalid separator pattern: " + std::string(separator));
    return into;
  }
  // The regex iterators point into this copy, so it has to outlive the loop.
  const std::string subject(text);
  std::size_t piece_start = 0;
  for (auto it = std::sregex_iterator(subject.begin(), subject.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    // A pattern such as "x*" also matches the empty text between characters; such a match does not
    // split.
    if (it->length() == 0) continue;
    const auto match_start = static_cast<std::size_t>(it->position());
    into.push_back(subject.substr(piece_start, match_start - piece_start));
    piece_start = match_start + static_cast<std::size_t>(it->length());
  }
  // The rest is added even when it is empty, so "a," gives "a" and "", and an empty text gives one
  // empty piece.
  into.push_back(subject.substr(piece_start));
  return into;
}

std::string helper_library::to_hex(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(text.size() * 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    hex += digits[byte >> 4];
    hex += digits[byte & 0xF];
  }
  return hex;
}

// Takes digits of either case, high half first: "4a" is 4 * 16 + 10 = 74, the letter J. An odd
// length or one foreign character rejects the whole text.
std::optional<std::string> helper_library::from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = value(text[i]), low = value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// Escapes byte by byte, so a character of several UTF-8 bytes becomes several escapes. A line feed
// is written as the pair CR LF.
std::string helper_library::url_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      encoded += "%0D%0A";
    } else if (std::isalnum(byte) || c == ' ') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += digits[byte >> 4];
      encoded += digits[byte & 0xF];
    }
  }
  return encoded;
}

// The type test matters because size() on a JSON string or number is 1, not 0.
std::size_t helper_library::get_dictionary_length(const nlohmann::json& table) {
  return table.is_object() || table.is_array() ? table.size() : 0;
}

// The object {"b": 2, "a": "x"} gives "a=x,b=2", whatever order its fields were added in, and the
// array ["x", true] gives "1=x,2=true". Commas and equals signs inside values are not escaped.
std::string helper_library::get_concatenated_table(const nlohmann::json& table) {
  std::string text;
  auto add = [&text](const std::string& key, const nlohmann::json& value) {
    if (!text.empty()) text += ',';
    text += key + "=" + as_text(value);
  };
  if (table.is_object())
    for (const auto& [key, value] : table.items()) add(key, value);
  if (table.is_array())
    for (std::size_t i = 0; i < table.size(); ++i) add(std::to_string(i + 1), table[i]);
  return text;
}

// On a shared key the value of `b` wins. The merge is shallow: a nested object from `b` replaces
// the one from `a` as a whole. The result is an object even when neither argument is.
nlohmann::json helper_library::merge_tables(const nlohmann::json& a, const nlohmann::json& b) {
  nlohmann::json merged = nlohmann::json::object();
  for (const nlohmann::json* table : {&a, &b})
    if (table->is_object())
      for (const auto& [key, value] : table->items()) merged[key] = value;
  return merged;
}

// A key that holds null counts as missing and gives the fallback.
nlohmann::json helper_library::get_value_with_fallback(const nlohmann::json& table,
                                                       const std::string& key,
                                                       nlohmann::json fallback) {
  if (!table.is_object()) return fallback;
  auto it = table.find(key);
  return it == table.end() || it->is_null() ? fallback : *it;
}

// An array of three gives "1", "2" and "3", the keys get_concatenated_table writes; subtract one
// to index the array.
std::vector<std::string> helper_library::get_dictionary_keys(const nlohmann::json& table) {
  std::vector<std::string> keys;
  if (table.is_object())
    for (const auto& [key, value] : table.items()) keys.push_back(key);
  if (table.is_array())
    for (std::size_t i = 1; i <= table.size(); ++i) keys.push_back(std::to_string(i));
  return keys;
}

std::optional<nlohmann::json> helper_library::get_random_value(const nlohmann::json& list) {
  // An empty list has to be turned away first, since the range below would run from 0 to -1.
  if (!list.is_array() || list.empty()) return std::nullopt;
  return list[static_cast<std::size_t>(random_int(0, static_cast<int>(list.size()) - 1))];
}

}  // namespace game
