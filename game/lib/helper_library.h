#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "game/lib/layout_documents.h"
#include "platform/display.h"
#include "platform/folders.h"
#include "platform/plugins.h"
#include "platform/system_info.h"

namespace game {

// The rounded button that opens the privacy-policy page.
class privacy_policy_button final : public platform::Group {
 public:
  std::shared_ptr<platform::Rect> background;
  std::shared_ptr<platform::Text> privacy_policy_text;
};

// Platform facts, the layout-document registry, the game's small files and the helpers that
// every other module shares. Loaded before anything else of the game.
class helper_library : public std::enable_shared_from_this<helper_library> {
 public:
  static constexpr const char* module_name = "lib.helper_library";
  static helper_library& instance();

  helper_library();

  // Platform facts, computed by init_variables.
  std::string platform;
  bool is_emulator = false;
  bool is_ios = false, is_ios_or_sim = false;
  bool is_android = false, is_android_or_sim = false;
  std::string android_package_name;
  std::string store = "google";
  std::string build = "free";
  std::string store_build = "google_free";
  std::string version;
  std::string device_id;
  bool is_apple = false, is_google = false, is_amazon = false;
  bool is_apple_or_sim = false, is_google_or_sim = false, is_amazon_or_sim = false;
  // A build for the children's section of a store (setting "kids_category"): a grown-up's gate
  // before every way out of the game, adverts and analytics without anything that names the child.
  bool kids_category = false;
  // The picture folder.
  platform::Folder SaveDirectory = platform::Folder::temporary;

  // Container mode: a host app listing games, or a game running inside one.
  bool is_container_build = false;
  bool is_host_app = true;
  std::optional<std::string> current_container_game_key;
  std::optional<std::string> current_game_main;

  // The scene the cut-scene rebuilds, and its options.
  std::optional<std::string> next_scene;
  nlohmann::json next_scene_params;
  bool dont_restore_banner = false;

  // The store configuration table (entries keyed "google_free", ...).
  nlohmann::json appstore_config = nlohmann::json::object();

  // Computes the facts from what the system reports of this run, and prints them.
  void init_variables();
  void init_variables(const platform::SystemInfo& info);

  void init_config(nlohmann::json config);
  // nullptr when this app's store has no entry.
  const nlohmann::json* get_appstore_config() const;
  const nlohmann::json* get_paid_appstore_config() const;

  bool is_container() const { return is_container_build; }
  void set_container_build(bool flag) { is_container_build = flag; }
  void set_host_app() { is_host_app = true; }
  void set_game_app() { is_host_app = false; }
  // A game inside a host reads its resources from its downloaded folder.
  bool is_remote_resource() const { return is_container_build && !is_host_app; }
  std::string container_get_adjusted_path(std::string_view path) const;

  // The layout documents loaded, kept while this module lives.
  using json_record = layout_documents::record;
  layout_documents json_files;

  bool preload_json(std::string_view name);
  bool preload_shared_json(std::string_view name);
  // True when the key is registered afterwards; a missing or malformed file registers nothing.
  bool preload_json_table(platform::Folder folder, const std::string& key, bool is_shared);
  // The game document, else the shared one, else nullptr.
  const nlohmann::json* get_scene_table(std::string_view name) const;
  std::string get_scene_key(std::string_view name) const;
  static std::string get_shared_scene_key(std::string_view name);
  bool get_json_table_is_shared(std::string_view name) const;
  bool commit_json_table(const std::string& key) const;
  const nlohmann::json* get_json_table(const std::string& key) const;
  bool set_json_value(const std::string& key, const std::string& field, nlohmann::json value);
  bool create_json_table(platform::Folder folder, const std::string& key, nlohmann::json table);
  // Every registered document, shared ones included: a host tearing a game down reads them anew.
  void forget_layout_documents() { json_files.clear(); }

  // Files; a name that does not resolve inside its folder counts as missing.
  static bool file_exists(std::string_view name, platform::Folder folder);
  static bool save_file(platform::Folder folder, std::string_view name, const nlohmann::json& value,
                        bool as_base64);
  static std::optional<nlohmann::json> load_file(platform::Folder folder, std::string_view name,
                                                 bool as_base64);
  static std::optional<std::string> get_filename_from_url(std::string_view url);
  // Deletes a folder below one of the app's writable folders, depth-first; the folders
  // themselves and anything outside them are refused.
  static bool delete_directory(const std::filesystem::path& path);

