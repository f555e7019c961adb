#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace game {

// A few values per game key that survive restarts; one store serves a host app and every game
// inside it.
class game_state {
 public:
  static constexpr const char* module_name = "lib.game_state";
  // In the support folder.
  static constexpr const char* file_name = "game_state.json";
  // A store that cannot be read or decoded is kept beside it under its name and this suffix.
  static constexpr const char* damaged_suffix = ".damaged";
  static game_state& instance();

  std::optional<nlohmann::json> get_value(const std::string& game_key,
                                          const std::string& value_key);
  // Writes the whole store at once; false when the file could not be replaced (the value is
  // kept in memory all the same).
  bool set_value(const std::string& game_key, const std::string& value_key, nlohmann::json value);

 private:
  void load();

  bool loaded_ = false;
  nlohmann::json store_ = nlohmann::json::object();
};

}  // namespace game
