/*
 * Runs the face-care station: a model with blemishes to remove and a sliding desk whose pages hold
 * the tools. Each tool is a desk_tool wired through hooks for pick-up, move, release and return,
 * and the hooks share the scene's state, above all current_makeup, the single mask layer that the
 * cloths and the mist paint, the hoses rinse and a change of page removes. Eye strips and
 * cucumbers do without desk_tool and take their own path of touch, flight and timer. The model is
 * inserted before the desk, so the tools lie over her face.
 */
#include "game/scenes/spa.h"

#include <algorithm>

#include "game/game_config.h"
#include "game/lib/audio_library.h"
#include "game/lib/effects.h"
#include "game/lib/tall_phone.h"
#include "platform/app.h"
#include "platform/input.h"
#include "platform/timer.h"

namespace game {

namespace {

platform::Point place_of(const platform::DisplayObject& object) {
  return {object.x, object.y};
}

void play_spa_voiceover() {
  game_config& config = game_config::instance();
  config.play_random(config.spa_voiceovers);
}

}  // namespace

const std::vector<std::string> spa::item_names = {"cleanser_hose",       "exfoliator_hose",
                                                  "tweezers_eye_strips", "gel_hose",
                                                  "cucumbers_mist",      "powder"};

// --- the scene ---------------------------------------------------------------------------------

void spa::create(const nlohmann::json&) {
  start_visit();
  show_scene(*view);
}

void spa::show_scene(platform::Group& group) {
  render& layout = render::instance();
  draw_background(group);
  shower = layout.new_positioned_object_other_key(particle_effects::new_emitter("shower.json"),
                                                  document, "shower_position");
  if (shower) {
    // Smaller y is higher up, so this raises the shower on the tall screen.
    if (tall_phone::instance().is_iphone_x) shower->y -= tall_shower_lift;
    group.insert(shower);
  }
  draw_model();
  group.insert(model_group);
  draw_desk_and_items();
  group.insert(desk_group);
  // The three handlers are static functions, so the menu can call them without holding on to this
  // scene.
  group.insert(draw_top_menu(go_makeup, go_home, reload));
  // Inserted last, so the sparkles lie over everything else; they stay stopped until powder_used
  // starts them.
  powder_magic = particle_effects::new_emitter("powder_star_fish.json");
  if (powder_magic) {
    powder_magic->stop();
    powder_magic->x = layout.bounds_full.cx;
    powder_magic->y = layout.bounds_full.cy;
    group.insert(powder_magic);
  }
}

void spa::destroy() {
  // The mask is unregistered while the groups it hangs in still exist; the base class's part comes
  // after the scene's own.
  remove_current_makeup();
  model_group.reset();
  station::destroy();
}

// --- the model ---------------------------------------------------------------------------------

void spa::draw_model() {
  // The layers go in from back to front: body, eyelids, blemishes, mask. A mask therefore covers
  // the dirt and freckles under it, and the eyelids can change frames without touching the rest.
  render& layout = render::instance();
  const std::string& model = game_config::instance().selected_model_name;
  model_group = std::make_shared<platform::Group>();
  insert_if(*model_group, layout.new_positioned_image(document, "model_" + model));
  eyelids_group = std::make_shared<platform::Group>();
  model_group->insert(eyelids_group);
  // draw_frame does nothing without eyelids_group, so the group is made first. Frame 1 is the open
  // eye, 5 the closed one.
  draw_frame(1);
  draw_face_issues();
  model_group->insert(face_issues_group);
  face_mask_group = std::make_shared<platform::Group>();
  model_group->insert(face_mask_group);
}

void spa::draw_face_issues() {
  render& layout = render::instance();
  const std::string& model = game_config::instance().selected_model_name;
  face_issues_group = std::make_shared<platform::Group>();
  // The hairs have a group of their own so that handle_eyebrow_collision can walk them, and tell
  // from the child count when the last is gone.
  eyebrow_hairs_group = std::make_shared<platform::Group>();
  for (int i = 1; i <= eyebrow_hair_count; ++i)
    insert_if(*eyebrow_hairs_group,
              layout.new_positioned_image(document, model + "_eyebrow_hair_" + std::to_string(i)));
  face_issues_group->insert(eyebrow_hairs_group);

  eye_puffy_right = layout.new_positioned_image(document, "eye_puffy_right");
  eye_puffy_left = layout.new_positioned_image(document, "eye_puffy_left");
  insert_if(*face_issues_group, eye_puffy_right);
  insert_if(*face_issues_group, eye_puffy_left);
  // The worn picture waits hidden at its place on the eye. worn_place remembers that spot because
  // taking a cucumber off slides the picture down, and it has to be put back for the next use.
  const auto wear = [&](eye_item& item, const char* key) {
    item.worn = layout.new_positioned_image(document, key);
    if (!item.worn) return;
    item.worn->visible = false;
    item.worn_place = place_of(*item.worn);
    face_issues_group->insert(item.worn);
  };
  wear(eye_strips[right], "eye_strip_right");
  wear(eye_strips[left], "eye_strip_left");
  wear(cucumbers[right], "eye_right_cucumber");
  wear(cucumbers[left], "eye_left_cucumber");

  dirt = layout.new_positioned_image(document, "dirt");
  freckles = layout.new_positioned_image(document, "freckles");
  insert_if(*face_issues_group, dirt);
  insert_if(*face_issues_group, freckles);

  mist_effect = particle_effects::new_multi_emitter("mist.json", mist_emitter_count);
  if (mist_effect) {
    mist_effect->stop_all();
    // Stopped and fully transparent, so the fade-in at the first spray starts from nothing.
    mist_effect->alpha = 0;
    layout.position_group(*mist_effect, document, "mist");
    face_issues_group->insert(mist_effect);
  }
}

void spa::draw_frame(int frame) {
  if (!eyelids_group) return;
  // The old frame leaves before the new one comes in, so the eyelids hold one picture at most.
  eyelids_group->remove_all();
  insert_if(*eyelids_group, render::instance().new_positioned_image(
                                document, game_config::instance().selected_model_name +
                                              "_eyelids_" + std::to_string(frame)));
}

void spa::play_eyelids(std::vector<int> frames) {
  effects::instance().play_frame_sequence(
      eyelids_group, eyelid_tick_ms, std::move(frames),
      [this](int frame, bool) { draw_frame(frame); }, false);
}

void spa::close_eyelids() {
  // Starts at 2 because the open frame 1 is already showing; open_eyelids likewise leaves out the
  // closed frame 5 and starts at 4.
  play_eyelids({2, 3, 4, 5});
}

void spa::open_eyelids() {
  play_eyelids({4, 3, 2, 1});
}

void spa::blink() {
  play_eyelids({1, 2, 3, 4, 5, 4, 3, 2, 1});
}

// Takes the mask off in a fixed order: out of the painting registry, off the face, then out of
// current_makeup. Resetting the pointer matters most, since make_face_mask refuses a new mask
// while it is set. Without a mask the call does nothing.
void spa::remove_current_makeup() {
  if (!current_makeup) return;
  painted_image::instance().unregister_image(*current_makeup);
  if (face_mask_group) render::clear_display_group(*face_mask_group);
  current_makeup.reset();
}

// --- the desk ----------------------------------------------------------------------------------

void spa::draw_desk_and_items() {
  desk_group = std::make_shared<desk>(
      item_names, [this](platform::Group& page, int, const std::string& item_set) {
        draw_desk_item(page, item_set);
      });
  // A new set in view starts with a clean face: whatever mask was on goes.
  desk_group->on_item_set_changed = [this] { remove_current_makeup(); };
  // Comes after the hook is set, so a change of set reported from here on finds it.
  desk_group->slide_to_current(desk_settle_ms);
}

// Fills one desk page, chosen by its name from item_names; an unknown name leaves the page empty.
// What is inserted later lies on top, so a table picture drawn first ends up behind its cloth.
// Each of the three hose pages gets a hose of its own, and rinse looks at the set in view to
// decide which blemish it washes.
void spa::draw_desk_item(platform::Group& page, const std::string& item_set) {
  render& layout = render::instance();
  const auto plain = [&](const char* key) {
    insert_if(page, layout.new_positioned_image(document, key));
  };
  if (item_set == "cleanser_hose") {
    plain("cleanser_table");
    draw_mask_tool(page, "cleanser", "cleanser_cloth", "cleanser_mask", 75);
    draw_hose_with_reflection(page);
  } else if (item_set == "exfoliator_hose") {
    plain("exfoliator_table");
    draw_mask_tool(page, "exfoliator", "exfoliator_cloth", "exfoliator_mask", -55);
    draw_hose_with_reflection(page);
  } else if (item_set == "tweezers_eye_strips") {
    draw_tweezers_with_reflection(page);
    plain("eye_strip_plate_table");
    draw_eye_items(page, eye_strips, true);
  } else if (item_set == "gel_hose") {
    plain("gel_table");
    draw_mask_tool(page, "gel", "gel_cloth", "gel_mask", -50);
    draw_hose_with_reflection(page);
  } else if (item_set == "cucumbers_mist") {
    auto mist = draw_desk_item_with_reflection("mist", page, "mist_table");
    mist->move_sound = "humidifier";
    // The tool owns this hook, so the hook holds it by raw pointer; a shared_ptr would make the
    // tool keep itself alive.
    mist->on_pick_up = [this, tool = mist.get()] {
      show_if(tool->reflection, false);
      // With a layer still on the face make_face_mask returns false, and the clouds are not
      // started a second time.
      if (make_face_mask("mist") && mist_effect) {
        mist_effect->start_all();
        mist_effect->fade_in(mist_effect_fade_ms);
      }
    };
    mist->on_move = [this, tool = mist.get()] { paint_face_mask(*tool); };
    mist->on_returned = [this, tool = mist.get()] {
      show_if(tool->reflection, true);
      // A change of page may have taken the veil off already; then there is nothing to fade.
      if (current_makeup) fade_mist();
    };
    plain("cucumber_plate_table");
    draw_eye_items(page, cucumbers, false);
  } else if (item_set == "powder") {
    plain("powder_table");
    auto powder = draw_desk_item_with_reflection("powder", page, "powder_cloth");
    powder->move_sound = "powder_falling";
    std::shared_ptr<platform::Emitter> puff = particle_effects::new_emitter("powder.json");
    if (puff) {
      puff->stop();
      // The puff sits at the tool's collision rectangle, where the cloth acts on the face, and
      // becomes the tool's child so that it travels with it. Without a rectangle it stays at the
      // tool's origin.
      if (powder->collision_rect) {
        puff->x = powder->collision_rect->x;
        puff->y = powder->collision_rect->y;
      }
      puff->rotation = 180;
      powder->insert(puff);
    }
    powder->on_pick_up = [tool = powder.get(), puff] {
      show_if(tool->reflection, false);
      tool->turn_to(-180);
      if (puff) puff->start();
    };
    // The powder stops as soon as the tool is let go; the reflection and the sparkles wait until
    // it is back in its place.
    powder->on_release = [this, puff] {
      if (puff) puff->stop();
      blink();
    };
    powder->on_returned = [this, tool = powder.get()] {
      show_if(tool->reflection, true);
      powder_used();
    };
  }
}

// --- the tools ---------------------------------------------------------------------------------

std::shared_ptr<desk_tool> spa::draw_desk_item_with_reflection(const std::string& entry,
                                                               platform::Group& page,
                                                               const std::string& key) {
  return desk_tool::draw_with_reflection(page, document, entry, key, key + "_reflection");
}

std::shared_ptr<desk_tool> spa::draw_mask_tool(platform::Group& page, const std::string& entry,
                                               const std::string& key, const std::string& layer,
                                               double rotation) {
  auto tool = draw_desk_item_with_reflection(entry, page, key);
  tool->move_sound = "apply_face_mask";
  // A raw pointer for the hooks below, which the tool itself owns: sharing ownership here would
  // form a cycle.
  desk_tool* self = tool.get();
  tool->on_pick_up = [this, self, layer, rotation] {
    show_if(self->reflection, false);
    self->turn_to(rotation);
    close_eyelids();
    // Does nothing while a mask is on, so picking the cloth up again carries on with the same
    // layer.
    make_face_mask(layer);
  };
  tool->on_move = [this, self] { paint_face_mask(*self); };
  tool->on_release = [this] { open_eyelids(); };
  tool->on_returned = [self] {
    game_config::instance().play_random_specific("voice_masks");
    show_if(self->reflection, true);
  };
  return tool;
}

// Builds a tool that shows one picture on the desk and another in the hand. The resting picture
// and its reflection go straight onto the page, while in_hand goes into the tool, hidden until the
// tool's own pick-up hook shows it. The caller adds its hooks and extra parts and inserts the
// returned tool into the page itself.
std::shared_ptr<desk_tool> spa::draw_held_tool(platform::Group& page, const std::string& entry,
                                               const std::string& resting_key,
                                               const std::shared_ptr<layout_image>& in_hand) {
  render& layout = render::instance();
  auto reflection = layout.new_positioned_image(document, resting_key + "_reflection");
  insert_if(page, reflection);
  auto resting = layout.new_positioned_image(document, resting_key);
  insert_if(page, resting);
  if (in_hand) {
    in_hand->visible = false;
    // Hidden at rest, the picture must still take the touch that picks the tool up.
    in_hand->hit_testable = true;
  }
  auto tool = std::make_shared<desk_tool>(in_hand, entry);
  tool->name = entry;
  tool->reflection = reflection;
  tool->resting = resting;
  // The tool stands where its resting picture lies, so the touch area matches what the player
  // sees.
  layout.position_group(*tool, document, resting_key);
  return tool;
}

std::shared_ptr<desk_tool> spa::draw_hose_with_reflection(platform::Group& page) {
  auto hose =
      draw_held_tool(page, "hose", "hose_table", render::instance().new_image(document, "hose"));
  hose->move_sound = "shower";
  std::shared_ptr<platform::Emitter> water = particle_effects::new_emitter("shower_drops.json");
  if (water) {
    water->stop();
    // The water starts 20 to the right of the collision rectangle and 20 above it: a rectangle at
    // (-40, 10) puts it at (-20, -10).
    if (hose->collision_rect) {
      water->x = hose->collision_rect->x + 20;
      water->y = hose->collision_rect->y - 20;
    }
    // Index 0 puts the water behind the hose picture; as a child of the hose it follows the hand.
    hose->insert(0, water);
  }
  desk_tool* self = hose.get();
  // Swaps the table picture for the one in the hand; on_returned below undoes each of these
  // switches, so the two must be changed together.
  hose->on_pick_up = [this, self, water] {
    show_if(self->reflection, false);
    show_if(self->resting, false);
    show_if(self->grip, true);
    if (water) water->start();
    close_eyelids();
  };
  hose->on_move = [this, self] { rinse(*self); };
  hose->on_release = [this, water] {
    open_eyelids();
    if (water) water->stop();
  };
  hose->on_returned = [self] {
    show_if(self->reflection, true);
    show_if(self->resting, true);
    show_if(self->grip, false);
    play_spa_voiceover();
  };
  page.insert(hose);
  return hose;
}

std::shared_ptr<desk_tool> spa::draw_tweezers_with_reflection(platform::Group& page) {
  render& layout = render::instance();
  // Both pictures are kept as members because handle_eyebrow_collision swaps them while the tool
  // moves. Only the open one is given to draw_held_tool; the closed one is added to the finished
  // tool.
  tweezers_active_open = layout.new_image(document, "tweezers_open");
  tweezers_active_closed = layout.new_image(document, "tweezers_closed");
  auto tweezers = draw_held_tool(page, "tweezers", "tweezers_table", tweezers_active_open);
  if (tweezers_active_closed) {
    tweezers_active_closed->visible = false;
    tweezers->insert(tweezers_active_closed);
  }
  desk_tool* self = tweezers.get();
  tweezers->on_pick_up = [this, self] {
    show_if(self->resting, false);
    show_if(tweezers_active_open, true);
    show_if(self->reflection, false);
    self->turn_to(35);
  };
  tweezers->on_move = [this, self] { handle_eyebrow_collision(*self); };
  tweezers->on_release = [this] { blink(); };
  tweezers->on_returned = [this, self] {
    show_if(self->reflection, true);
    show_if(self->resting, true);
    // After the last pluck either picture may be the one showing, so both are hidden. The next
    // pick-up then shows the open one alone.
    show_if(tweezers_active_open, false);
    show_if(tweezers_active_closed, false);
  };
  page.insert(tweezers);
  return tweezers;
}

void spa::handle_eyebrow_collision(desk_tool& tweezers) {
  if (!eyebrow_hairs_group) return;
  const auto hairs = eyebrow_hairs_group->children();
  const std::size_t count = std::min<std::size_t>(hairs.size(), eyebrow_hair_count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::shared_ptr<platform::DisplayObject>& hair = hairs[i];
    if (!tweezers.touches(hair.get())) continue;
    audio_library::instance().play_audio("tweezers");
    if (tweezers_active_open && tweezers_active_closed) {
      // Each touched hair flips the pictures, which makes the tweezers snap. One hair turns open
      // into closed; two hairs in the same move flip twice and leave them as they were.
      const bool was_open = tweezers_active_open->visible;
      tweezers_active_open->visible = !was_open;
      tweezers_active_closed->visible = was_open;
    }
    platform::transition_to(hair, {{"alpha", 0}, {"y", hair->y + hair_fall_distance}},
                            {.time_ms = hair_fall_ms, .on_complete = [this, gone = hair.get()] {
                               gone->remove_self();
                               // A hair leaves the group only when its fall ends, so the count
                               // reaches 0, and the praise is heard, after the last one has faded.
                               if (eyebrow_hairs_group->num_children() == 0)
                                 audio_library::instance().play_audio("voice_neat_eyebrows");
                             }});
  }
}

// Puts a new empty mask layer on the face. False means no layer was made, because one is already
// on, the face has no group for it, or the layer could not be created; callers use this to start
// effects only with a fresh mask.
bool spa::make_face_mask(const std::string& layer) {
  if (current_makeup || !face_mask_group) return false;
  const game_config& config = game_config::instance();
  current_makeup = painted_image::instance().new_painted_image(
      document, layer, config.large_brush_file_name, game_config::large_clear_brush_size);
  if (!current_makeup) return false;
  face_mask_group->insert(current_makeup);
  return true;
}

void spa::paint_face_mask(const desk_tool& tool) {
  if (!current_makeup || !tool.touches(current_makeup.get())) return;
  const platform::Point at = tool.action_point();
  // The mode stays with the layer, and rinse leaves it erasing, so it is set again before each
  // stroke.
  current_makeup->set_paint();
  current_makeup->paint(at.x, at.y);
}

void spa::rinse(const desk_tool& tool) {
  // Without a mask under the hose nothing happens at all: a blemish fades only while a mask is
  // being washed off.
  if (!current_makeup || !tool.touches(current_makeup.get())) return;
  const platform::Point at = tool.action_point();
  current_makeup->set_erase();
  current_makeup->erase(at.x, at.y);
  const std::string& item_set = current_itemset_name();
  const std::shared_ptr<layout_image>& blemish = item_set == "cleanser_hose"     ? dirt
                                                 : item_set == "exfoliator_hose" ? freckles
                                                                                 : nullptr;
  // Each rinsing move takes one step off the blemish's alpha, and max stops it at 0 when less than
  // a step is left. The gel hose has no blemish and only rinses. Nothing raises the alpha again,
  // so dirt and freckles stay faded for the rest of the visit.
  if (blemish) blemish->alpha = std::max(0.0, blemish->alpha - rinse_fade_step);
}

void spa::fade_mist() {
  // Holding the old veil here keeps it alive until the timer fires, so the comparison below cannot
  // mistake a newer layer at a reused address for it. The timer runs as long as the fade, so the
  // veil is already invisible when it is removed.
  std::shared_ptr<painted_layer> faded = current_makeup;
  platform::transition_to(faded, {{"alpha", 0}}, {.time_ms = mist_fade_ms});
  // The fade's end belongs to the face, not to the veil: a swipe may have taken the veil already,
  // and the face may by then wear a new mask that must stay.
  platform::timer(face_mask_group, mist_fade_ms, [this, faded](const platform::TimerEvent&) {
    if (current_makeup == faded) remove_current_makeup();
    // A new spray has started a veil of its own; its clouds stay.
    if (current_makeup && current_makeup->image_name == "mist") return;
    // Also reached when another kind of mask is on by now: that mask stays, but the clouds of the
    // finished spray still have to go.
    if (mist_effect) mist_effect->fade_out(mist_effect_fade_ms);
    play_spa_voiceover();
  });
}

void spa::powder_used() {
  // A second use during the fade does not restart the sparkles and only speaks the voice-over. The
  // alpha is put back to 1 because the last run ended at 0.
  if (!is_powder_magic_playing && powder_magic) {
    powder_magic->alpha = 1;
    powder_magic->start();
    is_powder_magic_playing = true;
    platform::transition_to(powder_magic, {{"alpha", 0}},
                            {.time_ms = sparkle_fade_ms, .on_complete = [this] {
                               is_powder_magic_playing = false;
                               powder_magic->stop();
                             }});
    audio_library::instance().play_audio("powder_sparkles");
  }
  play_spa_voiceover();
}

// --- eye strips and cucumbers ------------------------------------------------------------------

void spa::draw_eye_items(platform::Group& page, std::array<eye_item, 2>& items, bool strips) {
  render& layout = render::instance();
  // The keys are indexed by side, so they rely on right being 0 and left being 1, the same
  // numbering the item pairs use.
  const char* keys[2] = {strips ? "eye_strip_right_table" : "cucumber_right_eye_table",
                         strips ? "eye_strip_left_table" : "cucumber_left_eye_table"};
  for (int side : {right, left}) {
    eye_item& item = items[static_cast<std::size_t>(side)];
    item.on_desk = layout.new_positioned_image(document, keys[side]);
    if (!item.on_desk) continue;
    item.on_desk->name = keys[side];
    item.desk_place = place_of(*item.on_desk);
    // item is an element of the scene's own pair, not a local copy, so the hook may refer to it
    // after this method returns.
    item.on_desk->on_touch = [this, &item, strips](const platform::TouchEvent& event) {
      return eye_item_touch(event, item, strips);
    };
    page.insert(item.on_desk);
  }
}

// Lets the finger carry a strip or cucumber and, once let go, sends it flying to its eye. It takes
// the touch in every phase. A tap without a move skips the drag part and still starts the flight.
bool spa::eye_item_touch(const platform::TouchEvent& event, eye_item& item, bool strip) {
  auto& input = platform::App::current().service<platform::Input>();
  platform::DisplayObject& on_desk = *item.on_desk;
  using Phase = platform::TouchEvent::Phase;
  switch (event.phase) {
    case Phase::began:
      if (strip) audio_library::instance().play_audio("eye_strips", true);
      break;
    case Phase::moved:
      if (!item.move_began) {
        item.move_began = true;
        input.set_focus(&on_desk, event.id);
        // A flight still under way is stopped before the offset is measured, or it would go on
        // pulling the item away from the finger.
        item.flight.cancel();
        // The offset keeps the item from jumping under the finger: an item at x 100 touched at 90
        // gets 10, so a finger at 150 holds it at 160.
        item.finger_offset = {on_desk.x - event.x, on_desk.y - event.y};
      }
      on_desk.x = event.x + item.finger_offset.x;
      on_desk.y = event.y + item.finger_offset.y;
      break;
    case Phase::ended:
    case Phase::cancelled: {
      // A cancelled touch ends like a lifted finger, so neither the focus nor move_began stays set
      // for the next touch.
      input.set_focus(nullptr, event.id);
      item.move_began = false;
      // Let go anywhere, it flies onto its eye: the strips to the puffy eyes under them.
      const bool is_right = &item == &eye_strips[right] || &item == &cucumbers[right];
      const std::shared_ptr<layout_image>& target =
          strip ? (is_right ? eye_puffy_right : eye_puffy_left) : item.worn;
      // Without a target or a page to move in, the item stays where it was let go.
      if (!target || !on_desk.parent()) break;
      // The eye's centre is in content coordinates, but the item moves in those of its page, which
      // slides with the desk. With the page's origin at x 300, an eye at 200 becomes -100.
      const platform::Point to =
          on_desk.parent()->content_to_local({target->center_x, target->center_y});
      item.flight.cancel();
      item.flight = platform::transition_to(
          item.on_desk, {{"x", to.x}, {"y", to.y}},
          {.time_ms = eye_item_flight_ms,
           .on_complete = [this, &item, strip] { eye_item_arrived(item, strip); }});
      break;
    }
  }
  return true;
}

void spa::eye_item_arrived(eye_item& item, bool strip) {
  // An item counts as arrived once: a repeated arrival stops here, so it cannot start a second
  // rest timer.
  if (item.is_on_eye || !item.worn) return;
  item.on_desk->visible = false;
  item.worn->visible = true;
  item.is_on_eye = true;
  const std::array<eye_item, 2>& pair = strip ? eye_strips : cucumbers;
  // The first of a pair to land returns here; whichever lands second starts the rest for both.
  if (!pair[right].is_on_eye || !pair[left].is_on_eye) return;
  platform::timer(face_issues_group, eye_rest_ms, [this, strip](const platform::TimerEvent&) {
    if (strip)
      take_off_strips();
    else
      take_off_cucumbers();
  });
}

// The puffy eyes vanish behind the strips before these slide off. Nothing is put back afterwards:
// the desk pictures stay hidden and is_on_eye stays true, so the strips serve once per visit,
// unlike the cucumbers.
void spa::take_off_strips() {
  show_if(eye_puffy_right, false);
  show_if(eye_puffy_left, false);
  play_spa_voiceover();
  for (eye_item& strip : eye_strips)
    if (strip.worn)
      platform::transition_to(strip.worn,
                              {{"alpha", 0}, {"y", strip.worn->y + eye_item_fall_distance}},
                              {.time_ms = eye_item_fall_ms});
}

void spa::take_off_cucumbers() {
  for (int side : {right, left}) {
    eye_item& item = cucumbers[static_cast<std::size_t>(side)];
    if (!item.worn || !item.on_desk) continue;
    // Both cucumbers fall for the same time, and last is true only for the left one, so the
    // voice-over is spoken once for the pair.
    platform::transition_to(
        item.worn, {{"alpha", 0}, {"y", item.worn->y + eye_item_fall_distance}},
        {.time_ms = eye_item_fall_ms, .on_complete = [&item, last = side == left] {
           // Back on the plate, fading in, ready for another rest.
           item.on_desk->x = item.desk_place.x;
           item.on_desk->y = item.desk_place.y;
           // Made transparent before it is shown, so the fade-in below starts from nothing.
           item.on_desk->alpha = 0;
           item.on_desk->visible = true;
           // Clearing the flag lets eye_item_arrived accept this cucumber again; left set, the
           // next landing would be ignored.
           item.is_on_eye = false;
           item.worn->visible = false;
           // The fall left the worn picture transparent and too low. Both are undone while it is
           // hidden, so the next landing shows it whole and on the eye.
           item.worn->alpha = 1;
           item.worn->x = item.worn_place.x;
           item.worn->y = item.worn_place.y;
           platform::transition_to(item.on_desk, {{"alpha", 1}}, {.time_ms = cucumber_fade_in_ms});
           if (last) play_spa_voiceover();
         }});
  }
}

// --- navigation --------------------------------------------------------------------------------

void spa::go_makeup() {
  go_on();
}

void spa::go_home() {
  go_back();
}

void spa::reload() {
  // The top menu rebuilds the scene through the cut-scene; the spa keeps nothing to hand over.
}

}  // namespace game
