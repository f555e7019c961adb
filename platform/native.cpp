/*
 * Sends links to the system browser and turns SDL's lifecycle events into SystemEvent calls for
 * listeners. A link is checked, recorded and then, unless the app is headless, handed to SDL; a
 * rating page is first built into a link and takes the same path. Lifecycle events come in through
 * the app's event hook, whether SDL raised them or post_system_event queued them, and are passed
 * on to the listeners.
 */
#include "platform/native.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/log.h"
#include "platform/settings.h"
#include "platform/system_info.h"
#include "platform/unhandled_error.h"

namespace platform {

namespace {

// Browsers and store apps; nothing that would run a local file or a script.
constexpr std::array<std::string_view, 5> openable_schemes{"http", "https", "market", "itms-apps",
                                                           "amzn"};

bool openable(std::string_view url) {
  const auto colon = url.find("://");
  if (colon == std::string_view::npos || colon + 3 >= url.size()) return false;
  std::string scheme(url.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (std::find(openable_schemes.begin(), openable_schemes.end(), scheme) == openable_schemes.end())
    return false;
  // Refuses spaces, control characters and DEL. As `c` is unsigned, bytes from 0x80 up pass.
  return std::none_of(url.begin(), url.end(),
                      [](unsigned char c) { return c <= ' ' || c == 0x7f; });
}

// An id from a downloaded document goes into a link: everything but the unreserved characters
// is escaped, so it can only ever be the id.
std::string escape_id(std::string_view id) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : id) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High half of the byte first: '/' is 0x2F and becomes "%2F".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string store_link(const std::string& store, std::string_view id) {
  // A store other than "apple" and "amazon" gets the Google Play form as its fallback.
  const std::string fallback =
      store == "apple"    ? "https://apps.apple.com/app/id{id}?action=write-review"
      : store == "amazon" ? "https://www.amazon.com/gp/mas/dl/android?p={id}"
                          : "https://play.google.com/store/apps/details?id={id}";
  std::string link = settings().get_string("store_links." + store, fallback);
  const auto at = link.find("{id}");
  if (at == std::string::npos) {
    console("The store link of " + store + " has no {id}");
    return {};
  }
  // Replaces the four characters of the first "{id}" only.
  return link.replace(at, 4, escape_id(id));
}

bool push_sdl_event(Uint32 type) {
  SDL_Event event{};
  event.type = type;
  // SDL gives 0 for an event dropped by a filter and a negative number on error, so only 1 means
  // queued.
  return SDL_PushEvent(&event) == 1;
}

}  // namespace

NativeServices::NativeServices(App& app) : app_(app) {
  // The hook captures `this`, so the destructor has to take it out.
  hook_ = app_.add_event_hook([this](const SDL_Event& event) { return on_sdl_event(event); });
}

NativeServices::~NativeServices() {
  app_.remove_hook(hook_);
}

bool NativeServices::open_url(std::string_view url) {
  if (!openable(url)) {
    console("Refusing to open a link that is not a web or store address");
    return false;
  }
  // Recorded before the system is asked, so a link that SDL then fails to open stays in the list.
  opened_.emplace_back(url);
  if (app_.headless()) return true;
  if (SDL_OpenURL(opened_.back().c_str()) != 0) {
    console(std::string("Unable to open a link: ") + SDL_GetError());
    return false;
  }
  return true;
}

bool NativeServices::open_rating_page(std::string_view ios_app_id,
                                      std::span<const std::string> android_stores) {
  const SystemInfo& info = system_info();
  std::string store;
  std::string_view id;
  if (info.platform == "ios") {
    store = "apple";
    id = ios_app_id;
  } else if (info.platform == "android" && std::find(android_stores.begin(), android_stores.end(),
                                                     info.target_store) != android_stores.end()) {
    store = info.target_store;
    id = info.android_package_name;
  } else {
    console("No rating page for the store \"" + info.target_store + "\" on " + info.platform);
    return false;
  }
  if (id.empty()) {
    console("No app id for the rating page of " + store);
    return false;
  }
  const std::string link = store_link(store, id);
  // A link from the settings gets the same scheme check as any other.
  return !link.empty() && open_url(link);
}

void NativeServices::request_exit() {
  // The queued SDL_QUIT comes back through on_sdl_event, which tells the listeners. Only when it
  // cannot be queued are they told here and the app stopped directly, so `exit` is not delivered
  // twice.
  if (!post_system_event(SystemEvent::exit)) {
    deliver(SystemEvent::exit);
    app_.quit(0);
  }
}

NativeServices::ListenerId NativeServices::add_listener(Owner owner,
                                                        std::function<void(SystemEvent)> listener) {
  listeners_.add(next_id_, std::move(owner), std::move(listener));
  return next_id_++;
}

void NativeServices::remove_listener(ListenerId id) {
  listeners_.remove(id);
}

bool NativeServices::on_sdl_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_APP_WILLENTERBACKGROUND:
      deliver(SystemEvent::suspend);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      deliver(SystemEvent::resume);
      break;
    case SDL_QUIT:
      deliver(SystemEvent::exit);
      break;
    default:
      break;
  }
  return false;  // others (input, the app itself) hear these too
}

void NativeServices::deliver(SystemEvent event) {
  listeners_.deliver(false, [event](const auto& listener) {
    // The guard is around each listener, not around the whole round.
    run_guarded([&] { listener(event); });
    return false;
  });
}

bool open_url(std::string_view url) {
  return App::current().service<NativeServices>().open_url(url);
}

const std::vector<std::string>& opened_urls() {
  return App::current().service<NativeServices>().opened_urls();
}

std::string native_ui_font() {
  return settings().get_string("native_ui.font", "shared/fonts/fredokaone-regular.ttf");
}

bool post_system_event(SystemEvent event) {
  // These are the same pairs that on_sdl_event maps back; a change to one switch needs the other
  // changed too.
  switch (event) {
    case SystemEvent::suspend:
      return push_sdl_event(SDL_APP_WILLENTERBACKGROUND);
    case SystemEvent::resume:
      return push_sdl_event(SDL_APP_DIDENTERFOREGROUND);
    case SystemEvent::exit:
      return push_sdl_event(SDL_QUIT);
  }
  return false;
}

}  // namespace platform
