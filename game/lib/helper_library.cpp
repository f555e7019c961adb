#include "game/lib/helper_library.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <regex>
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/alert.h"
#include "platform/app.h"
#include "platform/data.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/timer.h"

namespace game {

namespace {

namespace fs = std::filesystem;

constexpr const char* privacy_font = "shared/fonts/fredokaone-regular.ttf";

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool is_space(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// The key's digits weighted by their position from 1.
unsigned scrambler_seed(std::string_view key) {
  unsigned seed = 0;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (key[i] >= '0' && key[i] <= '9') seed += static_cast<unsigned>(key[i] - '0') * (i + 1);
  return seed;
}

// Every byte moved by the shift; nothing when one would leave 0..255.
std::optional<std::string> shifted_bytes(std::string_view text, int shift) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    const int shifted = static_cast<unsigned char>(c) + shift;
    if (shifted < 0 || shifted > 255) return std::nullopt;
    out += static_cast<char>(shifted);
  }
  return out;
}

// A JSON value as the game writes it into text: strings bare, everything else as JSON.
std::string as_text(const nlohmann::json& value) {
  return value.is_string() ? value.get<std::string>() : platform::json_encode(value);
}

// Inside one of the folders the game writes to, and not the folder itself.
bool inside_app_folder(const fs::path& path) {
  std::error_code error;
  const fs::path target = fs::weakly_canonical(path, error);
  if (error) return false;
  for (platform::Folder folder :
       {platform::Folder::support, platform::Folder::temporary, platform::Folder::pictures}) {
    const fs::path& root = platform::folder_root(folder);
    if (root.empty()) continue;
    const fs::path base = fs::weakly_canonical(root, error);
    if (error) continue;
    const fs::path relative = target.lexically_relative(base);
    if (!relative.empty() && relative != "." && *relative.begin() != "..") return true;
  }
  return false;
}

void delete_tree(const fs::path& path) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path, error)) {
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      delete_tree(entry.path());
    } else {
      platform::console("Deleting file " + entry.path().string());
      fs::remove(entry.path(), error);
    }
  }
  platform::console("Deleting directory " + path.string());
  fs::remove(path, error);
}

}  // namespace

helper_library& helper_library::instance() {
  return platform::module_instance<helper_library>(module_name);
}

helper_library::helper_library()
    : random_(static_cast<std::mt19937::result_type>(
          std::chrono::system_clock::now().time_since_epoch().count())) {
  init_variables();
}

void helper_library::init_variables() {
  init_variables(platform::system_info());
}

void helper_library::init_variables(const platform::SystemInfo& info) {
  is_emulator = info.simulator;
  platform = info.platform;
  if (is_emulator && platform == "ios") platform = "ios_sim";
  if (is_emulator && platform == "android") platform = "android_sim";
  is_ios = platform == "ios";
  is_ios_or_sim = is_ios || platform == "ios_sim";
  is_android = platform == "android";
  is_android_or_sim = is_android || platform == "android_sim";
  android_package_name = info.android_package_name;
  device_id = info.device_id;
  version = info.version;
  if (is_emulator && version.empty()) version = "1.0";

  store = "google";
  if (info.target_store == "amazon" || info.target_store == "apple") store = info.target_store;
  if (is_ios_or_sim) store = "apple";

  build = "free";
  if (!version.empty()) {
    const std::string flavour = trim_string(upper(version));
    if (flavour.size() >= 4) {
      const std::string_view first4 = std::string_view(flavour).substr(0, 4);
      if (first4 == "FREE" || is_ios)
        build = "free";
      else if (first4 == "PAID")
        build = "paid";
      else if (first4.substr(0, 3) == "FTU")
        build = "ftu";
    }
  }
  if (is_ios_or_sim || store == "google") build = "free";
  store_build = store + "_" + build;

  is_apple_or_sim = store == "apple";
  is_google_or_sim = store == "google";
  is_amazon_or_sim = store == "amazon";
  is_apple = is_apple_or_sim && !is_emulator;
  is_google = is_google_or_sim && !is_emulator;
  is_amazon = is_amazon_or_sim && !is_emulator;
  SaveDirectory = is_android ? platform::Folder::support : platform::Folder::temporary;

  is_container_build = false;
  is_host_app = true;
  current_container_game_key.reset();
  current_game_main.reset();
  next_scene.reset();
  next_scene_params = nullptr;

  platform::console("---------- helper_library ----------");
  platform::console("platform: " + platform + (is_emulator ? " (simulator)" : ""));
  platform::console("store: " + store + ", build: " + build + ", store_build: " + store_build);
  platform::console("version: " + version);
  platform::console(std::string("picture folder: ") +
                    (SaveDirectory == platform::Folder::support ? "support" : "temporary"));
  platform::console("------------------------------------");
}

