/*
 * Keeps a two-level JSON table, group then file name, in memory and reads or writes it as a whole.
 * Changes stay in memory until save is called, and load discards whatever was not saved. Both load
 * and the changing methods store only strings as entries, which get relies on.
 */
#include "game/lib/etag_manager.h"

#include "game/lib/helper_library.h"
#include "platform/log.h"
#include "platform/modules.h"

namespace game {

etag_manager& etag_manager::instance() {
  return platform::module_instance<etag_manager>(module_name);
}

void etag_manager::load() {
  // Emptied before reading, so a failed load leaves no stale entries behind.
  etags_ = nlohmann::json::object();
  auto loaded = helper_library::load_file(platform::Folder::support, file_name, false);
  if (!loaded || !loaded->is_object()) return;
  // Only groups of texts are ETags; anything else in a damaged file is dropped.
  for (const auto& [group, entries] : loaded->items()) {
    if (!entries.is_object()) continue;
    // A group with no text entries is still kept, as an empty object.
    auto& kept = etags_[group] = nlohmann::json::object();
    for (const auto& [name, e_tag] : entries.items())
      if (e_tag.is_string()) kept[name] = e_tag;
  }
}

bool etag_manager::save() const {
  const bool saved = helper_library::save_file(platform::Folder::support, file_name, etags_, false);
  if (!saved) platform::console(std::string("etag_manager: could not save ") + file_name);
  return saved;
}

std::optional<std::string> etag_manager::get(const std::string& group,
                                             const std::string& name) const {
  const auto entries = etags_.find(group);
  if (entries == etags_.end()) return std::nullopt;
  const auto e_tag = entries->find(name);
  if (e_tag == entries->end()) return std::nullopt;
  // This conversion throws on anything but a string, hence the filter in load.
  return e_tag->get<std::string>();
}

void etag_manager::add(const std::string& group, const std::string& name,
                       const std::string& e_tag) {
  auto& entries = etags_[group];
  // Indexing a new group creates a null value, which becomes an object here.
  if (!entries.is_object()) entries = nlohmann::json::object();
  entries[name] = e_tag;
}

void etag_manager::update(const std::string& group, const std::string& name,
                          const std::optional<std::string>& e_tag) {
  // An unknown group is left uncreated. Erasing an absent name does nothing, and a group emptied
  // this way stays in the table.
  const auto entries = etags_.find(group);
  if (entries == etags_.end()) return;
  if (e_tag)
    (*entries)[name] = *e_tag;
  else
    entries->erase(name);
}

void etag_manager::add_or_update(const std::string& group, const std::string& name,
                                 const std::string& e_tag) {
  if (get(group, name))
    update(group, name, e_tag);
  else
    add(group, name, e_tag);
}

void etag_manager::remove(const std::string& group, const std::string& name) {
  update(group, name, std::nullopt);
}

}  // namespace game
