#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "game/lib/dialogs.h"
#include "platform/display.h"
#include "platform/text_field.h"

namespace game {

// The invitation dialog: the player types a friend's address, sees the kind of mail the maker's
// relay will send, and sends it there. The typed address is not kept.
class email_invite {
 public:
  static constexpr const char* module_name = "shared.scenes.email_invite";
  static constexpr const char* scene_name = "shared.scenes.email_invite";
  static constexpr const char* document = "email_invite";
  static email_invite& instance();

  static constexpr const char* subject = "Makeup and Dress up Games";
  static constexpr std::size_t min_address_length = 4;
  static constexpr std::size_t max_address_length = 100;
  static constexpr const char* length_message =
      "The email address you have entered is too long or too short!";
  static constexpr const char* invalid_message = "You have entered an invalid email!";

  void show_dialog();

  // The overlay's handler; its view, and the text field with it, go with the overlay.
  void create(platform::Group& view);
  // The preview's texts in a group at the paper's place.
  static std::shared_ptr<platform::Group> create_preview_email_text(
      const platform::DisplayObject& paper);

  // The buttons' actions; send answers whether the dialog stays open.
  bool send_email_action();
  void cancel_send_email();

  // Why an address is refused (the alert's message), or nothing. Lengths count bytes.
  static std::optional<std::string> address_problem(std::string_view address);

  std::weak_ptr<platform::TextField> text_field;

 private:
  dialog_buttons buttons_;
};

}  // namespace game