void helper_library::init_config(nlohmann::json config) {
  appstore_config = std::move(config);
}

const nlohmann::json* helper_library::get_appstore_config() const {
  std::string key = store_build;
  if (is_apple_or_sim || (is_container_build && is_google_or_sim)) key = store;
  if (!appstore_config.is_object()) return nullptr;
  auto it = appstore_config.find(key);
  return it == appstore_config.end() ? nullptr : &*it;
}

const nlohmann::json* helper_library::get_paid_appstore_config() const {
  const std::string key = is_container_build ? store : store + "_paid";
  if (!appstore_config.is_object()) return nullptr;
  auto it = appstore_config.find(key);
  return it == appstore_config.end() ? nullptr : &*it;
}

std::string helper_library::container_get_adjusted_path(std::string_view path) const {
  if (is_remote_resource() && current_container_game_key)
    return *current_container_game_key + "/" + std::string(path);
  return std::string(path);
}

// --- layout documents -------------------------------------------------------------------------

bool helper_library::preload_json(std::string_view name) {
  const platform::Folder folder =
      is_remote_resource() ? platform::Folder::support : platform::Folder::resource;
  return preload_json_table(folder, get_scene_key(name), false);
}

bool helper_library::preload_shared_json(std::string_view name) {
  return preload_json_table(platform::Folder::resource, get_shared_scene_key(name), true);
}

bool helper_library::preload_json_table(platform::Folder folder, const std::string& key,
                                        bool is_shared) {
  if (json_files.contains(key)) return true;
  std::optional<nlohmann::json> table = load_file(folder, key, false);
  if (!table) {
    platform::console("Unable to load json file: " + key);
    return false;
  }
  json_files.emplace(key, json_record{folder, key, is_shared, std::move(*table)});
  return true;
}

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

bool helper_library::commit_json_table(const std::string& key) const {
  auto it = json_files.find(key);
  if (it == json_files.end()) return false;
  return save_file(it->second.directory, key, it->second.json_table, false);
}

const nlohmann::json* helper_library::get_json_table(const std::string& key) const {
  auto it = json_files.find(key);
  return it == json_files.end() ? nullptr : &it->second.json_table;
}

bool helper_library::set_json_value(const std::string& key, const std::string& field,
                                    nlohmann::json value) {
  auto it = json_files.find(key);
  if (it == json_files.end() || !it->second.json_table.is_object()) return false;
  it->second.json_table[field] = std::move(value);
  return true;
}

bool helper_library::create_json_table(platform::Folder folder, const std::string& key,
                                       nlohmann::json table) {
  return json_files.emplace(key, json_record{folder, key, false, std::move(table)}).second;
}

// --- files ------------------------------------------------------------------------------------

bool helper_library::file_exists(std::string_view name, platform::Folder folder) {
  return platform::file_exists(folder, name);
}

