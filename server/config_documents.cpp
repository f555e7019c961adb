/*
 * Builds a game's configuration by merging up to three JSON files, general first, then store, then
 * build, and remembers the result. Each request takes the files' versions first; a remembered text
 * is handed out only while those versions match, otherwise the files are read and merged again.
 * The lock covers just the lookup and the storing in the shared map, so reading and merging run
 * outside it.
 */
#include "server/config_documents.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>

namespace salon_server {
namespace {

bool is_lower_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

struct Layer {
  bool present = false;
  std::optional<nlohmann::json> document;  // empty when present but not a JSON object
};

Layer read_layer(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  // The parser is told not to throw: broken JSON comes back as a discarded value and, like an
  // array or a number, gives a layer that is present but has no document.
  auto document = nlohmann::json::parse(text.str(), nullptr, false);
  if (document.is_discarded() || !document.is_object()) return {true, std::nullopt};
  return {true, std::move(document)};
}

}  // namespace

bool ConfigDocuments::is_game_key(std::string_view text) {
  return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return is_lower_alnum(c) || (c >= 'A' && c <= 'Z') || c == '-' || c == '_';
  });
}

bool ConfigDocuments::is_selector(std::string_view text) {
  return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
    return is_lower_alnum(c) || c == '_';
  });
}

bool ConfigDocuments::has_game(std::string_view game_key) const {
  std::error_code error;
  // The same test as choose(): a game is known by its general document.
  return is_game_key(game_key) &&
         std::filesystem::is_regular_file(dir_ / std::string(game_key) / "general.json", error);
}

ConfigDocuments::Choice ConfigDocuments::choose(std::string_view game_key, std::string_view store,
                                                std::string_view build) {
  if (!is_game_key(game_key)) return {Choice::Outcome::unknown_game, {}, {}};
  const auto game_dir = dir_ / std::string(game_key);
  std::vector<std::filesystem::path> candidates{game_dir / "general.json"};
  // A store or build of another shape is passed over rather than refused: "Apple", with its
  // capital, simply adds no layer.
  if (is_selector(store)) candidates.push_back(game_dir / "store" / (std::string(store) + ".json"));
  if (is_selector(build)) candidates.push_back(game_dir / "build" / (std::string(build) + ".json"));
  std::vector<std::filesystem::path> files;
  std::vector<FileVersion> versions;
  std::string key;
  for (const auto& file : candidates) {
    const auto version = file_version(file);
    if (!version) continue;
    files.push_back(file);
    versions.push_back(*version);
    // A file that comes or goes changes the key, so a newly added layer never meets a text made
    // without it.
    key += file.string() + '\n';
  }
  // Without general.json the game counts as unknown, even when store or build files exist.
  if (files.empty() || files.front() != candidates.front()) {
    return {Choice::Outcome::unknown_game, {}, {}};
  }
  {
    std::lock_guard lock(mutex_);
    const auto known = made_.find(key);
    if (known != made_.end() && known->second.versions == versions) {
      return {Choice::Outcome::found, known->second.text, {}};
    }
  }
  // Read after the versions were taken: a file that changes meanwhile is read again next time.
  nlohmann::json merged;
  for (const auto& file : files) {
    auto layer = read_layer(file);
    if (!layer.present) {
      // The file vanished after its version was taken; only the general document is indispensable.
      if (file == files.front()) return {Choice::Outcome::unknown_game, {}, {}};
      continue;
    }
    if (!layer.document) {
      return {Choice::Outcome::broken, {}, file.string() + " is not a JSON object"};
    }
    // Still null means no layer has been taken yet. The first one is an object, so each later one
    // is patched over it.
    if (merged.is_null()) {
      merged = std::move(*layer.document);
    } else {
      merged.merge_patch(*layer.document);
    }
  }
  std::string text = merged.dump();
  // File times tick coarsely: a file changed within the last second may change again without
  // its version showing it, so it is kept only once it has been still for longer.
  const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  // A text made from a file edited 0.4 s ago is still returned below, just not stored. The later
  // of the two times counts, so a copy that restores an old modification time still shows as fresh
  // through its change time.
  const bool settled = std::all_of(versions.begin(), versions.end(), [&](const FileVersion& v) {
    return now_ns - std::max(v.modified_ns, v.changed_ns) > 1000000000LL;
  });
  if (settled) {
    std::lock_guard lock(mutex_);
    made_[key] = Made{std::move(versions), text};
  }
  return {Choice::Outcome::found, std::move(text), {}};
}

}  // namespace salon_server
