/*
 * Shows three models and starts the game with the one the player picks. create has show_scene draw
 * the picture from back to front, then lays the privacy link, the store button and the gallery's
 * button over it. The model's configured name ties the steps together: it selects her images,
 * becomes her button's name, and travels from handle_model_selection to choose_model, which stores
 * it and moves on to the next scene by way of the ads.
 */
#include "game/scenes/home.h"

#include "game/game_config.h"
#include "game/lib/ads_library.h"
#include "game/lib/ads_scene.h"
#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/helper_library.h"
#include "game/lib/misc.h"
#include "game/lib/particle_effects.h"
#include "game/lib/render.h"
#include "game/lib/tall_phone.h"
#include "game/lib/top_menu.h"
#include "game/scenes/gallery.h"
#include "game/scenes/shared.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/timer.h"

namespace game {

namespace {

// Any number other than 1 and 2 gives the third model. The reference points into the shared
// configuration, so it is not a copy of the name.
const std::string& model_name(int model) {
  const game_config& config = game_config::instance();
  return model == 1 ? config.model1_name : model == 2 ? config.model2_name : config.model3_name;
}

}  // namespace

void home::register_scene() {
  platform::App::current().service<platform::SceneManager>().register_scene(
      scene_name, [] { return std::make_shared<home>(); });
}

void home::create(const nlohmann::json&) {
  analytics_library& analytics = analytics_library::instance();
  analytics.set_screen("home scene");
  analytics.log_event("home", "view");
  show_scene(*view);

  auto privacy = helper_library::show_privacy_policy(
      "left", "bottom", [] { analytics_library::instance().log_event("home", "privacy_policy"); });
  privacy->name = "privacy_policy";
  privacy->privacy_policy_text->color = {1, 1, 1, 1};
  privacy->background->fill = {0.58f, 0.71f, 0.98f, 0.8f};
  privacy->background->stroke = {0.5f, 0.5f, 0.5f, 1};
  privacy->background->stroke_width = 1;
  view->insert(privacy);

  auto store = misc::instance().show_lumora_store_button("right", "top");
  // A store button without a background gets no tap handler but is still shown.
  if (store->background)
    store->background->on_tap = [](const platform::TapEvent&) {
      top_menu::instance().lumora_store_tap();
      return true;
    };
  view->insert(store);
  if (auto button = gallery::draw_home_button()) view->insert(button);
}

void home::show_scene(platform::Group& group) {
  game_config::instance().clean_up_scenes();
  render& layout = render::instance();
  draw_backdrop(group);
  // Insertion order is drawing order, so a model later in rocking_order stands in front of the
  // earlier ones.
  for (const rocking& motion : rocking_order) draw_model(group, motion);
  // The buttons follow all the models and so lie over them; where buttons overlap, model 1's is on
  // top.
  for (int model : {2, 3, 1}) {
    const std::string& key = model_name(model);
    auto button = layout.new_positioned_image(document, "button_" + key);
    if (!button) continue;
    // More than a label: handle_model_selection serves all three buttons and reads the choice from
    // this name.
    button->name = key;
    button->on_touch = handle_model_selection;
    group.insert(button);
  }
  if (auto title = layout.new_positioned_image(document, "title")) group.insert(title);
  group.insert(draw_home_menu());
}

// Goes from the farthest piece to the nearest: the plane and the stars are inserted between the
// sky and the background, so they pass behind whatever the background covers. A piece that cannot
// be made is left out and the rest still drawn.
void home::draw_backdrop(platform::Group& group) {
  render& layout = render::instance();
  const tall_phone& fixes = tall_phone::instance();
  if (auto sky = layout.new_positioned_image(document, "sky")) {
    fixes.iphone_x_fix_scale_shiftup(*sky);
    group.insert(sky);
  }
  if (auto plane = shared::instance().show_flying_plane()) group.insert(plane);
  if (auto stars = particle_effects::new_emitter("sky_stars.json")) {
    // y grows downwards, so subtracting raises the stars.
    stars->y -= stars_lift;
    group.insert(stars);
  }
  if (auto background = layout.new_positioned_image(document, "background")) {
    fixes.iphone_x_fix_scale_only(*background);
    group.insert(background);
  }
}

void home::draw_model(platform::Group& group, const rocking& motion) {
  const std::string& key = model_name(motion.model);
  auto model = render::instance().new_positioned_image(document, "model_" + key);
  if (!model) return;
  model->name = key;
  // The rocking is applied to the image inside, so the holder itself keeps still. The two have
  // different names: the holder has the prefix, the image the bare key.
  auto holder = std::make_shared<platform::Group>();
  holder->name = "model_" + key;
  holder->insert(model);
  group.insert(holder);
  // With no delay the rocking starts at once, without a timer. Otherwise the callback copies the
  // half period, since `motion` is a reference that need not last until the timer fires.
  if (motion.start_delay_ms <= 0) {
    shared::instance().skateboarder_rotation_effect(model, motion.half_period_ms, model_amplitude);
    return;
  }
  // The figure owns its start: once the scene is gone before the delay ends, nothing rocks.
  platform::timer(model, motion.start_delay_ms,
                  [model, half_period = motion.half_period_ms](const platform::TimerEvent&) {
                    shared::instance().skateboarder_rotation_effect(model, half_period,
                                                                    model_amplitude);
                  });
}

std::shared_ptr<platform::Group> home::draw_home_menu() {
  auto menu = std::make_shared<platform::Group>();
  // Home shows no banner, so closing the list must not bring one back.
  menu->insert(misc::instance().draw_more_games_button(document, "more_games_lumora",
                                                       more_games_scale, true));
  return menu;
}

// Shared by the three model buttons. The press only enlarges or shrinks the button to
// pressed_scale; the model is chosen when the touch is over, not when it begins.
bool home::handle_model_selection(const platform::TouchEvent& event) {
  platform::DisplayObject* button = event.target;
  if (!button) return false;
  auto& input = platform::App::current().service<platform::Input>();
  switch (event.phase) {
    case platform::TouchEvent::Phase::began:
      // Ties the rest of this touch, by its id, to the button, so its end arrives here even if the
      // finger has slid off and the scale can be put back.
      input.set_focus(button, event.id);
      button->x_scale = button->y_scale = pressed_scale;
      break;
    case platform::TouchEvent::Phase::ended:
    case platform::TouchEvent::Phase::cancelled:
      // Focus and size are restored before choose_model, which leads away from this scene.
      input.set_focus(nullptr, event.id);
      button->x_scale = button->y_scale = 1;
      choose_model(button->name);
      break;
    case platform::TouchEvent::Phase::moved:
      break;
  }
  return false;
}

void home::choose_model(const std::string& model) {
  game_config& config = game_config::instance();
  // Set before the two calls that follow and before the scene changes, so whatever reads the
  // configuration from here on finds the new choice.
  config.selected_model_name = model;
  config.makeup_reinit();
  config.dressup_reload();
  // The name is part of the sound's key, as it is of the image keys: a renamed model needs a
  // matching voice, button and figure.
  audio_library::instance().play_audio("voice_" + model);
  // No advert before the spa unless the remote configuration asks for one.
  ads_scene::instance().show_ad_and_continue(next_scene_name, ad_point, false);
}

void home::hide(platform::ScenePhase phase, const nlohmann::json&) {
  // Done as the leaving starts rather than when it is over, so that no advert lingers over the
  // transition.
  if (phase == platform::ScenePhase::will) ads_library::instance().hide_ads(true);
}

void home::destroy() {
  // Logged before the clearing, while the count still tells how much there is to remove.
  platform::console("Removing scene objects... " + std::to_string(view->num_children()));
  render::clear_display_group(*view);
  const std::string& current =
      platform::App::current().service<platform::SceneManager>().current_scene_name();
  // The name is empty when no scene is current, and then there is nothing to report.
  if (!current.empty()) platform::console("Removed scene objects " + current);
}

}  // namespace game
