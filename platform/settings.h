#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Every `--name VALUE` or `--name=VALUE` in the arguments, in order. `name` includes the dashes.
std::vector<std::string> option_values(std::span<const std::string> args, std::string_view name);
// The last one given; the last word wins, as on any command line.
std::optional<std::string> option_value(std::span<const std::string> args, std::string_view name);
// A bare `--name` (no value).
bool has_flag(std::span<const std::string> args, std::string_view name);

// The process environment as "NAME=VALUE" entries.
std::vector<std::string> environment_entries();

// The settings of the build: server origins, identifiers, secrets and limits, as one JSON object
// whose keys are addressed dotted ("server.origin" is member "origin" of member "server").
//
// Where the document comes from, weakest first:
//  1. `--settings FILE` replaces the whole document; without it "settings.json" of the resource
//     folder the caller names is read, and without that the fallback path the caller names.
//  2. Environment: SALON_SETTING_<NAME>=VALUE sets the key made by lower-casing NAME and turning
//     every "__" into "." (SALON_SETTING_SERVER__ORIGIN sets "server.origin"). Keys are
//     therefore lower case.
//  3. Command line: `--setting KEY=VALUE`, repeatable; later ones win.
// Then the result is checked against the shipped document (the resource folder's or the
// fallback): an unknown key or a value of the wrong kind is one line on standard error, and the
// shipped value stays (`keep_known`).
// Overrides are stored as text; the typed getters read text as a number or a boolean.
//
// A key is secret when its last part is "secret", "password", "token" or "key", or ends with
// "_" and one of those ("cdn.secret", "zip.password", "ad_config.google.game_key"). Secret values
// never leave through `redacted_dump`, the one way settings are shown.
class Settings {
 public:
  Settings() = default;
  explicit Settings(nlohmann::json document);

  // Builds the settings from the sources above; a named file that is missing or not a JSON
  // object, or a malformed override, gives nothing and one console line.
  static std::optional<Settings> load(std::span<const std::string> args,
                                      std::span<const std::string> environment,
                                      const std::filesystem::path& resource_folder,
                                      const std::filesystem::path& fallback_document);

  // Sets one key, creating the objects on the way; false (nothing changed) when the key is
  // malformed or a part on the way is not an object.
  bool set(std::string_view key, nlohmann::json value);

  // The value at a dotted key, or nullptr.
  const nlohmann::json* find(std::string_view key) const;
  bool has(std::string_view key) const { return find(key) != nullptr; }

  // Typed reads. A missing key gives the fallback; a value of the wrong kind gives the fallback
  // and a console line naming the key (never the value).
  std::string get_string(std::string_view key, std::string_view fallback = {}) const;
  std::int64_t get_int(std::string_view key, std::int64_t fallback) const;
  double get_number(std::string_view key, double fallback) const;
  bool get_bool(std::string_view key, bool fallback) const;

  const nlohmann::json& document() const { return document_; }

  // Drops every key `known` does not have and puts back the known value where the kind differs
  // (text that reads as the kind counts); gives one line per fault, naming the key, never the
  // value. A null in `known` is a key whose default lives in the code; an empty object takes any
  // member.
  std::vector<std::string> keep_known(const nlohmann::json& known);

  // The document as indented JSON with every secret value replaced by "***".
  std::string redacted_dump() const;

  static bool is_secret_key(std::string_view key);

 private:
  nlohmann::json document_ = nlohmann::json::object();
};

// The settings of the current app, which come with its options (`AppOptions::settings`);
// installing replaces them for that app alone.
void install_settings(Settings settings);
const Settings& settings();

}  // namespace platform
