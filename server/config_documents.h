#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "server/file_version.h"

namespace salon_server {

// The remote configuration documents, looked at on disk at each request so an edit takes effect
// at once; a choice whose files are unchanged since it was last made is not read again. Per game
// key, in DIR/<game key>/:
//   general.json          the document every store and build gets
//   store/<store>.json    merged over it for that store ("apple", "google", "amazon")
//   build/<build>.json    merged over that for that build flavour ("free", "paid")
// Merging is recursive over objects; any other value replaces, and null removes the key.
class ConfigDocuments {
 public:
  explicit ConfigDocuments(std::filesystem::path dir) : dir_(std::move(dir)) {}

  struct Choice {
    enum class Outcome { found, unknown_game, broken } outcome;
    std::string text;     // when found: the merged document as JSON
    std::string problem;  // when broken: which file and why, for the log
  };

  Choice choose(std::string_view game_key, std::string_view store, std::string_view build);

  // Whether the game key has a folder of documents: the maker knows this game.
  bool has_game(std::string_view game_key) const;

  // Game keys, stores and builds become folder and file names, so only these shapes are taken.
  static bool is_game_key(std::string_view text);
  static bool is_selector(std::string_view text);

 private:
  struct Made {
    std::vector<FileVersion> versions;
    std::string text;
  };

  std::filesystem::path dir_;
  std::mutex mutex_;
  // Keyed by the files that were there; so only as many entries as there are on disk.
  std::map<std::string, Made> made_;
};

}  // namespace salon_server