  // Strings.
  static std::string trim_string(std::string_view text);
  // Counts characters, not bytes, so a cut never splits one.
  static std::string get_limited_string(std::string_view text, std::size_t max,
                                        std::string_view tail = {});
  // Splits at every match of the separator pattern; matches of no length do not split. An
  // invalid pattern leaves the list as it was.
  static std::vector<std::string> split(std::string_view text, std::string_view separator,
                                        std::vector<std::string> into = {});
  static std::string to_hex(std::string_view text);
  static std::optional<std::string> from_hex(std::string_view text);
  static std::string url_encode(std::string_view text);

  // Tables. Lists count their positions from 1, as the game's documents do.
  static std::size_t get_dictionary_length(const nlohmann::json& table);
  static std::string get_concatenated_table(const nlohmann::json& table);
  // Null counts as empty.
  static nlohmann::json merge_tables(const nlohmann::json& a, const nlohmann::json& b);
  static nlohmann::json get_value_with_fallback(const nlohmann::json& table, const std::string& key,
                                                nlohmann::json fallback);
  // The value at the key when it has the fallback's kind (text, boolean or number), else the
  // fallback: a field of the wrong type in a downloaded document reads as absent, never throws.
  template <class T>
  static T get_typed_value(const nlohmann::json& table, const std::string& key, T fallback);
  static std::vector<std::string> get_dictionary_keys(const nlohmann::json& table);
  std::optional<nlohmann::json> get_random_value(const nlohmann::json& list);

  // Chance: the game's one random generator, seeded once from the clock.
  int random_int(int low, int high);
  // Seeds the generator with its own next draw from 1 to high; every later draw in the game then
  // follows the new sequence.
  void reseed_from_draw(int high);
  bool execute_random_action(int low, int high, int wanted, const std::function<void()>& action);
  std::optional<std::string> new_guid();
  std::string generate_key();
  // A byte-shift scrambler, not a cipher; nothing when a byte would leave 0..255.
  std::optional<std::string> encrypt(std::string_view text, std::string_view key);
  std::optional<std::string> decrypt(std::string_view text, std::string_view key);

  // Display helpers.
  static bool has_collided(const platform::DisplayObject* a, const platform::DisplayObject* b);
  // Positions count from 0.
  static std::optional<std::size_t> get_object_index(const platform::Group& group,
                                                     const platform::DisplayObject* object);
  static std::optional<std::size_t> replace_group_object(
      platform::Group& group, const platform::DisplayObject* old_object,
      std::shared_ptr<platform::DisplayObject> new_object);
  static std::shared_ptr<privacy_policy_button> show_privacy_policy(
      std::string_view horizontal, std::string_view vertical, std::function<void()> on_tap = {});

  // Drops a scene from the scene manager, view and scene object, and its module state (the
  // module loaded under the scene's name), so that the next visit builds both anew. The scene on
  // screen keeps both; one still leaving in an effect keeps both until the next removal.
  static void remove_scene_entirely(const std::string& name);

  // The Android back key asks before the game exits.
  void handle_default_keys_press();

  // Optional native modules: true when loaded already or present in this build.
  static bool is_module_loaded(const std::string& name);
  // nullptr when absent, so a build without a plugin runs without its feature.
  static std::shared_ptr<platform::Plugin> load_module(const std::string& name);

  static void disable_console_output();
  static void collect_garbage();
  static void async_collect_garbage(double delay_ms);

 private:
  // The scrambler's shift for a key (5 to 100); the generator is reseeded afterwards.
  int scrambler_shift(std::string_view key);

  std::mt19937 random_;
  std::set<std::string> given_guids_;
  bool back_key_installed_ = false;
};

template <class T>
T helper_library::get_typed_value(const nlohmann::json& table, const std::string& key, T fallback) {
  static_assert(std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                std::is_same_v<T, double>);
  if (!table.is_object()) return fallback;
  const auto it = table.find(key);
  if (it == table.end()) return fallback;
  bool fits = false;
  if constexpr (std::is_same_v<T, std::string>) fits = it->is_string();
  if constexpr (std::is_same_v<T, bool>) fits = it->is_boolean();
  if constexpr (std::is_same_v<T, double>) fits = it->is_number();
  return fits ? it->template get<T>() : fallback;
}

}  // namespace game
