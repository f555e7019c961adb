/*
 * Keeps one JSON object of records in memory, keyed by game and then by value name, and mirrors it
 * to a file in the support folder. Both accessors call load first; it reads the file on the first
 * call and does nothing afterwards. Reads are then answered from memory, while a write changes the
 * memory copy and rewrites the whole file.
 */
#include "game/lib/game_state.h"

#include <filesystem>
#include <system_error>

#include "game/lib/helper_library.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/modules.h"

namespace game {

namespace fs = std::filesystem;

game_state& game_state::instance() {
  return platform::module_instance<game_state>(module_name);
}

void game_state::load() {
  if (loaded_) return;
  // Set before the file is read, so a failed read is not tried again: later calls work on the
  // empty store instead of moving the file aside once more.
  loaded_ = true;
  const std::optional<fs::path> path = platform::resolve(platform::Folder::support, file_name);
  std::error_code error;
  if (!path || !fs::exists(*path, error)) return;
  std::optional<nlohmann::json> stored =
      helper_library::load_file(platform::Folder::support, file_name, false);
  // Valid JSON of another kind, such as a list, counts as damaged too, because the lookups and
  // set_value index the store by name.
  if (stored && stored->is_object()) {
    store_ = std::move(*stored);
    return;
  }
  // The next set_value rewrites the file, so what is left of every game's records goes aside
  // first (over an older damaged copy), where it can still be looked into or mended.
  fs::path aside = *path;
  aside += damaged_suffix;
  fs::rename(*path, aside, error);
  platform::console(std::string("game_state: ") + file_name + " is damaged; " +
                    (error ? "could not keep it aside (" + error.message() + ")"
                           : "kept as " + aside.filename().string()) +
                    ", starting empty");
}

std::optional<nlohmann::json> game_state::get_value(const std::string& game_key,
                                                    const std::string& value_key) {
  load();
  auto record = store_.find(game_key);
  if (record == store_.end() || !record->is_object()) return std::nullopt;
  auto value = record->find(value_key);
  if (value == record->end()) return std::nullopt;
  return *value;
}

bool game_state::set_value(const std::string& game_key, const std::string& value_key,
                           nlohmann::json value) {
  load();
  nlohmann::json& record = store_[game_key];
  // A new game key starts as the null that operator[] makes, and a stored record may be of another
  // kind. Both become an empty object, since indexing a number or text by name would throw.
  if (!record.is_object()) record = nlohmann::json::object();
  record[value_key] = std::move(value);
  return helper_library::save_file(platform::Folder::support, file_name, store_, false);
}

}  // namespace game
