/*
 * Keeps JSON documents in json_files, the registry that loading, lookup, editing and saving share,
 * so later calls work on the copy in memory. A name is first turned into a key, which is both the
 * registry key and the file's path within a platform folder. Edits made through set_json_value
 * stay in memory until commit_json_table writes the whole table back to the folder recorded with
 * it.
 */
#include "game/lib/helper_library.h"
#include "platform/log.h"

namespace game {

bool helper_library::preload_json(std::string_view name) {
  const platform::Folder folder =
      is_remote_resource() ? platform::Folder::support : platform::Folder::resource;
  return preload_json_table(folder, get_scene_key(name), false);
}

bool helper_library::preload_shared_json(std::string_view name) {
  return preload_json_table(platform::Folder::resource, get_shared_scene_key(name), true);
}

// A key already registered counts as success and the file is not read again, so edits in memory
// survive a second preload. After a failure nothing is registered, and the next call tries the
// disk again.
bool helper_library::preload_json_table(platform::Folder folder, const std::string& key,
                                        bool is_shared) {
  if (json_files.contains(key)) return true;
  std::optional<nlohmann::json> table = load_file(folder, key, false);
  if (!table) {
    platform::console("Unable to load json file: " + key);
    return false;
  }
  json_files.add(key, json_record{folder, key, is_shared, std::move(*table)});
  return true;
}

// The scene's own table hides a shared one of the same name. Nothing is loaded on demand: nullptr
// means that neither key is registered.
const nlohmann::json* helper_library::get_scene_table(std::string_view name) const {
  if (const nlohmann::json* table = get_json_table(get_scene_key(name))) return table;
  return get_json_table(get_shared_scene_key(name));
}

std::string helper_library::get_scene_key(std::string_view name) const {
  return container_get_adjusted_path("json/" + std::string(name) + ".json");
}

std::string helper_library::get_shared_scene_key(std::string_view name) {
  return "shared/json/" + std::string(name) + ".json";
}

bool helper_library::get_json_table_is_shared(std::string_view name) const {
  return json_files.contains(get_shared_scene_key(name));
}

// False covers both a key that is not registered and a failed write.
bool helper_library::commit_json_table(const std::string& key) const {
  const json_record* document = json_files.find(key);
  return document && save_file(document->directory, key, document->json_table, false);
}

const nlohmann::json* helper_library::get_json_table(const std::string& key) const {
  const json_record* document = json_files.find(key);
  return document ? &document->json_table : nullptr;
}

// Adds the field or replaces it. A table whose root is, say, an array is refused, because a string
// subscript on it would throw.
bool helper_library::set_json_value(const std::string& key, const std::string& field,
                                    nlohmann::json value) {
  nlohmann::json* table = json_files.table(key);
  if (!table || !table->is_object()) return false;
  (*table)[field] = std::move(value);
  return true;
}

// Registers the table in memory only; commit_json_table has to follow before a file exists. A key
// already taken keeps its old table and gives false.
bool helper_library::create_json_table(platform::Folder folder, const std::string& key,
                                       nlohmann::json table) {
  return json_files.add(key, json_record{folder, key, false, std::move(table)});
}

}  // namespace game
