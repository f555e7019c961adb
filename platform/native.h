#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app.h"
#include "platform/owner.h"

namespace platform {

// What the system tells the app about its life.
enum class SystemEvent { suspend, resume, exit };

// The system's side of the app: browser, store pages, exit and lifecycle events.
//  - suspend: SDL_APP_WILLENTERBACKGROUND; resume: SDL_APP_DIDENTERFOREGROUND; exit: SDL_QUIT,
//    after which the app stops. Scripts simulate them with "suspend" and "resume".
//  - URLs open in the system browser; headless apps only record them.
class NativeServices final : public App::Service {
 public:
  using ListenerId = std::uint64_t;

  explicit NativeServices(App& app);
  ~NativeServices() override;

  // Only absolute http(s) and store links open; anything else is refused with a console line,
  // since addresses come from downloaded documents. False when refused or the system failed.
  bool open_url(std::string_view url);
  // Every URL accepted so far, in order; what a headless run would have opened.
  const std::vector<std::string>& opened_urls() const { return opened_; }

  // The store's page where the player rates this app: on iOS the App Store page of
  // `ios_app_id`; on Android the page of the app's own package in the target store, when that
  // store is one of `android_stores`. Link forms are the settings "store_links.<store>", with
  // "{id}" standing for the id. False when there is no page to open.
  bool open_rating_page(std::string_view ios_app_id, std::span<const std::string> android_stores);

  // Asks the system to end the app: listeners hear `exit`, then App::run returns.
  void request_exit();

  // In the order added, each only while its owner is there.
  ListenerId add_listener(Owner owner, std::function<void(SystemEvent)> listener);
  void remove_listener(ListenerId id);

 private:
  bool on_sdl_event(const SDL_Event& event);
  void deliver(SystemEvent event);

  App& app_;
  App::HookId hook_ = 0;
  std::vector<std::string> opened_;
  OwnedListeners<void(SystemEvent)> listeners_;
  ListenerId next_id_ = 1;
};

// Queues the SDL event by which the system announces `event`, as scripts simulate it; false when
// SDL could not queue it.
bool post_system_event(SystemEvent event);

// On the current app.
bool open_url(std::string_view url);
const std::vector<std::string>& opened_urls();

// The font the platform's own panels (alerts, stand-in plugins) write in: the setting
// "native_ui.font", a file of the resource folder.
std::string native_ui_font();

}  // namespace platform
