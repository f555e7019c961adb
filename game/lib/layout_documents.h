#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/folders.h"

namespace game {

class helper_library;

// The layout documents the game has loaded, one record per key ("json/home.json"). The helper
// library registers them; every other module reads them, or changes a loaded table in place.
class layout_documents {
 public:
  struct record {
    platform::Folder directory = platform::Folder::resource;
    std::string file_path;
    bool is_shared = false;
    nlohmann::json json_table;
  };
  using records = std::map<std::string, record>;

  // nullptr when nothing is registered under the key.
  const record* find(const std::string& key) const;
  // The table of a registered document, to change in place (the inspector moving an image, a
  // resolved path written back); nullptr when nothing is registered under the key.
  nlohmann::json* table(const std::string& key);
  bool contains(const std::string& key) const { return records_.contains(key); }
  std::size_t size() const { return records_.size(); }
  bool empty() const { return records_.empty(); }
  // In key order.
  records::const_iterator begin() const { return records_.begin(); }
  records::const_iterator end() const { return records_.end(); }

 private:
  friend class helper_library;
  // False, and nothing changes, when the key is registered already.
  bool add(std::string key, record document);
  void clear() { records_.clear(); }

  records records_;
};

}  // namespace game
