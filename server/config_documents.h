#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace salon_server {

// The remote configuration documents, read from disk at each request so an edit takes effect
// at once. Per game key, in DIR/<game key>/:
//   general.json          the document every store and build gets
//   store/<store>.json    merged over it for that store ("apple", "google", "amazon")
//   build/<build>.json    merged over that for that build flavour ("free", "paid")
// Merging is recursive over objects; any other value replaces, and null removes the key.
class ConfigDocuments {
 public:
  explicit ConfigDocuments(std::filesystem::path dir) : dir_(std::move(dir)) {}

  struct Choice {
    enum class Outcome { found, unknown_game, broken } outcome;
    nlohmann::json document;  // when found
    std::string problem;      // when broken: which file and why, for the log
  };

  Choice choose(std::string_view game_key, std::string_view store, std::string_view build) const;

  // Whether the game key has a folder of documents: the maker knows this game.
  bool has_game(std::string_view game_key) const;

  // Game keys, stores and builds become folder and file names, so only these shapes are taken.
  static bool is_game_key(std::string_view text);
  static bool is_selector(std::string_view text);

 private:
  std::filesystem::path dir_;
};

}  // namespace salon_server
