#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/input.h"

namespace platform {

class TextField;

// The keyboard a field asks for; recorded, as the desktop has one keyboard for all.
enum class KeyboardKind { text, email, number, url, phone };

struct TextInputEvent {
  // began: the field got the keyboard; editing: its text changed; submitted: return was
  // pressed; ended: the field lost the keyboard.
  enum class Phase { began, editing, submitted, ended };
  Phase phase = Phase::began;
  std::string text;            // the field's text now
  std::string old_text;        // editing: before the change
  std::string new_characters;  // editing: what was typed, "" for a deletion
  TextField* target = nullptr;
};

// A single-line text input. A tap gives it the keyboard; typed text (SDL text input, or a
// script's "type") goes in at the end, backspace takes the last character away, return submits
// and ends editing. Drawn as a white box with the text, or the placeholder while empty, and a
// caret while it has the keyboard; text too long for the box scrolls so its end stays in view.
class TextField : public DisplayObject {
 public:
  TextField(double width, double height);

  std::string font_file;  // of the resource folder; the platform's own font by default
  double font_size = 18;
  Color color{0, 0, 0, 1};
  std::string placeholder;
  KeyboardKind keyboard = KeyboardKind::text;
  std::function<void(const TextInputEvent&)> on_user_input;

  const std::string& text() const { return text_; }
  // Sets the text without an event, as the player did not type it.
  void set_text(std::string text) { text_ = std::move(text); }
  bool has_keyboard() const { return editing_; }

  double width() const override { return width_; }
  double height() const override { return height_; }
  void set_size(double w, double h) override { width_ = w, height_ = h; }

 protected:
  void draw_self(RenderContext& context, const Affine& to_target, float alpha) const override;

 private:
  friend class Keyboard;
  void notify(TextInputEvent event);

  double width_, height_;
  std::string text_;
  bool editing_ = false;
  // What draws the text, remade when font or size change, and the clip that keeps it in the box.
  mutable std::shared_ptr<Text> label_;
  mutable std::string label_font_;
  mutable double label_size_ = 0;
  std::shared_ptr<Mask> clip_ = Mask::solid(1, 1);
};

// Which field typing goes to, one at a time.
class Keyboard final : public App::Service {
 public:
  explicit Keyboard(App& app);
  ~Keyboard() override;

  // Ends editing of the field that had it ("ended"), then begins editing of `field` ("began").
  // nullptr only ends editing.
  void set_focus(TextField* field);
  TextField* focus() const;

 private:
  bool on_text(std::string_view text);
  bool on_key(const KeyEvent& event);
  bool on_sdl_event(const SDL_Event& event);

  App& app_;
  std::weak_ptr<DisplayObject> focus_;
  App::HookId hook_ = 0;
};

// On the current app.
void set_keyboard_focus(TextField* field);

}  // namespace platform
