/*
 * Builds a toggle button from two pictures and keeps the pictures, the is_enabled flag and the
 * caller's callback in step. A tap on either picture leads to toggle, which changes the state
 * first and calls the callback afterwards, so the callback reads the new state from the button it
 * is given.
 */
#include "game/lib/img_button.h"

#include <filesystem>

#include "game/lib/helper_library.h"
#include "platform/log.h"

namespace game {

namespace {

// Remote resources are read from the support folder, built-in ones from the resource folder; the
// path is adjusted to the current container in both cases.
std::shared_ptr<platform::Image> game_image(const std::string& path, double width, double height) {
  const helper_library& helper = helper_library::instance();
  const platform::Folder folder =
      helper.is_remote_resource() ? platform::Folder::support : platform::Folder::resource;
  return std::make_shared<platform::Image>(folder, helper.container_get_adjusted_path(path), width,
                                           height);
}

// "images/misc/icon_music_on.png" is "icon_music_on": scripts and inspectors find each state by it.
std::string image_name(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

}  // namespace

std::shared_ptr<img_button> img_button::create(const std::string& on_path,
                                               const std::string& off_path, double width,
                                               double height, toggle_function on_toggle,
                                               bool initially_on) {
  auto button = std::make_shared<img_button>();
  button->img_enabled = game_image(on_path, width, height);
  button->img_disabled = game_image(off_path, width, height);
  button->img_enabled->name = image_name(on_path);
  button->img_disabled->name = image_name(off_path);
  button->is_enabled = initially_on;
  button->on_toggle_ = std::move(on_toggle);

  platform::Image& shown = initially_on ? *button->img_enabled : *button->img_disabled;
  platform::Image& hidden = initially_on ? *button->img_disabled : *button->img_enabled;
  shown.visible = true;
  hidden.visible = false;
  hidden.hit_testable = false;
  platform::console(initially_on ? "button new init - enabled " + on_path
                                 : "button new init - disabled " + off_path);
  // The flag and the visibility are settled by now, but the pictures are not yet in the group and
  // take no taps, so the callback must not count on either.
  if (button->on_toggle_) button->on_toggle_(*button);

  button->insert(button->img_enabled);
  button->insert(button->img_disabled);
  // The pictures are the button's children: they take taps only while it lives.
  const auto on_tap = [self = button.get()](const platform::TapEvent&) { return self->toggle(); };
  // The handler holds a plain pointer to the button. A shared_ptr would close a cycle, button to
  // picture to handler to button, and the button would never be freed.
  button->img_enabled->on_tap = on_tap;
  button->img_disabled->on_tap = on_tap;
  return button;
}

// The callback runs last, so it can turn a change down by calling set_enabled or set_disabled,
// neither of which calls it again.
bool img_button::toggle() {
  if (is_enabled)
    set_disabled();
  else
    set_enabled();
  if (on_toggle_) on_toggle_(*this);
  return true;
}

// Restores the alpha that hide sets to 0; without this the picture would be visible yet fully
// transparent.
void img_button::show(platform::Image& image) {
  image.visible = true;
  image.alpha = 1;
}

void img_button::hide(platform::Image& image) {
  image.visible = false;
  image.hit_testable = false;
  image.alpha = 0;
}

// The present state is not checked, so a repeated call ends in the same state.
void img_button::set_enabled() {
  platform::console("button - enabled ");
  is_enabled = true;
  show(*img_enabled);
  hide(*img_disabled);
}

void img_button::set_disabled() {
  platform::console("button - disabled ");
  is_enabled = false;
  show(*img_disabled);
  hide(*img_enabled);
}

}  // namespace game
