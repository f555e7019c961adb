#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace game {

// The ETag of every downloaded file, by group ("cdn", "moregames") and local file name, kept in
// "etags.json" of the support folder so a later download can be answered 304. ETags are kept
// exactly as the server gave them. Callers change the table, then save it themselves.
class etag_manager {
 public:
  static constexpr const char* module_name = "lib.etag_manager";
  static constexpr const char* file_name = "etags.json";
  static etag_manager& instance();

  // A missing or unreadable file gives an empty table.
  void load();
  bool save() const;

  std::optional<std::string> get(const std::string& group, const std::string& name) const;
  // Creates the group when missing.
  void add(const std::string& group, const std::string& name, const std::string& e_tag);
  // Only inside an existing group; no ETag deletes the entry.
  void update(const std::string& group, const std::string& name,
              const std::optional<std::string>& e_tag);
  void add_or_update(const std::string& group, const std::string& name, const std::string& e_tag);
  void remove(const std::string& group, const std::string& name);

  const nlohmann::json& table() const { return etags_; }

 private:
  nlohmann::json etags_ = nlohmann::json::object();
};

}  // namespace game
