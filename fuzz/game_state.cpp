// The per-game store as a damaged or hostile "game_state.json" leaves it.
#include "game/lib/game_state.h"

#include <string>
#include <vector>

#include "fuzz/fuzz_app.h"
#include "fuzz/fuzz_target.h"
#include "platform/data.h"

namespace {

// Each set writes the whole store: a few keys say as much as many.
constexpr std::size_t max_keys = 16;

}  // namespace

SALON_FUZZ_TARGET(game_state) {
  game::testing::test_app& fuzz = salon_fuzz::fuzz_app();
  std::filesystem::remove(
      fuzz.support / (std::string(game::game_state::file_name) + game::game_state::damaged_suffix));
  salon_fuzz::write_input(fuzz.support / game::game_state::file_name, input);
  game::game_state& store = game::game_state::instance();

  const std::optional<nlohmann::json> stored = platform::json_decode(input);
  std::vector<std::pair<std::string, std::string>> keys{{"game", "value"}};
  if (stored && stored->is_object())
    for (const auto& [game_key, record] : stored->items()) {
      keys.emplace_back(game_key, "");
      if (record.is_object())
        for (const auto& [value_key, value] : record.items())
          keys.emplace_back(game_key, value_key);
      if (keys.size() >= max_keys) break;
    }
  for (const auto& [game_key, value_key] : keys) store.get_value(game_key, value_key);
  for (const auto& [game_key, value_key] : keys) {
    if (!store.set_value(game_key, value_key, nlohmann::json{{"kept", value_key}})) continue;
    salon_fuzz::require(store.get_value(game_key, value_key) == nlohmann::json{{"kept", value_key}},
                        "a value set reads back");
  }
  // A fresh store in the module's place reads the next input's file at its first use, as at the
  // start of a run (unloading the module would grow the registry's record of creations with every
  // input, and so set off the fuzzer's costly leak check after each one).
  store = game::game_state();
}
