/*
 * Runs the invitation dialog from its opening to sending or cancelling. Opening hides the ads and
 * shows an overlay whose scene passes its view to the module, which lays out the buttons, the
 * address field and a sample of the mail. Sending checks the typed address: a refused one raises
 * an alert and the dialog stays, an accepted one goes to the emailer and the dialog closes. Both
 * ways out show the banner again. The module outlives the view, so it holds the field weakly.
 */
#include "game/shared/scenes/email_invite.h"

#include "game/lib/ads_library.h"
#include "game/lib/analytics_library.h"
#include "game/lib/emailer.h"
#include "game/lib/helper_library.h"
#include "game/lib/render.h"
#include "game/shared/fonts/font.h"
#include "platform/alert.h"
#include "platform/app.h"
#include "platform/modules.h"

namespace game {

namespace {

class email_invite_scene final : public platform::Scene {
 public:
  void create(const nlohmann::json&) override { email_invite::instance().create(*view); }
};

// One paragraph of the sample mail; the offset is measured from the paper's top edge, not from its
// centre.
struct preview_line {
  std::string text;
  double offset;
  double size;
  platform::Color color;
};

}  // namespace

email_invite& email_invite::instance() {
  return platform::module_instance<email_invite>(module_name);
}

void email_invite::show_dialog() {
  ads_library::instance().hide_ads();
  platform::App::current().service<platform::SceneManager>().register_scene(
      scene_name, [] { return std::make_shared<email_invite_scene>(); });
  dialogs::instance().open_dialog(scene_name);
}

void email_invite::create(platform::Group& view) {
  // The module is kept between openings, so it starts with a fresh set instead of adding to the
  // buttons of the previous view.
  buttons_ = dialog_buttons();
  const std::shared_ptr<platform::Group> panel = dialogs::create_panel(view);
  const auto cancel = [] {
    instance().cancel_send_email();
    return false;
  };
  buttons_.add(dialogs::add_to_panel(*panel, "dialogs_common", "btn_close"), cancel);
  buttons_.add(dialogs::add_to_panel(*panel, document, "btn_send"),
               [] { return instance().send_email_action(); });
  buttons_.add(dialogs::add_to_panel(*panel, document, "btn_cancel"), cancel);
  for (const char* key : {"send_email", "address_label", "preview_label"})
    dialogs::add_to_panel(*panel, document, key);

  // The field takes the place and size of its hidden placeholder.
  if (const auto placeholder = dialogs::add_to_panel(*panel, document, "email_address")) {
    placeholder->visible = false;
    auto field = std::make_shared<platform::TextField>(placeholder->width(), placeholder->height());
    // Found, by scripts too, under the name of the place it takes.
    field->name = "email_address";
    field->x = placeholder->x;
    field->y = placeholder->y;
    field->font_file = font::fredo;
    field->font_size = 22;
    field->color = {0.6f, 0.6f, 0.6f, 1};
    field->keyboard = platform::KeyboardKind::email;
    panel->insert(field);
    text_field = field;
  }
  if (const auto paper = dialogs::add_to_panel(*panel, document, "email_preview"))
    panel->insert(create_preview_email_text(*paper));
}

std::shared_ptr<platform::Group> email_invite::create_preview_email_text(
    const platform::DisplayObject& paper) {
  auto group = std::make_shared<platform::Group>();
  group->x = paper.x;
  group->y = paper.y;
  // Lines count down from the paper's top edge.
  const double top = -paper.height() / 2;
  const platform::Color ink{0.3f, 0.3f, 0.3f, 1};
  const preview_line lines[] = {
      {std::string("Subject: ") + subject, 20, 14, ink},
      {std::string("Hi, \r\n \r\nI found a nice collection of ") + subject +
           ". I think you'll like it, give it a try!",
       80, 12, ink},
      {"Download game", 170, 12, {0.3f, 0.3f, 0.75f, 1}},
      {"Goodbye", 200, 12, ink},
  };
  for (const preview_line& line : lines) {
    auto text = std::make_shared<platform::Text>(line.text, font::fredo, line.size);
    text->embossed = true;
    text->align = platform::TextAlign::left;
    // Text wraps 30 short of the paper's width, which keeps long lines off its edges.
    text->wrap_width = paper.width() - 30;
    text->color = line.color;
    text->x = 0;
    // On a paper 300 high, top is -150, so the subject line with its offset of 20 lands at y =
    // -130.
    text->y = top + line.offset;
    group->insert(text);
  }
  return group;
}

// Length is tested first and both limits are themselves accepted: "a@b" has 3 bytes and gets the
// length message, although it lacks a dot as well. Past that, an '@' and a '.' must each occur
// somewhere in the address.
std::optional<std::string> email_invite::address_problem(std::string_view address) {
  if (address.size() < min_address_length || address.size() > max_address_length)
    return length_message;
  // The address travels in a request header: nothing that could end or bend it.
  if (address.find('@') == std::string_view::npos || address.find('.') == std::string_view::npos ||
      !emailer::is_header_safe(address))
    return invalid_message;
  return std::nullopt;
}

bool email_invite::send_email_action() {
  const auto field = text_field.lock();
  // A field that has gone reads as an empty address, which address_problem refuses as too short.
  const std::string address = field ? field->text() : std::string();
  if (const std::optional<std::string> problem = address_problem(address)) {
    platform::show_alert("Error", *problem, {"OK"});
    // True keeps the dialog open with the typed text in place, so the player can correct it.
    return true;
  }
  ads_library::instance().show_banner();
  emailer::instance().send_email(address);
  dialogs::instance().close_dialog();
  return false;
}

// Serves both the close button and the cancel button, so the two are logged alike.
void email_invite::cancel_send_email() {
  dialogs::instance().close_dialog();
  ads_library::instance().show_banner();
  analytics_library::instance().log_event("emailer", "send_cancelled");
}

}  // namespace game
