/*
 * Draws a one-line editable box and routes typing to whichever field holds the keyboard. A tap, or
 * set_keyboard_focus, goes to Keyboard::set_focus, which switches the editing state and sends the
 * ended and began events. Typed text arrives through the Input listener. Backspace and return
 * start as SDL events, are injected into Input under key names and come back through on_key.
 * Changes to a field's text and state ask for a redraw where needed, and listeners are told after
 * the change is in place.
 */
#include "platform/text_field.h"

#include <SDL.h>

#include <algorithm>

#include "platform/native.h"

namespace platform {

namespace {

constexpr double padding = 6;
constexpr double caret_width = 1.5;
constexpr Color box_colour{1, 1, 1, 1};
constexpr Color edge_colour{0.65f, 0.65f, 0.65f, 1};
constexpr Color editing_edge_colour{0.2f, 0.5f, 0.95f, 1};
constexpr Color placeholder_colour{0.7f, 0.7f, 0.7f, 1};

// Drops the last UTF-8 character, continuation bytes and all.
void pop_character(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
  // The loop has removed the continuation bytes, so this takes the lead byte or a plain ASCII one.
  // For "é" (C3 A9) the loop drops A9 and this line drops C3.
  if (!text.empty()) text.pop_back();
}

}  // namespace

TextField::TextField(double width, double height)
    : font_file(native_ui_font()), width_(width), height_(height) {
  on_tap = [this](const TapEvent&) {
    App::current().service<Keyboard>().set_focus(this);
    return true;
  };
}

void TextField::notify(TextInputEvent event) {
  auto listener = on_user_input;  // it may replace itself or remove the field
  if (!listener) return;
  event.target = this;
  listener(event);
}

void TextField::draw_self(RenderContext& context, const Affine& to_target, float opacity) const {
  const Bounds box = local_bounds();
  const double cx = (box.minx + box.maxx) / 2, cy = (box.miny + box.maxy) / 2;

  Rect background(width_, height_, 4);
  background.x = cx;
  background.y = cy;
  background.fill = box_colour;
  background.stroke = editing_ ? editing_edge_colour : edge_colour;
  background.stroke_width = editing_ ? 2 : 1;
  background.draw(context, to_target, opacity);

  const std::string& shown = text_.empty() ? placeholder : text_;
  double text_width = 0;
  if (!shown.empty()) {
    // A Text takes its font and size only when constructed, so a change of either needs a new one.
    // Other changes go through set_text, and Text renders again only if the string differs.
    if (!label_ || label_size_ != font_size || label_font_ != font_file) {
      label_ = std::make_shared<Text>(shown, font_file, font_size);
      label_font_ = font_file;
      label_size_ = font_size;
    }
    label_->set_text(shown);
    label_->color = text_.empty() ? placeholder_colour : color;
    label_->anchor_x = 0;
    label_->anchor_y = 0.5;
    text_width = label_->width();
  }
  // For a box 100 wide the inner width is 88. Text 120 wide then scrolls by 120 + 1.5 - 88 = 33.5,
  // which puts the caret's right edge at 94, exactly at the right padding.
  const double inner = std::max(0.0, width_ - 2 * padding);
  // While typing, the end of a long text stays in view.
  const double scrolled =
      editing_ && !text_.empty() ? std::max(0.0, text_width + caret_width - inner) : 0;
  const double text_x = box.minx + padding - scrolled;
  if (!shown.empty()) {
    label_->x = text_x;
    label_->y = cy;
    label_->set_mask(clip_);
    // The label moves left as the text scrolls, so the mask is shifted back by the same amount and
    // stays centred on the box.
    label_->mask_x = cx - text_x;
    label_->mask_y = 0;
    label_->mask_scale_x = inner;
    label_->mask_scale_y = height_;
    label_->draw(context, to_target, opacity);
  }

  if (!editing_) return;
  Rect caret(caret_width, font_size * 1.15);
  // With no text the caret stands before the placeholder, not after it.
  caret.x = text_x + (text_.empty() ? 0 : text_width) + caret_width / 2;
  caret.y = cy;
  caret.fill = color;
  caret.draw(context, to_target, opacity);
}

Keyboard::Keyboard(App& app) : app_(app) {
  Input& input = app_.service<Input>();
  // Owned by this service, so they end with it.
  input.add_text_listener(*this, [this](std::string_view text) { return on_text(text); });
  input.add_key_listener(*this, [this](const KeyEvent& event) { return on_key(event); });
  // Unlike the listeners, the hook is tied to the app and captures this, so the destructor has to
  // remove it.
  hook_ = app_.add_event_hook([this](const SDL_Event& event) { return on_sdl_event(event); });
}

Keyboard::~Keyboard() {
  app_.remove_hook(hook_);
  if (focus()) SDL_StopTextInput();
}

// A removed field counts as no focus even while something still owns it. The cast holds because
// set_focus is the one place that stores an object here, and it stores a TextField.
TextField* Keyboard::focus() const {
  auto object = focus_.lock();
  return object && !object->is_removed() ? static_cast<TextField*>(object.get()) : nullptr;
}

// The field must be owned by a shared_ptr, since shared_from_this is used on it. Asking for the
// field that already has the keyboard does nothing and sends no events.
void Keyboard::set_focus(TextField* field) {
  TextField* old = focus();
  if (old == field) return;
  // Cleared before the "ended" event, so a listener that asks for the focus no longer finds the
  // old field.
  focus_.reset();
  if (old) {
    const auto keep = old->shared_from_this();
    old->editing_ = false;
    old->notify({TextInputEvent::Phase::ended, old->text_, {}, {}, nullptr});
  }
  if (!field || field->is_removed()) {
    SDL_StopTextInput();
    return;
  }
  const auto keep = field->shared_from_this();
  focus_ = keep;
  field->editing_ = true;
  SDL_StartTextInput();
  app_.request_draw();
  // Sent last, so the listener already sees the field editing and holding the focus.
  field->notify({TextInputEvent::Phase::began, field->text_, {}, {}, nullptr});
}

bool Keyboard::on_text(std::string_view text) {
  TextField* field = focus();
  if (!field) return false;
  // The listener may remove the field from the display; this reference keeps it alive until the
  // call is over.
  const auto keep = field->shared_from_this();
  std::string old = field->text_;
  field->text_.append(text);
  app_.request_draw();
  field->notify(
      {TextInputEvent::Phase::editing, field->text_, std::move(old), std::string(text), nullptr});
  return true;
}

bool Keyboard::on_key(const KeyEvent& event) {
  if (event.name != "backspace" && event.name != "return") return false;
  TextField* field = focus();
  if (!field) return false;
  // The release of a key is claimed too, but only the press acts on the text.
  if (event.phase != KeyEvent::Phase::down) return true;
  const auto keep = field->shared_from_this();
  if (event.name == "return") {
    field->notify({TextInputEvent::Phase::submitted, field->text_, {}, {}, nullptr});
    set_focus(nullptr);
    return true;
  }
  // Backspace in an empty field is still claimed, but sends no editing event as nothing changed.
  if (field->text_.empty()) return true;
  std::string old = field->text_;
  pop_character(field->text_);
  app_.request_draw();
  field->notify({TextInputEvent::Phase::editing, field->text_, std::move(old), {}, nullptr});
  return true;
}

// Backspace and return reach the field as key names, the same way a script's "key" sends them.
bool Keyboard::on_sdl_event(const SDL_Event& event) {
  if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return false;
  const auto code = event.key.keysym.scancode;
  const char* name = code == SDL_SCANCODE_BACKSPACE                                 ? "backspace"
                     : code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER ? "return"
                                                                                    : nullptr;
  // With no field editing, the event is left to others and no key is injected.
  if (!name || !focus()) return false;
  return app_.service<Input>().inject_key(
      name, event.type == SDL_KEYDOWN ? KeyEvent::Phase::down : KeyEvent::Phase::up);
}

void set_keyboard_focus(TextField* field) {
  App::current().service<Keyboard>().set_focus(field);
}

}  // namespace platform
