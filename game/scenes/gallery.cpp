/*
 * Runs the scene as one of two pages over a backdrop that stays: a grid of cards, or a single look
 * with its buttons. show_grid and open_look both start from new_page, which discards the page
 * before and resets the members that belong to it. `opened` therefore has a value only while a
 * look is shown, and back, ask_to_delete and delete_look decide by it. A card carries its look's
 * id, not the look, which is found again when tapped. Deleting passes the gate, then the question,
 * and ends in a rebuilt grid.
 */
#include "game/scenes/gallery.h"

#include <algorithm>

#include "game/game_config.h"
#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/helper_library.h"
#include "game/lib/parental_gate.h"
#include "game/lib/render.h"
#include "game/lib/tall_phone.h"
#include "game/main.h"
#include "game/scenes/shared.h"
#include "game/scenes/show.h"
#include "game/shared/fonts/font.h"
#include "game/shared/scenes/confirm.h"
#include "game/shared/scenes/picture_taking.h"
#include "platform/app.h"
#include "platform/owner.h"

namespace game {

namespace {

platform::SceneManager& scenes() {
  return platform::App::current().service<platform::SceneManager>();
}

std::shared_ptr<platform::Text> label(const std::string& words, double size, double wrap_width) {
  auto text = std::make_shared<platform::Text>(words, font::fredo, size);
  text->color = font::ink;
  text->align = platform::TextAlign::center;
  text->wrap_width = wrap_width;
  return text;
}

}  // namespace

void gallery::register_scene() {
  scenes().register_scene(scene_name, [] { return std::make_shared<gallery>(); });
}

std::shared_ptr<platform::DisplayObject> gallery::draw_home_button() {
  // nullptr also comes back when the layout has no such image, so the caller has to test the
  // result before inserting it.
  if (!look_gallery::enabled()) return nullptr;
  auto button = render::instance().new_positioned_image(document, "btn_gallery");
  if (!button) return nullptr;
  button->name = "btn_gallery";
  button->on_tap = [](const platform::TapEvent&) {
    scenes().go_to(scene_name, platform::SceneEffect::fade, game_config::scene_fade_time);
    return true;
  };
  return button;
}

void gallery::create(const nlohmann::json&) {
  analytics_library& analytics = analytics_library::instance();
  analytics.set_screen("gallery scene");
  analytics.log_event("gallery", "view");
  if (auto backdrop = render::instance().new_positioned_image(show_stage::document, "background")) {
    tall_phone::instance().iphone_x_fix_scale_only(*backdrop);
    // Goes into the view and not into `page`, so that changing pages leaves it in place beneath
    // them.
    view->insert(backdrop);
  }
  show_grid();
}

platform::Group& gallery::new_page() {
  if (page) page->remove_self();
  page = std::make_shared<platform::Group>();
  view->insert(page);
  // The buttons registered for the old page go with it; each page adds its own afterwards.
  buttons_ = dialog_buttons();
  grid.reset();
  look_controls.reset();
  opened.reset();
  return *page;
}

void gallery::show_grid() {
  platform::Group& group = new_page();
  render& layout = render::instance();
  for (const char* key : {"heading", "grid"})
    if (auto image = layout.new_positioned_image(document, key)) group.insert(image);
  auto back_button = layout.new_positioned_image(document, "btn_back");
  if (back_button) group.insert(back_button);
  // false because back replaces this page; buttons whose page remains after the tap return true.
  buttons_.add(back_button, [this] {
    back();
    return false;
  });

  const std::optional<nlohmann::json> well = layout.get_image_info(document, "grid");
  const std::optional<nlohmann::json> card = layout.get_image_info(document, "look_card");
  // Without both entries the cards cannot be measured. The heading and the back button are already
  // in, so the player can still leave.
  if (!well || !card) return;
  // The inset is taken off both sides, hence twice: a well 616 wide leaves 600, which makes three
  // cells of 200.
  const double width = (*well)["img_width_px"].get<double>() - 2 * well_inset;
  const double height = (*well)["img_height_px"].get<double>() - 2 * well_inset;
  grid = std::make_shared<platform::ScrollView>(width, height);
  grid->background.a = 0;
  grid->x = (*well)["center_x"].get<double>();
  grid->y = (*well)["center_y"].get<double>();
  group.insert(grid);

  // Counts looks, not cards drawn: a look that add_card leaves out still uses up its cell, and the
  // empty text appears only when there are no looks at all.
  std::size_t place = 0;
  for (const kept_look& look : look_gallery::instance().looks())
    add_card(look, place++, width / columns, (*card)["img_height_px"].get<double>() + card_gap);
  if (place == 0) {
    auto empty =
        label("No looks yet. Dress up a model and take her to the show!", 20, width - 2 * card_gap);
    layout.new_positioned_object_other_key(empty, document, "empty_text");
    group.insert(empty);
  }
}

// The thumbnail keeps the look's proportions, limited by the card's width or by thumbnail_room,
// whichever is tighter. On a card 116 wide, 100 are usable: a look of 200 by 400 would be 200
// high, is held to 128 and comes out 64 by 128, while one of 400 by 400 becomes 100 by 100. The
// look's width and height both divide here, so neither may be zero.
void gallery::add_card(const kept_look& look, std::size_t place, double cell_width,
                       double cell_height) {
  auto card = render::instance().new_image(document, "look_card");
  if (!card) return;
  // Fitted into its place on the card, as tall and thin as the model.
  const double fit =
      std::min((card->width() - 2 * thumbnail_margin) * look.height / look.width, thumbnail_room) /
      look.height;
  auto thumbnail = std::make_shared<platform::Image>(platform::Folder::support,
                                                     look_gallery::file_in_folder(look.thumbnail()),
                                                     look.width * fit, look.height * fit);
  // A damaged thumbnail leaves its look out.
  if (!thumbnail->loaded()) return;
  auto cell = std::make_shared<platform::Group>();
  cell->name = "look_" + std::to_string(look.id);
  // The remainder gives the column and the whole-number division, done before the cast, the row;
  // the half moves to the cell's middle. Place 4 is column 1, row 1, so with cells 200 wide its x
  // is 300.
  cell->x = (static_cast<double>(place % columns) + 0.5) * cell_width;
  cell->y = (static_cast<double>(place / columns) + 0.5) * cell_height;
  card->x = card->y = 0;
  cell->insert(card);
  // Offsets run from the card's centre. On a card 180 high this is 8 + 64 - 90 = -18, the middle
  // of the thumbnail's room, so a lower thumbnail is centred in it too.
  thumbnail->y = thumbnail_margin + thumbnail_room / 2 - card->height() / 2;
  cell->insert(thumbnail);
  // Keeps what stands before the first space; a date without a space is written whole.
  auto date = label(look.date.substr(0, look.date.find(' ')), 12, card->width());
  date->y = card->height() / 2 - date_from_bottom;
  cell->insert(date);
  // A tap that scrolled is no tap: the scroll view lets only still touches through.
  card->on_tap = [this, id = look.id](const platform::TapEvent&) {
    open_look(id);
    return true;
  };
  grid->insert(cell);
}

bool gallery::open_look(int id) {
  const std::optional<kept_look> look = look_gallery::instance().find(id);
  if (!look) return false;
  render& layout = render::instance();
  // Shown where and as large as the show had her.
  auto picture = std::make_shared<platform::Image>(platform::Folder::support,
                                                   look_gallery::file_in_folder(look->picture()),
                                                   look->width, look->height);
  if (!picture->loaded()) return false;
  platform::Group& group = new_page();
  // Has to follow new_page, which clears it. Both checks stand before new_page because the grid is
  // lost from there on.
  opened = look;
  picture->name = "look";
  layout.new_positioned_object_other_key(picture, show_stage::document, "girl");
  group.insert(picture);
  shared::instance().skateboarder_rotation_effect(picture, rocking_half_period_ms,
                                                  rocking_amplitude);

  // A group of their own, so that save_look_photo can hide all the buttons at once.
  look_controls = std::make_shared<platform::Group>();
  group.insert(look_controls);
  // Skips a button whose image is missing and leaves the others working. The inner lambda copies
  // what it needs, since it runs after open_look has returned.
  const auto add_button = [&](const char* key, void (gallery::*act)(), bool stays) {
    auto button = layout.new_positioned_image(document, key);
    if (!button) return;
    look_controls->insert(button);
    buttons_.add(button, [this, act, stays] {
      (this->*act)();
      return stays;
    });
  };
  add_button("btn_back", &gallery::back, false);
  add_button("btn_save", &gallery::save_look_photo, true);
  // Stays, because the tap only asks: the page changes later, and only if the answer is yes.
  add_button("btn_delete", &gallery::ask_to_delete, true);
  return true;
}

void gallery::save_look_photo() {
  // The photo is the look on the stage, as the player sees it, without the buttons.
  audio_library::instance().play_audio("picture");
  look_controls->visible = false;
  picture_taking::instance().take_screenshot();
  look_controls->visible = true;
}

void gallery::ask_to_delete() {
  if (!opened) return;
  // The gate and the question answer later, and their callbacks hold a bare `this`, so both are
  // tied to the scene's view. The outer one copies `owner` to hand it on after this method has
  // returned.
  const platform::Owner owner(*view);
  parental_gate::before_leaving(platform::owned<>(
      owner, std::function<void()>([this, owner] {
        confirm::open_dialog(
            {{"dialog_type", "yes_no"}, {"text", delete_question}},
            platform::owned<const std::string&>(
                owner, std::function<void(const std::string&)>([this](const std::string& answer) {
                  if (answer == "yes") delete_look();
                })));
      })));
}

void gallery::delete_look() {
  // Tested again, since time passes between the question and its answer.
  if (!opened) return;
  // When the look cannot be removed, it stays open and the grid is not rebuilt.
  if (!look_gallery::instance().remove_look(opened->id)) return;
  show_grid();
}

void gallery::back() {
  // show_grid empties `opened`, so a second back goes home.
  if (opened) {
    show_grid();
    return;
  }
  scenes().go_to(main::first_scene, platform::SceneEffect::fade, game_config::scene_fade_time);
}

void gallery::hide(platform::ScenePhase phase, const nlohmann::json&) {
  // Waits for the phase after the transition, so the page is still there to be drawn while it
  // fades.
  if (phase == platform::ScenePhase::did) helper_library::remove_scene_entirely(scene_name);
}

}  // namespace game