bool helper_library::save_file(platform::Folder folder, std::string_view name,
                               const nlohmann::json& value, bool as_base64) {
  const std::optional<fs::path> path = platform::resolve(folder, name);
  if (!path) {
    platform::console("Unable to save file: " + std::string(name));
    return false;
  }
  const std::string text = platform::json_encode(value);
  if (!platform::write_file_atomic(*path, as_base64 ? platform::base64_encode(text) : text)) {
    platform::console("Unable to save file: " + std::string(name));
    return false;
  }
  return true;
}

std::optional<nlohmann::json> helper_library::load_file(platform::Folder folder,
                                                        std::string_view name, bool as_base64) {
  const std::optional<fs::path> path = platform::resolve(folder, name);
  if (!path) return std::nullopt;
  if (!as_base64) return platform::json_read_file(*path);
  std::optional<std::string> content = platform::read_file(*path);
  if (content) content = platform::base64_decode(trim_string(*content));
  if (!content) return std::nullopt;
  return platform::json_decode(*content);
}

std::optional<std::string> helper_library::get_filename_from_url(std::string_view url) {
  const std::optional<std::string> path = platform::url_path(url);
  if (!path) return std::nullopt;
  const std::vector<std::string> pieces = split(trim_string(*path), "/");
  std::string last = pieces.empty() ? std::string() : trim_string(pieces.back());
  if (last.empty()) return std::nullopt;
  return last;
}

bool helper_library::delete_directory(const fs::path& path) {
  std::error_code error;
  if (!fs::is_directory(fs::symlink_status(path, error)) || !inside_app_folder(path)) {
    platform::console("Refusing to delete directory: " + path.string());
    return false;
  }
  platform::console("Deleting path " + path.string());
  delete_tree(path);
  return !fs::exists(path, error);
}

// --- strings ----------------------------------------------------------------------------------

std::string helper_library::trim_string(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && is_space(text[begin])) ++begin;
  while (end > begin && is_space(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string helper_library::get_limited_string(std::string_view text, std::size_t max,
                                               std::string_view tail) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a UTF-8 continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == max) return std::string(text.substr(0, i)) + std::string(tail);
    ++characters;
  }
  return std::string(text);
}

std::vector<std::string> helper_library::split(std::string_view text, std::string_view separator,
                                               std::vector<std::string> into) {
  std::regex pattern;
  try {
    pattern = std::regex(separator.begin(), separator.end());
  } catch (const std::regex_error&) {
    platform::console("split: invalid separator pattern: " + std::string(separator));
    return into;
  }
  const std::string subject(text);
  std::size_t piece_start = 0;
  for (auto it = std::sregex_iterator(subject.begin(), subject.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    if (it->length() == 0) continue;
    const auto match_start = static_cast<std::size_t>(it->position());
    into.push_back(subject.substr(piece_start, match_start - piece_start));
    piece_start = match_start + static_cast<std::size_t>(it->length());
  }
  into.push_back(subject.substr(piece_start));
  return into;
}

std::string helper_library::to_hex(std::string_view text) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(text.size() * 2);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    hex += digits[byte >> 4];
    hex += digits[byte & 0xF];
  }
  return hex;
}

std::optional<std::string> helper_library::from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = value(text[i]), low = value(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::string helper_library::url_encode(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      encoded += "%0D%0A";
    } else if (std::isalnum(byte) || c == ' ') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += digits[byte >> 4];
      encoded += digits[byte & 0xF];
    }
  }
  return encoded;
}

// --- tables -----------------------------------------------------------------------------------

std::size_t helper_library::get_dictionary_length(const nlohmann::json& table) {
  return table.is_object() || table.is_array() ? table.size() : 0;
}

std::string helper_library::get_concatenated_table(const nlohmann::json& table) {
  std::string text;
  auto add = [&text](const std::string& key, const nlohmann::json& value) {
    if (!text.empty()) text += ',';
    text += key + "=" + as_text(value);
  };
  if (table.is_object())
    for (const auto& [key, value] : table.items()) add(key, value);
  if (table.is_array())
    for (std::size_t i = 0; i < table.size(); ++i) add(std::to_string(i + 1), table[i]);
  return text;
}

