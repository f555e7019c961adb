/*
 * Works out which device, store and build the game runs on, and derives from that the
 * configuration keys, paths and folders that other code asks for. The constructor runs
 * init_variables, so the facts are there before the first lookup. The container flags are changed
 * afterwards through their setters and alter both the configuration key and the resource paths.
 * The rest passes requests on to platform services for scenes, the back key, plugins, the console
 * and freed memory.
 */
#include "game/lib/helper_library.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/alert.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/native.h"
#include "platform/scene.h"
#include "platform/settings.h"
#include "platform/timer.h"

namespace game {

namespace {

std::string upper(std::string text) {
  // toupper is undefined for negative values other than EOF, and the bytes of non-ASCII text can
  // be negative as plain char; hence the cast.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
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
  // The suffix goes on before the flags are taken, so is_ios and is_android mean a real device,
  // while the _or_sim flags cover both. A simulator reporting "android" ends as "android_sim" with
  // is_android false.
  if (is_emulator && platform == "ios") platform = "ios_sim";
  if (is_emulator && platform == "android") platform = "android_sim";
  is_ios = platform == "ios";
  is_ios_or_sim = is_ios || platform == "ios_sim";
  is_android = platform == "android";
  is_android_or_sim = is_android || platform == "android_sim";
  android_package_name = info.android_package_name;
  device_id = info.device_id;
  kids_category = platform::settings().get_bool("kids_category", false);
  version = info.version;
  if (is_emulator && version.empty()) version = "1.0";

  store = "google";
  // A target store other than these two stays "google"; iOS and its simulator are then "apple"
  // whatever the target says.
  if (info.target_store == "amazon" || info.target_store == "apple") store = info.target_store;
  if (is_ios_or_sim) store = "apple";

  build = "free";
  if (!version.empty()) {
    // The build is read from the start of the version text. With the target store "amazon" on
    // Android, "Paid 1.2" becomes "PAID 1.2", its first four characters are "PAID", and
    // store_build ends as "amazon_paid". A bare "FTU" has only three characters, so it stays
    // "free".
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
  // This comes after the version is read and overrides it: "Paid 1.2" on Google still gives
  // "google_free".
  if (is_ios_or_sim || store == "google") build = "free";
  store_build = store + "_" + build;

  is_apple_or_sim = store == "apple";
  is_google_or_sim = store == "google";
  is_amazon_or_sim = store == "amazon";
  is_apple = is_apple_or_sim && !is_emulator;
  is_google = is_google_or_sim && !is_emulator;
  is_amazon = is_amazon_or_sim && !is_emulator;
  // Uses the flag for a real device, so the Android simulator gets the temporary folder.
  SaveDirectory = is_android ? platform::Folder::support : platform::Folder::temporary;

  // Running this again also drops the container state and the scene to come, so the container
  // setters have to be called after it. The store configuration table is left as it was.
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

// Replaces the whole table, so pointers handed out earlier by the two getters below must not be
// used any more.
void helper_library::init_config(nlohmann::json config) {
  appstore_config = std::move(config);
}

const nlohmann::json* helper_library::get_appstore_config() const {
  std::string key = store_build;
  // Apple has one entry whatever the build, and Google has one inside a container: there the key
  // is "google", otherwise "google_free". Amazon keeps the build in its key in both cases, as in
  // "amazon_paid".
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
  // Inside a host, a game with the key "puzzle" turns "img/a.png" into "puzzle/img/a.png". The
  // host itself, or a game without a container, gets the path back unchanged.
  if (is_remote_resource() && current_container_game_key)
    return *current_container_game_key + "/" + std::string(path);
  return std::string(path);
}

void helper_library::remove_scene_entirely(const std::string& name) {
  platform::SceneManager& scenes = platform::App::current().service<platform::SceneManager>();
  if (name == scenes.current_scene_name()) return;
  scenes.remove_scene(name);
  platform::ModuleRegistry& registry = platform::modules();
  // Asks the manager again after the removal, since a scene still leaving in an effect stays there
  // and needs its module state until it is gone.
  if (!scenes.get_scene(name) && registry.is_loaded(name)) registry.unload(name);
}

void helper_library::handle_default_keys_press() {
  // Repeated calls add no second listener, which would ask about the same key press again.
  if (back_key_installed_) return;
  back_key_installed_ = true;
  // The listener holds a bare this, so it must not outlive the instance; the weak pointer names
  // that instance as its owner.
  platform::App::current().service<platform::Input>().add_key_listener(
      weak_from_this(), [this](const platform::KeyEvent& event) {
        if (event.name != "back" || !is_android) return false;
        // The up half of a press is swallowed too, so the system never sees the back key.
        if (event.phase != platform::KeyEvent::Phase::down) return true;
        platform::show_alert("Exit game", "Do you want to exit the game?", {"No", "Yes"},
                             [](int button) {
                               platform::App& app = platform::App::current();
                               // Buttons count from 1 in the order of the labels, so 2 is "Yes".
                               // Another value leaves the game running.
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

void helper_library::collect_garbage() {
  // Objects are freed as they are dropped, but the allocator keeps the freed pages: hand them
  // back to the system.
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void helper_library::async_collect_garbage(double delay_ms) {
  platform::timer(instance().weak_from_this(), delay_ms,
                  [](const platform::TimerEvent&) { collect_garbage(); });
}

}  // namespace game
