/*
 * Looks up and adds records in a map by key; std::map leaves its nodes in place, so a pointer
 * handed out here survives later additions.
 */
#include "game/lib/layout_documents.h"

namespace game {

const layout_documents::record* layout_documents::find(const std::string& key) const {
  const auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second;
}

nlohmann::json* layout_documents::table(const std::string& key) {
  const auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second.json_table;
}

bool layout_documents::add(std::string key, record document) {
  return records_.emplace(std::move(key), std::move(document)).second;
}

}  // namespace game