nlohmann::json helper_library::merge_tables(const nlohmann::json& a, const nlohmann::json& b) {
  nlohmann::json merged = nlohmann::json::object();
  for (const nlohmann::json* table : {&a, &b})
    if (table->is_object())
      for (const auto& [key, value] : table->items()) merged[key] = value;
  return merged;
}

nlohmann::json helper_library::get_value_with_fallback(const nlohmann::json& table,
                                                       const std::string& key,
                                                       nlohmann::json fallback) {
  if (!table.is_object()) return fallback;
  auto it = table.find(key);
  return it == table.end() || it->is_null() ? fallback : *it;
}

std::vector<std::string> helper_library::get_dictionary_keys(const nlohmann::json& table) {
  std::vector<std::string> keys;
  if (table.is_object())
    for (const auto& [key, value] : table.items()) keys.push_back(key);
  if (table.is_array())
    for (std::size_t i = 1; i <= table.size(); ++i) keys.push_back(std::to_string(i));
  return keys;
}

std::optional<nlohmann::json> helper_library::get_random_value(const nlohmann::json& list) {
  if (!list.is_array() || list.empty()) return std::nullopt;
  return list[static_cast<std::size_t>(random_int(0, static_cast<int>(list.size()) - 1))];
}

// --- chance -----------------------------------------------------------------------------------

int helper_library::random_int(int low, int high) {
  if (high < low) std::swap(low, high);
  return std::uniform_int_distribution<int>(low, high)(random_);
}

void helper_library::reseed_from_draw(int high) {
  random_.seed(static_cast<std::mt19937::result_type>(random_int(1, high)));
}

bool helper_library::execute_random_action(int low, int high, int wanted,
                                           const std::function<void()>& action) {
  if (random_int(low, high) != wanted) return false;
  if (action) action();
  return true;
}

std::optional<std::string> helper_library::new_guid() {
  static constexpr char alphabet[] = "ABCDEF123456789";
  for (int draw = 0; draw < 20; ++draw) {
    std::string guid(36, '-');
    for (std::size_t i = 0; i < guid.size(); ++i)
      if (i != 8 && i != 13 && i != 18 && i != 23) guid[i] = alphabet[random_int(0, 14)];
    if (given_guids_.insert(guid).second) return guid;
  }
  return std::nullopt;
}

