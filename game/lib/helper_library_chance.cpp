/*
 * Holds the draws that use the shared generator, and the byte scrambler built on it. Most draws go
 * through random_int, so each one moves the sequence for whoever draws next. generate_key and the
 * scrambler also seed the generator afresh, which changes the later draws of the whole game.
 */
#include "game/lib/helper_library.h"

namespace game {

namespace {

// The key's digits weighted by their position from 1.
unsigned scrambler_seed(std::string_view key) {
  // For "1a2b" the digits stand at positions 1 and 3, so the seed is 1*1 + 2*3 = 7. Letters add
  // nothing but still take up a position, and a key without digits gives 0.
  unsigned seed = 0;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (key[i] >= '0' && key[i] <= '9') seed += static_cast<unsigned>(key[i] - '0') * (i + 1);
  return seed;
}

// Every byte moved by the shift; nothing when one would leave 0..255.
std::optional<std::string> shifted_bytes(std::string_view text, int shift) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const int shifted = static_cast<unsigned char>(c) + shift;
    if (shifted < 0 || shifted > 255) return std::nullopt;
    out += static_cast<char>(shifted);
  }
  return out;
}

}  // namespace

int helper_library::random_int(int low, int high) {
  // The distribution requires low <= high, so bounds given the wrong way round are swapped.
  if (high < low) std::swap(low, high);
  return std::uniform_int_distribution<int>(low, high)(random_);
}

void helper_library::reseed_from_draw(int high) {
  random_.seed(static_cast<std::mt19937::result_type>(random_int(1, high)));
}

bool helper_library::execute_random_action(int low, int high, int wanted,
                                           const std::function<void()>& action) {
  // With 1, 4 and 2 the action runs one time in four; a wanted value outside the range never
  // matches. A match returns true even when there is no action to call.
  if (random_int(low, high) != wanted) return false;
  if (action) action();
  return true;
}

std::optional<std::string> helper_library::new_guid() {
  static constexpr char alphabet[] = "ABCDEF123456789";
  // A repeat of a guid this instance has already given is drawn again, up to 20 times in all,
  // before the caller gets nothing.
  for (int draw = 0; draw < 20; ++draw) {
    std::string guid(36, '-');
    for (std::size_t i = 0; i < guid.size(); ++i)
      if (i != 8 && i != 13 && i != 18 && i != 23) guid[i] = alphabet[random_int(0, 14)];
    if (given_guids_.insert(guid).second) return guid;
  }
  return std::nullopt;
}

std::string helper_library::generate_key() {
  random_.seed(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string key;
  for (int i = 0; i < 5; ++i) {
    key += static_cast<char>('0' + random_int(0, 9));
    key += static_cast<char>('a' + random_int(0, 25));
  }
  return key;
}

int helper_library::scrambler_shift(std::string_view key) {
  // Seeding from the key makes the next draw the same for that key, which is how decrypt arrives
  // at the shift that encrypt used. Changing the seed, the range or the factor would leave text
  // scrambled earlier unreadable.
  random_.seed(scrambler_seed(key));
  const int shift = random_int(1, 20) * 5;
  reseed_from_draw(100'000'000);
  return shift;
}

std::optional<std::string> helper_library::encrypt(std::string_view text, std::string_view key) {
  return shifted_bytes(text, scrambler_shift(key));
}

std::optional<std::string> helper_library::decrypt(std::string_view text, std::string_view key) {
  // The same shift, subtracted: with a shift of 10, "A" (65) was stored as "K" (75) and comes back
  // as 65.
  return shifted_bytes(text, -scrambler_shift(key));
}

}  // namespace game