std::string helper_library::generate_key() {
  random_.seed(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string key;
  for (int i = 0; i < 5; ++i) {
    key += static_cast<char>('0' + random_int(0, 9));
    key += static_cast<char>('a' + random_int(0, 25));
  }
  return key;
}

int helper_library::scrambler_shift(std::string_view key) {
  random_.seed(scrambler_seed(key));
  const int shift = random_int(1, 20) * 5;
  reseed_from_draw(100'000'000);
  return shift;
}

std::optional<std::string> helper_library::encrypt(std::string_view text, std::string_view key) {
  return shifted_bytes(text, scrambler_shift(key));
}

std::optional<std::string> helper_library::decrypt(std::string_view text, std::string_view key) {
  return shifted_bytes(text, -scrambler_shift(key));
}

// --- display ----------------------------------------------------------------------------------

bool helper_library::has_collided(const platform::DisplayObject* a,
                                  const platform::DisplayObject* b) {
  // A removed object has no place on screen.
  if (!a || !b || a->is_removed() || b->is_removed()) return false;
  const platform::Bounds ra = a->content_bounds(), rb = b->content_bounds();
  const bool x_overlap =
      (ra.minx <= rb.minx && ra.maxx >= rb.minx) || (ra.minx >= rb.minx && ra.minx <= rb.maxx);
  const bool y_overlap =
      (ra.miny <= rb.miny && ra.maxy >= rb.miny) || (ra.miny >= rb.miny && ra.miny <= rb.maxy);
  return x_overlap && y_overlap;
}

std::optional<std::size_t> helper_library::get_object_index(const platform::Group& group,
                                                            const platform::DisplayObject* object) {
  const auto& children = group.children();
  for (std::size_t i = 0; i < children.size(); ++i)
    if (children[i].get() == object) return i;
  return std::nullopt;
}

std::optional<std::size_t> helper_library::replace_group_object(
    platform::Group& group, const platform::DisplayObject* old_object,
    std::shared_ptr<platform::DisplayObject> new_object) {
  const std::optional<std::size_t> index = get_object_index(group, old_object);
  if (!index || !new_object) return std::nullopt;
  group.insert(*index, std::move(new_object));
  return index;
}

std::shared_ptr<privacy_policy_button> helper_library::show_privacy_policy(
    std::string_view horizontal, std::string_view vertical, std::function<void()> on_tap) {
  constexpr double width = 100, height = 20;
  auto button = std::make_shared<privacy_policy_button>();
  button->background = std::make_shared<platform::Rect>(width, height, 5);
  button->background->fill = {1, 1, 1, 0.85f};
  button->privacy_policy_text =
      std::make_shared<platform::Text>("Privacy Policy", privacy_font, 14);
  button->privacy_policy_text->embossed = true;
  button->privacy_policy_text->align = platform::TextAlign::center;
  button->insert(button->background);
  button->insert(button->privacy_policy_text);

  const platform::ScreenMetrics& metrics = platform::App::current().metrics();
  if (horizontal == "left") button->x = width / 2 - 2;
  if (horizontal == "right") button->x = metrics.content_width - (width / 2 - 2);
  if (vertical == "top") button->y = height / 2 - 2;
  if (vertical == "bottom") button->y = metrics.content_height - (height / 2 - 2);

  button->background->on_tap = [on_tap = std::move(on_tap)](const platform::TapEvent&) {
    platform::open_url(platform::settings().get_string("privacy_policy.site") + "/privacy.htm");
    if (on_tap) on_tap();
    return true;
  };
  return button;
}

void helper_library::remove_scene_entirely(const std::string& name) {
  platform::SceneManager& scenes = platform::App::current().service<platform::SceneManager>();
  if (name == scenes.current_scene_name()) return;
  scenes.remove_scene(name);
  platform::ModuleRegistry& registry = platform::modules();
  if (!scenes.get_scene(name) && registry.is_loaded(name)) registry.unload(name);
}

void helper_library::handle_default_keys_press() {
  if (back_key_installed_) return;
  back_key_installed_ = true;
  platform::App::current().service<platform::Input>().add_key_listener(
      weak_from_this(), [this](const platform::KeyEvent& event) {
        if (event.name != "back" || !is_android) return false;
        // The up half of a press is swallowed too, so the system never sees the back key.
        if (event.phase != platform::KeyEvent::Phase::down) return true;
        platform::show_alert("Exit game", "Do you want to exit the game?", {"No", "Yes"},
                             [](int button) {
                               platform::App& app = platform::App::current();
                               if (button == 2)
                                 app.service<platform::NativeServices>().request_exit();
                               app.service<platform::Input>().clear_focus();
                             });
        return true;
      });
}

bool helper_library::is_module_loaded(const std::string& name) {
  if (platform::modules().is_loaded(name)) return true;
  // A plugin found is made and kept by the plugin host, so the next load finds it at once; one
  // that cannot start counts as absent.
  return platform::App::current().service<platform::PluginHost>().find(name) != nullptr;
}

std::shared_ptr<platform::Plugin> helper_library::load_module(const std::string& name) {
  return platform::App::current().service<platform::PluginHost>().find(name);
}

void helper_library::disable_console_output() {
  platform::set_console_enabled(false);
}

void helper_library::async_collect_garbage(double delay_ms) {
  // Objects are freed as they are dropped, but the allocator keeps the freed pages: hand them
  // back to the system.
  platform::timer(instance().weak_from_this(), delay_ms, [](const platform::TimerEvent&) {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
  });
}

}  // namespace game
