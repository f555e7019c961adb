/*
 * Runs the makeup table: it builds a model out of stacked groups, a desk of tool pages and a side
 * menu, and lets the player dress and paint her. Touching an opener on the desk fills the side
 * menu, and a tap there ends in side_menu_tap, which swaps a worn image, changes the design to
 * paint with or adds a gem. Picking up a tool prepares its painted layers, moving it stamps on
 * those it touches, and the remover erases from them in the same way. The names of the choices
 * live in game_config and the strokes in temporary pictures; save_makeup writes the pictures
 * before leaving, and set_selected joins names and pictures again on the next visit. The model has
 * to be drawn before set_selected or a tool runs, since both work on its groups.
 */
#include "game/scenes/makeup.h"

#include <cmath>
#include <cstdint>

#include "game/lib/audio_library.h"
#include "game/lib/effects.h"
#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/input.h"
#include "platform/log.h"

namespace game {

namespace {

void play_table_voiceover() {
  game_config& config = game_config::instance();
  config.play_random(config.makeup_voiceovers_table);
}

platform::Folder picture_folder() {
  return helper_library::instance().SaveDirectory;
}

// The temporary pictures, in the order they are written.
constexpr std::array<const char*, 10> temporary_pictures = {
    "face_paint_makeup_temp",      "lipstick_makeup_temp",       "blush_makeup_right_temp",
    "blush_makeup_left_temp",      "mascara_makeup_right_temp",  "mascara_makeup_left_temp",
    "eyeshadow_makeup_right_temp", "eyeshadow_makeup_left_temp", "eyeliner_makeup_right_temp",
    "eyeliner_makeup_left_temp"};

// The image suffix is part of the file name, so a picture is found again only under the suffix it
// was written with. The constructor and reset_makeup both build their names here and so agree on
// the files.
std::string suffixed(const char* name) {
  return std::string(name) + render::instance().image_suffix + ".png";
}

// The part of a picture of `taken` (content units) that shows `box`: the wardrobe puts the head
// picture where the head image lies, whatever else the head group spans.
std::optional<platform::Capture> head_only(const std::optional<platform::Capture>& shot,
                                           const platform::Bounds& taken,
                                           const platform::Bounds& box) {
  // Without a shot, or with a zero width on either scale, there is no ratio to compute, and the
  // caller gets nothing.
  if (!shot || taken.width() <= 0 || shot->pixel_width() <= 0) return std::nullopt;
  // Pixels per content unit, taken from the width and used for both axes. A shot 800 pixels wide
  // of 400 units gives 2, so a box that starts 50 units in from the left starts at pixel 100.
  const double per_unit = shot->pixel_width() / taken.width();
  const int left = static_cast<int>(std::lround((box.minx - taken.minx) * per_unit));
  const int top = static_cast<int>(std::lround((box.miny - taken.miny) * per_unit));
  const int width = static_cast<int>(std::lround(box.width() * per_unit));
  const int height = static_cast<int>(std::lround(box.height() * per_unit));
  // A box smaller than half a pixel in either direction rounds to 0 and has no picture.
  if (width <= 0 || height <= 0) return std::nullopt;
  std::vector<std::uint8_t> rgba;
  rgba.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  // Expects a channel from 0 to 1 and rounds to the nearest byte: 0.5 is 127.5 and becomes 128. A
  // value outside that range would not fit the byte.
  const auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const platform::Color c = shot->pixel(left + x, top + y);
      // The colours are stored multiplied by their alpha, followed by the alpha itself: pure red
      // at alpha 0.5 is written as 128, 0, 0, 128.
      for (const float channel : {c.r * c.a, c.g * c.a, c.b * c.a, c.a})
        rgba.push_back(byte(channel));
    }
  // The pixel size is the rounded one that the loop filled, while the size in content units stays
  // exactly that of the box.
  return platform::Capture(width, height, box.width(), box.height(), std::move(rgba));
}

// Puts one dab at the tool's action point. The mode is set for each dab because erase_under
// switches the same layer to erasing.
void stamp(painted_layer& layer, const desk_tool& tool) {
  const platform::Point at = tool.action_point();
  layer.set_paint();
  layer.paint(at.x, at.y);
}

// The name without any side, then the side.
std::string on_side(std::string name, const char* side) {
  // Marks are removed wherever they stand in the name, so a name that already has a side gets the
  // new one instead of a second: "blush_makeup_2_left" for the right side becomes
  // "blush_makeup_2_right".
  for (const std::string_view mark : {"_right", "_left"})
    for (std::size_t at; (at = name.find(mark)) != std::string::npos;) name.erase(at, mark.size());
  return name + "_" + side;
}

// Takes off one mark at the very end, unlike on_side, which clears them throughout:
// "blush_makeup_2_left" gives "blush_makeup_2", and a name without a side comes back unchanged.
std::string without_side(const std::string& name) {
  for (const std::string_view mark : {"_right", "_left"})
    if (name.ends_with(mark)) return name.substr(0, name.size() - mark.size());
  return name;
}

}  // namespace

// The pages of the desk, in order. draw_desk_item and wipe compare against these exact strings, so
// a name changed here alone would give an empty page.
const std::vector<std::string> makeup::item_names = {
    "hair_contacts", "eyeliner",   "eyeshadow_blush",   "mascara",
    "lipstick",      "face_paint", "necklace_earrings", "crown"};

// The reference is weak, so a layer that has been destroyed or taken off the display counts as
// gone and yields null. The returned pointer keeps the layer alive while the caller uses it.
std::shared_ptr<painted_layer> saved_layer::live() const {
  std::shared_ptr<painted_layer> held = layer.lock();
  return held && !held->is_removed() ? held : nullptr;
}

// Pairs layers and file names by index alone: index 2 is the right blush in both lists. An entry
// added or moved in one list needs the same change in the other.
makeup::makeup() {
  std::array<saved_layer*, 10> all = saved_layers();
  for (std::size_t i = 0; i < all.size(); ++i) all[i]->file_name = suffixed(temporary_pictures[i]);
}

// Has to keep the order of temporary_pictures, or one kind of makeup would be written to and
// restored from the file of another.
std::array<saved_layer*, 10> makeup::saved_layers() {
  return {&saved_face_paint,     &saved_lipstick,     &saved_blush_right,     &saved_blush_left,
          &saved_mascara_right,  &saved_mascara_left, &saved_eyeshadow_right, &saved_eyeshadow_left,
          &saved_eyeliner_right, &saved_eyeliner_left};
}

// --- the scene ---------------------------------------------------------------------------------

void makeup::create(const nlohmann::json&) {
  // The pictures belong to the look, not to the scene: once made, a reset deletes them whether or
  // not the table is built at the time.
  game_config::instance().on_reset_makeup = reset_makeup;
  start_visit();
  show_scene(*view);
  // Comes after show_scene because it inserts the kept look into the groups that draw_model
  // creates there.
  set_selected();
}

// The order of insertion is the stacking order: background, model, desk, side menu and top menu,
// from back to front. capture_head later lifts the model above the rest.
void makeup::show_scene(platform::Group& group) {
  draw_background(group);
  draw_model();
  group.insert(model_group);
  draw_desk_and_items();
  group.insert(desk_group);
  side_menu =
      accessory_menu::instance().draw_side_menu({.items_x_adj_perc = side_menu_items_x_adj_perc});
  insert_if(group, side_menu);

  // The hooks outlive the scene until the next one sets its own: they act on the table only
  // while it is built.
  group.insert(draw_top_menu(
      [] {
        if (auto scene = live()) scene->capture_head();
      },
      [] {
        if (auto scene = live()) scene->go_spa();
      },
      reload));
}

// Face paint and lips use current_makeup while the other four groups use the right and left
// layers, so going through the three slots of each group and skipping the empty ones covers both
// kinds. The check on the group itself allows for a scene whose model was not drawn.
void makeup::unregister_layers() {
  painted_image& layers = painted_image::instance();
  for (const auto& group : {face_paint_group, blush_group, eyeshadow_group, eyeliner_group,
                            eyelashes_group, lips_group})
    if (group)
      for (const auto& layer :
           {group->current_makeup, group->right_current_makeup, group->left_current_makeup})
        if (layer) layers.unregister_image(*layer);
}

// The layers are unregistered first, while the groups that lead to them still exist. The base
// class comes last because the side menu is told to forget this view just before it. Nothing is
// saved here; capture_head and go_spa do that before they leave.
void makeup::destroy() {
  unregister_layers();
  for (saved_layer* saved : saved_layers()) saved->layer.reset();
  model_group.reset();
  desk_group.reset();
  accessory_menu::instance().forget_menu_of(*view);
  station::destroy();
}

// --- the model ---------------------------------------------------------------------------------

void makeup::draw_model() {
  render& layout = render::instance();
  const std::string& model = game_config::instance().selected_model_name;
  // Gives a group a first design, so that a brush picked up before anything was chosen in the side
  // menu has an image to paint with. For two-sided makeup the name has no side; make_missing_sides
  // appends it.
  const auto painted = [](const char* design) {
    auto group = std::make_shared<makeup_group>();
    group->current_file_name = design;
    return group;
  };
  model_group = std::make_shared<platform::Group>();
  insert_if(*model_group, layout.new_positioned_image(document, "body_" + model));

  // What belongs to the face goes into a group of its own, because capture_head takes its picture
  // from this group. The parts are inserted from back to front, with the head image below the
  // paint.
  head_group = std::make_shared<platform::Group>();
  head = layout.new_positioned_image(document, "head_" + model);
  insert_if(*head_group, head);
  face_paint_group = painted("face_paint_makeup_1");
  blush_group = painted("blush_makeup_1");
  contacts_group = std::make_shared<platform::Group>();
  eyeshadow_group = painted("eye_shadow_makeup_1");
  eyeliner_group = painted("eyeliner_makeup_1");
  eyelashes_group = painted("eyelashes_makeup_color_1_type_1");
  lips_group = painted("lips_makeup_1");
  for (const std::shared_ptr<platform::DisplayObject>& part :
       std::initializer_list<std::shared_ptr<platform::DisplayObject>>{
           face_paint_group, blush_group, contacts_group, eyeshadow_group, eyeliner_group,
           eyelashes_group, lips_group})
    head_group->insert(part);
  model_group->insert(head_group);

  // These lie in front of the head and outside head_group, so hair, jewels and gems are not part
  // of what capture_head photographs.
  for (auto* part : {&necklace_group, &hair_group, &earrings_group, &crown_group, &gems_group}) {
    *part = std::make_shared<platform::Group>();
    model_group->insert(*part);
  }
}

// --- the look between visits -------------------------------------------------------------------

makeup::two_sided makeup::item(const std::string& kind) {
  // Gathers what one kind of two-sided makeup needs: its group, its selections, its saved layers
  // and whether a change of design clears the strokes. The pairs are indexed by side, right before
  // left. The group is dereferenced at once, so the model has to be drawn before this is called.
  game_config& c = game_config::instance();
  if (kind == "eyeliner")
    return {*eyeliner_group,
            {&c.selected_eyeliner_right_file_name, &c.selected_eyeliner_left_file_name},
            {&saved_eyeliner_right, &saved_eyeliner_left},
            false};
  if (kind == "eyeshadow")
    return {*eyeshadow_group,
            {&c.selected_eyeshadow_right_file_name, &c.selected_eyeshadow_left_file_name},
            {&saved_eyeshadow_right, &saved_eyeshadow_left},
            true};
  if (kind == "blush")
    return {*blush_group,
            {&c.selected_blush_right_file_name, &c.selected_blush_left_file_name},
            {&saved_blush_right, &saved_blush_left},
            false};
  // The remaining kind, mascara, also catches a name that matches none above. Its layers lie in
  // eyelashes_group although the selections are named after mascara.
  return {*eyelashes_group,
          {&c.selected_mascara_right_file_name, &c.selected_mascara_left_file_name},
          {&saved_mascara_right, &saved_mascara_left},
          true};
}

void makeup::restore_image(platform::Group& group, const game_config::selection& selected) {
  // An empty selection inserts nothing; wear relies on this to take a piece off.
  if (selected) insert_if(group, render::instance().new_positioned_image(document, *selected));
}

// Brings back a single-layer makeup: the layer is made for its design first, then handed the kept
// picture. On null the group stays without a layer, and take_single_layer makes a fresh one when
// the tool is next picked up.
std::shared_ptr<painted_layer> makeup::restore_layer(makeup_group& group,
                                                     const std::string& image_name,
                                                     const std::string& brush,
                                                     const std::string& file_name) {
  auto layer = painted_image::instance().new_painted_image(document, image_name, brush,
                                                           game_config::default_clear_brush_size);
  if (!layer) return nullptr;
  layer->change_image_tmp(document, image_name, file_name);
  group.insert(layer);
  return layer;
}

// Hair, contacts and jewels come back from their names alone. Painted makeup needs both a name in
// game_config and a kept picture, since the name tells the design but not where the strokes were.
void makeup::set_selected() {
  game_config& config = game_config::instance();
  const auto kept = [](const saved_layer& saved) {
    return platform::file_exists(picture_folder(), saved.file_name);
  };
  restore_image(*hair_group, config.selected_hair_file_name);
  restore_image(*contacts_group, config.selected_contacts_file_name);

  if (config.selected_face_paint_file_name && kept(saved_face_paint)) {
    const std::string& design = *config.selected_face_paint_file_name;
    // The group takes the design over as well, so that the brush goes on with the paint she
    // already wears and not with the first one.
    face_paint_group->current_file_name = design;
    face_paint_group->current_makeup = restore_layer(
        *face_paint_group, design, config.large_brush_file_name, saved_face_paint.file_name);
    saved_face_paint.layer = face_paint_group->current_makeup;
  }
  for (const char* kind : {"eyeliner", "eyeshadow", "blush", "mascara"}) {
    two_sided sided = item(kind);
    for (side s : sides) {
      const game_config::selection& selected = *sided.selected[s];
      saved_layer& saved = *sided.saved[s];
      // A side that lacks its selection or its picture gets no layer here; make_missing_sides
      // creates it when the tool is picked up.
      if (!selected || !kept(saved)) continue;
      // The selection is stored with its side and the group's design without it:
      // "blush_makeup_2_left" sets "blush_makeup_2". If the two sides wear different designs, the
      // side restored last decides what the brush paints next.
      sided.group.current_file_name = without_side(*selected);
      // This also links the layer to its saved entry, which the single layers on either side of
      // this loop have to do themselves.
      auto layer = init_create_makeup(sided.group, s, *selected);
      if (layer) layer->change_image_tmp(document, *selected, saved.file_name);
    }
  }
  if (config.selected_lipstick_file_name && kept(saved_lipstick)) {
    const std::string& design = *config.selected_lipstick_file_name;
    lips_group->current_file_name = design;
    lips_group->current_makeup = restore_layer(*lips_group, design, config.default_brush_file_name,
                                               saved_lipstick.file_name);
    saved_lipstick.layer = lips_group->current_makeup;
  }
  restore_image(*necklace_group, config.selected_necklace_file_name);
  restore_image(*earrings_group, config.selected_earrings_file_name);
  restore_image(*crown_group, config.selected_crown_file_name);
}

// A layer that no longer lives is passed over and its file is left as it is. Call this while the
// scene still holds its layers, as capture_head and go_spa do before they navigate.
void makeup::save_makeup() {
  for (saved_layer* saved : saved_layers())
    if (std::shared_ptr<painted_layer> layer = saved->live()) layer->save(saved->file_name, false);
}

// Writes the head picture and moves on to the next scene. The result tells whether the picture was
// written, but the visit goes on in both cases, with the failure logged.
bool makeup::capture_head() {
  // With no model drawn it neither saves nor leaves the scene.
  if (!head_group) return false;
  // Brings the model in front of the desk and the menus before the picture is taken.
  static_cast<platform::Group&>(*view).to_front(model_group.get());
  const std::string& file = game_config::instance().makeup_head_file_name;
  const std::optional<std::filesystem::path> path = platform::resolve(picture_folder(), file);
  std::optional<platform::Capture> picture;
  if (path && head)
    picture = head_only(platform::capture_object(platform::App::current(), *head_group),
                        head_group->content_bounds(), head->content_bounds());
  // Written beside its place and renamed over it: a failure leaves the earlier head whole.
  const bool written = picture && picture->save_png(*path);
  if (!written)
    platform::log(platform::Severity::error, "Unable to write the head picture " + file);
  // The strokes are kept even if the head picture failed, and before go_on, while the layers are
  // still there.
  save_makeup();
  go_on();
  return written;
}

void makeup::go_spa() {
  save_makeup();
  go_back();
}

void makeup::reload() {
  game_config::instance().makeup_reinit();
  reset_makeup();
}

// Works with or without a scene, so the files are deleted by the names in the table and not
// through the saved layers. If a scene is live, its links are dropped too; otherwise save_makeup
// would write the deleted pictures again on leaving.
void makeup::reset_makeup() {
  for (const char* name : temporary_pictures)
    platform::delete_file(picture_folder(), suffixed(name));
  if (auto scene = live())
    for (saved_layer* saved : scene->saved_layers()) saved->layer.reset();
}

// --- the desk ----------------------------------------------------------------------------------

void makeup::draw_desk_and_items() {
  // The desk calls back with a page and the name of its item set, and draw_desk_item fills that
  // page.
  desk_group = std::make_shared<desk>(
      item_names, [this](platform::Group& page, int, const std::string& item_set) {
        draw_desk_item(page, item_set);
      });
  // All makeup stays on her when the set changes; only the side menu closes.
  desk_group->on_item_set_changed = [] { accessory_menu::instance().hide_menu(); };
  // The items start off to the left, a number of screen widths away, and slide in from there. The
  // offset has to be set before the slide begins.
  desk_group->desk_items_group->x =
      -desk_run_in_screens * platform::App::current().metrics().content_width;
  desk_group->slide_to_current(desk_run_in_ms);
}

// Fills one page by the name of its set; an unknown name leaves the page empty. The remover goes
// in first, so the tools lie in front of it, and it is given the set name to know which layers it
// may wipe.
void makeup::draw_desk_item(platform::Group& page, const std::string& item_set) {
  if (item_set == "hair_contacts") {
    draw_opener(page, "hair_comb_table", "hair", false);
    draw_opener(page, "contacts_container_table", "contacts", false);
  } else if (item_set == "eyeliner") {
    draw_makeup_remover(page, item_set);
    // The number ties a pencil to its design: the one drawn as "eyeliner_table_3" paints
    // "eyeliner_makeup_3".
    for (int n = 1; n <= eyeliner_count; ++n) {
      const std::string number = std::to_string(n);
      draw_sided_tool(page, "eyeliner", "eyeliner_table_" + number,
                      "eyeliner_table_reflection_" + number, "eyeliner", -35,
                      "eyeliner_makeup_" + number);
    }
  } else if (item_set == "eyeshadow_blush") {
    draw_makeup_remover(page, item_set);
    // The side menu series is spelled "eye_shadow" and the kind for item() "eyeshadow". The two
    // are not interchangeable: the first builds image names such as "eye_shadow_makeup_2", the
    // second is compared inside item().
    draw_opener(page, "eyeshadow_box_table", "eye_shadow", false);
    draw_sided_tool(page, "eyeshadow", "eyeshadow_brush_table", "eyeshadow_brush_table_reflection",
                    "eyeshadow", 10, "");
    draw_opener(page, "blush_table", "blush", false);
    draw_sided_tool(page, "blush", "blush_table_cloth", "blush_table_cloth_reflection", "blush", 0,
                    "");
  } else if (item_set == "mascara") {
    draw_makeup_remover(page, item_set);
    draw_mascara_page(page);
  } else if (item_set == "lipstick") {
    draw_makeup_remover(page, item_set);
    for (int n = 1; n <= lipstick_count; ++n) draw_lipstick(page, n);
  } else if (item_set == "face_paint") {
    draw_makeup_remover(page, item_set);
    draw_face_paint_brush(page);
  } else if (item_set == "necklace_earrings") {
    // The last argument asks for a stop item in the side menu; tapping it takes the piece off
    // again. Hair and contacts are opened without one.
    draw_opener(page, "necklace_table", "necklace", true);
    draw_opener(page, "earing_box_table", "earrings", true);
  } else if (item_set == "crown") {
    draw_opener(page, "gem_box_table", "gem", true);
    draw_opener(page, "crown_table", "crown", true);
  }
}

// Puts an item on the page whose touch opens the side menu on a series. If its image cannot be
// made, the page simply lacks the item.
void makeup::draw_opener(platform::Group& page, const std::string& key, const std::string& series,
                         bool with_stop_item) {
  auto opener = render::instance().new_positioned_image(document, key);
  if (!opener) return;
  // handle_touch uses this name to remember which item a touch has already acted on.
  opener->name = key;
  // The comb and the stands are easy to miss by their outline alone: they take touches anywhere
  // in their rectangle; the boxes and cases follow their mask.
  static const std::set<std::string> taken_anywhere = {"hair_comb_table", "necklace_table",
                                                       "gem_box_table", "crown_table"};
  opener->is_hit_test_masked = opener->is_masked && !taken_anywhere.contains(key);
  opener->on_touch = [this, series, with_stop_item](const platform::TouchEvent& event) {
    return handle_touch(event, series, with_stop_item);
  };
  page.insert(opener);
}

// Opens or closes the side menu once per touch. The first event on an item puts its name into
// touch_executed, further moves find it there and do nothing, and lifting the finger removes it so
// that the next touch acts again. The event is reported as handled in each case.
bool makeup::handle_touch(const platform::TouchEvent& event, const std::string& series,
                          bool with_stop_item) {
  using Phase = platform::TouchEvent::Phase;
  const std::string item = event.target ? event.target->name : series;
  // A new touch: a finger that slid off this item and was lifted elsewhere left it marked.
  if (event.phase == Phase::began) touch_executed.erase(item);
  if (event.phase == Phase::began || event.phase == Phase::moved) {
    // A finger that slides onto the item acts too, but one touch acts once.
    if (!touch_executed.insert(item).second) return true;
    accessory_menu& menu = accessory_menu::instance();
    // The accessories are loaded and the sound is played just when this call returns true; a touch
    // for which it returns false does neither.
    if (menu.open_close_menu(series)) {
      menu.load_accessories(
          document, series, [this](accessory_item& tapped) { side_menu_tap(tapped); },
          with_stop_item);
      audio_library::instance().play_audio("deskitem_selected", true);
    }
  } else if (event.phase == Phase::ended || event.phase == Phase::cancelled) {
    touch_executed.erase(item);
  }
  return true;
}

// Applies a tapped accessory according to its series. Worn pieces change at once, while paints
// mostly change the design that the next stroke uses.
void makeup::side_menu_tap(accessory_item& item) {
  const std::string& series = item.accessory_name;
  const std::string number = std::to_string(item.accessory_number);
  // The image name is built from the series and the number: item 3 of "hair" is "hair_makeup_3".
  const std::string image = series + "_makeup_" + number;
  // Stays empty for the stop item, and wear then removes the piece and clears its selection.
  game_config::selection chosen;
  if (!item.is_stop_item) chosen = image;
  effects::instance().scale_and_return(item.shared_from_this(), item_pulse_ms, item_pulse_scale,
                                       item_pulse_scale);
  audio_library::instance().play_audio("side_menu_item_tap", true);

  game_config& config = game_config::instance();
  if (series == "contacts" || series == "hair") {
    // The image is passed directly here instead of the optional choice, because the menus of these
    // two series are opened without a stop item.
    wear(series == "hair" ? *hair_group : *contacts_group,
         series == "hair" ? config.selected_hair_file_name : config.selected_contacts_file_name,
         image);
    config.play_random(config.makeup_voiceovers);
  } else if (series == "face_paint") {
    face_paint_group->current_file_name = image;
    // A new face paint starts on a clean face: the old layer and its picture go, and
    // take_single_layer builds a new layer when the brush is next picked up.
    discard_face_paint();
    // The name is recorded before a stroke is made. With the old picture deleted, set_selected
    // restores nothing for it until a new one has been saved.
    config.selected_face_paint_file_name = image;
  } else if (series == "blush") {
    // Just the design changes here. Blush already on the cheeks keeps its image until the brush
    // touches that side, when set_selected_makeup switches it.
    blush_group->current_file_name = image;
  } else if (series == "eye_shadow") {
    eyeshadow_group->current_file_name = image;
  } else if (series == "necklace") {
    wear(*necklace_group, config.selected_necklace_file_name, chosen);
    config.play_random(config.makeup_voiceovers);
  } else if (series == "earrings") {
    wear(*earrings_group, config.selected_earrings_file_name, chosen);
    config.play_random(config.makeup_voiceovers);
  } else if (series == "crown") {
    wear(*crown_group, config.selected_crown_file_name, chosen);
    config.play_random_specific("voice_cool_shades");
  } else if (series == "gem") {
    if (!item.is_stop_item) {
      // At the limit a further tap adds nothing. The image differs from the menu's naming: gem 2
      // is placed as "gem_accessory_2".
      if (static_cast<int>(gems_group->num_children()) < max_gems)
        place_gem(series + "_accessory_" + number);
    } else if (gems_group->num_children() > 0) {
      // New gems are inserted at the end, so the stop item takes off the latest one, one per tap.
      gems_group->children().back()->remove_self();
    }
  }
}

// Replaces whatever the group shows, so she wears one piece of a kind at a time. The selection is
// updated first because the new image is drawn from it.
void makeup::wear(platform::Group& group, game_config::selection& selected,
                  game_config::selection image) {
  group.remove_all();
  selected = std::move(image);
  restore_image(group, selected);
}

// The layer is unregistered before its pointers are dropped, since the call needs the layer
// itself. Clearing the saved link keeps save_makeup from writing the old paint again.
void makeup::discard_face_paint() {
  if (face_paint_group->current_makeup)
    painted_image::instance().unregister_image(*face_paint_group->current_makeup);
  face_paint_group->remove_all();
  face_paint_group->current_makeup.reset();
  saved_face_paint.layer.reset();
  // Else the picture of the paint wiped here would come back on the next visit.
  platform::delete_file(picture_folder(), saved_face_paint.file_name);
}

// Drops a gem at a random spot within the rectangle of the head image and makes it draggable. It
// is recorded in no selection, so set_selected has none to bring back.
void makeup::place_gem(const std::string& key) {
  auto gem = render::instance().new_image(document, key);
  if (!gem || !head) return;
  helper_library& helper = helper_library::instance();
  const platform::Bounds on_head = head->content_bounds();
  // Rounding the lower bound up and the upper one down keeps the whole numbers inside the head:
  // from 10.3 to 50.8 the draw runs from 11 to 50. The spot is in content units and is converted
  // because a gem's position is relative to its group.
  const platform::Point at = gems_group->content_to_local(
      {static_cast<double>(helper.random_int(static_cast<int>(std::ceil(on_head.minx)),
                                             static_cast<int>(std::floor(on_head.maxx)))),
       static_cast<double>(helper.random_int(static_cast<int>(std::ceil(on_head.miny)),
                                             static_cast<int>(std::floor(on_head.maxy))))});
  gem->x = at.x;
  gem->y = at.y;
  // Held apart from the listener, which the input copies for each event.
  gem->on_touch = [this, drag = std::make_shared<gem_drag>()](const platform::TouchEvent& event) {
    return gem_touch(*drag, event);
  };
  gems_group->insert(gem);
}

// Drags a gem over the head. The first move takes the focus and notes where the finger holds the
// gem, later moves follow the finger, and the end of the touch clears this so that the next drag
// measures afresh.
bool makeup::gem_touch(gem_drag& drag, const platform::TouchEvent& event) {
  using Phase = platform::TouchEvent::Phase;
  platform::DisplayObject* gem = event.target;
  if (!gem || !head) return true;
  platform::Input& input = platform::App::current().service<platform::Input>();
  // Converted to the gem group's coordinates, the same ones as the gem's x and y, so that the two
  // can be subtracted.
  const platform::Point finger = gems_group->content_to_local({event.x, event.y});
  if (event.phase == Phase::moved) {
    if (!drag.move_began) {
      input.set_focus(gem, event.id);
      drag.move_began = true;
      // Keeps the gem from jumping to the finger: with the gem at 100 and the finger at 104 the
      // offset is -4, and a finger at 120 puts the gem at 116.
      drag.finger_offset = {gem->x - finger.x, gem->y - finger.y};
      effects::instance().scale_and_return(gem->shared_from_this(), gem_pulse_ms, item_pulse_scale,
                                           item_pulse_scale);
    }
    // It slides while it touches the head and stops where it would leave it.
    if (helper_library::has_collided(gem, head.get())) {
      // The move is tried first and undone if the gem no longer touches the head. This leaves the
      // gem at its last touching position, from which a later move can still carry it on.
      drag.last_position = {gem->x, gem->y};
      gem->x = finger.x + drag.finger_offset.x;
      gem->y = finger.y + drag.finger_offset.y;
      if (!helper_library::has_collided(gem, head.get())) {
        gem->x = drag.last_position.x;
        gem->y = drag.last_position.y;
      }
    }
  } else if (event.phase == Phase::ended || event.phase == Phase::cancelled) {
    drag.move_began = false;
    input.set_focus(nullptr, event.id);
  }
  return true;
}

// --- the painting tools ------------------------------------------------------------------------

std::shared_ptr<desk_tool> makeup::draw_tool(platform::Group& page, const std::string& entry,
                                             const std::string& key,
                                             const std::string& reflection_key) {
  auto tool = desk_tool::draw_with_reflection(page, document, entry, key, reflection_key);
  // The handlers belong to the tool itself, so they hold a plain pointer; a shared one would make
  // the tool keep itself alive.
  desk_tool* self = tool.get();
  // The pick-up handlers hide the reflection, and it reappears once the tool is back in its place.
  tool->on_returned = [self] { show_if(self->reflection, true); };
  return tool;
}

// Creates the layer of one side, puts it into the group and links it to the saved entry for that
// side. On null the group is left as it was.
std::shared_ptr<painted_layer> makeup::init_create_makeup(makeup_group& group, side s,
                                                          const std::string& image_name) {
  auto layer = painted_image::instance().new_painted_image(
      document, image_name, game_config::instance().default_brush_file_name,
      game_config::default_clear_brush_size);
  if (!layer) return nullptr;
  (s == right ? group.right_current_makeup : group.left_current_makeup) = layer;
  group.insert(layer);
  // The caller passes a group and not a kind, so the kind is found by comparing addresses. Without
  // the link save_makeup would not know of the layer.
  for (const char* kind : {"eyeliner", "eyeshadow", "blush", "mascara"}) {
    two_sided sided = item(kind);
    if (&sided.group == &group) sided.saved[s]->layer = layer;
  }
  return layer;
}

std::shared_ptr<painted_layer> makeup::init_create_right_makeup(makeup_group& group,
                                                                const std::string& image_name) {
  return init_create_makeup(group, right, image_name);
}

std::shared_ptr<painted_layer> makeup::init_create_left_makeup(makeup_group& group,
                                                               const std::string& image_name) {
  return init_create_makeup(group, left, image_name);
}

// Gives both sides a layer in the current design before the tool moves: "blush_makeup_2" becomes
// "blush_makeup_2_right" and "blush_makeup_2_left". Existing layers are kept with their strokes. A
// side that is not painted gets no selection, so it is not restored on the next visit.
void makeup::make_missing_sides(const std::string& kind) {
  makeup_group& group = item(kind).group;
  if (!group.right_current_makeup)
    init_create_right_makeup(group, group.current_file_name + "_right");
  if (!group.left_current_makeup) init_create_left_makeup(group, group.current_file_name + "_left");
}

void makeup::paint_right_left_makeup(makeup_group& group, const desk_tool& tool,
                                     const std::string& kind) {
  // The sides are tested separately, so a tool that touches both at once paints both.
  for (side s : sides) {
    const std::shared_ptr<painted_layer>& layer =
        s == right ? group.right_current_makeup : group.left_current_makeup;
    if (!layer || !tool.touches(layer.get())) continue;
    stamp(*layer, tool);
    set_selected_makeup(*layer, group.current_file_name, kind, s);
  }
}

// Brings one side to the design being painted and records it. Say the right eye wears
// "eye_shadow_makeup_1_right" and design 3 is current: the first touch there stores
// "eye_shadow_makeup_3_right" and changes the image, while the left eye keeps its design until it
// is touched.
void makeup::set_selected_makeup(painted_layer& layer, const std::string& image_name,
                                 const std::string& kind, side s) {
  const std::string name = on_side(image_name, side_name(s));
  two_sided sided = item(kind);
  game_config::selection& selected = *sided.selected[s];
  // This runs on each move that touches the layer; stopping here when the design is the same keeps
  // the image from being set again, and for some kinds cleared, in the middle of a stroke.
  if (selected == name) return;
  selected = name;
  layer.change_image(document, name, sided.clears_on_change);
}

void makeup::draw_sided_tool(platform::Group& page, const std::string& entry,
                             const std::string& key, const std::string& reflection_key,
                             const std::string& kind, double rotation_deg,
                             const std::string& design) {
  auto tool = draw_tool(page, entry, key, reflection_key);
  desk_tool* self = tool.get();
  // Kind and design are captured as copies because the handler outlives the strings passed in.
  tool->on_pick_up = [this, self, kind, rotation_deg, design] {
    self->turn_to(rotation_deg);
    // The pencils and wands choose the design; the brushes paint the one the side menu chose.
    if (!design.empty()) item(kind).group.current_file_name = design;
    show_if(self->reflection, false);
    make_missing_sides(kind);
  };
  tool->on_move = [this, self, kind] { paint_right_left_makeup(item(kind).group, *self, kind); };
  tool->on_release = play_table_voiceover;
}

// Readies the one layer of the lips or the face paint when its tool is picked up. An existing
// layer gets the new design without asking for its strokes to be cleared; otherwise a layer is
// made and linked for saving.
void makeup::take_single_layer(makeup_group& group, saved_layer& saved, const std::string& brush) {
  if (group.current_makeup) {
    group.current_makeup->change_image(document, group.current_file_name, false);
    return;
  }
  group.current_makeup = painted_image::instance().new_painted_image(
      document, group.current_file_name, brush, game_config::default_clear_brush_size);
  // On failure the group has no layer, and paint_single_layer then does nothing.
  if (!group.current_makeup) return;
  group.insert(group.current_makeup);
  saved.layer = group.current_makeup;
}

// The selection is recorded by a stroke that touches the layer, so merely picking up the tool does
// not set it. The name is stored as it is, since these designs have no side.
void makeup::paint_single_layer(makeup_group& group, const desk_tool& tool,
                                game_config::selection& selected) {
  if (!group.current_makeup || !tool.touches(group.current_makeup.get())) return;
  stamp(*group.current_makeup, tool);
  selected = group.current_file_name;
}

void makeup::draw_lipstick(platform::Group& page, int n) {
  const std::string number = std::to_string(n);
  auto tool = draw_tool(page, "lipstick", "lipstick_table_" + number, "lipstick_table_reflection");
  // The lipsticks use the same reflection image, so its own position would fit one of them at
  // most; it is moved below the lipstick it belongs to.
  if (tool->reflection) tool->reflection->x = tool->x;
  desk_tool* self = tool.get();
  tool->on_pick_up = [this, self, design = "lips_makeup_" + number] {
    show_if(self->reflection, false);
    self->turn_to(-35);
    lips_group->current_file_name = design;
    take_single_layer(*lips_group, saved_lipstick, game_config::instance().default_brush_file_name);
  };
  tool->on_move = [this, self] {
    paint_single_layer(*lips_group, *self, game_config::instance().selected_lipstick_file_name);
  };
  tool->on_release = play_table_voiceover;
}

void makeup::draw_face_paint_brush(platform::Group& page) {
  auto tool = draw_tool(page, "face_paint_brush", "face_paint_brush_table",
                        "face_paint_brush_table_reflection");
  draw_opener(page, "face_paint_table", "face_paint", false);
  // The palette lies behind the brush.
  page.to_front(tool.get());
  desk_tool* self = tool.get();
  tool->on_pick_up = [this, self] {
    show_if(self->reflection, false);
    self->turn_to(-35);
    // The brush brings no design of its own: it paints the one the palette last set in the group,
    // or the first one if nothing was chosen.
    take_single_layer(*face_paint_group, saved_face_paint,
                      game_config::instance().large_brush_file_name);
  };
  tool->on_move = [this, self] {
    paint_single_layer(*face_paint_group, *self,
                       game_config::instance().selected_face_paint_file_name);
  };
}

void makeup::draw_mascara_page(platform::Group& page) {
  // Inserted before the closed tubes, so the open wands lie behind them. The group stays in place
  // and just its contents change with the colour.
  open_mascara_group = std::make_shared<platform::Group>();
  page.insert(open_mascara_group);
  for (int c = 1; c <= mascara_count; ++c) {
    auto closed = render::instance().new_positioned_image(
        document, "mascara_table_closed_" + std::to_string(c));
    if (!closed) continue;
    closed->name = "mascara_table_closed_" + std::to_string(c);
    closed->on_tap = [this, c](const platform::TapEvent&) {
      closed_mascara_tap(c);
      return true;
    };
    page.insert(closed);
  }
  // The page starts with the first colour open.
  get_open_mascara_set_for_color(1);
}

// Kept apart from the opening itself so that the first colour, opened while the page is drawn,
// makes no sound.
void makeup::closed_mascara_tap(int color_num) {
  get_open_mascara_set_for_color(color_num);
  audio_library::instance().play_audio("deskitem_selected", true);
}

// Replaces the wands on the table with those of one colour. It does nothing before the mascara
// page has been drawn.
void makeup::get_open_mascara_set_for_color(int color_num) {
  if (!open_mascara_group) return;
  open_mascara_group->remove_all();
  auto wands = std::make_shared<platform::Group>();
  const std::string colour = std::to_string(color_num);
  // The same count serves for colours and for wand types. Type 3 of colour 2 paints
  // "eyelashes_makeup_color_2_type_3".
  for (int t = 1; t <= mascara_count; ++t) {
    const std::string type = std::to_string(t);
    auto wand = draw_tool(*wands, "mascara", "mascara_table_color_" + colour + "_type_" + type,
                          "mascara_table_open_reflection");
    // The wands use one reflection image as well: it is moved to the wand's x and then shifted up.
    if (wand->reflection) {
      wand->reflection->x = wand->x;
      wand->reflection->y -= wand_reflection_lift;
    }
    desk_tool* self = wand.get();
    wand->on_pick_up = [this, self, design = "eyelashes_makeup_color_" + colour + "_type_" + type] {
      self->turn_to(-90);
      eyelashes_group->current_file_name = design;
      show_if(self->reflection, false);
      make_missing_sides("mascara");
    };
    wand->on_move = [this, self] { paint_right_left_makeup(*eyelashes_group, *self, "mascara"); };
    wand->on_release = play_table_voiceover;
  }
  open_mascara_group->insert(wands);
}

// The bottle is inserted first and stands behind the remover. The set name is copied into the
// handler, which ties this remover to the layers of its own page.
std::shared_ptr<desk_tool> makeup::draw_makeup_remover(platform::Group& page,
                                                       const std::string& item_set) {
  insert_if(page, render::instance().new_positioned_image(document, "makeup_remover_bottle"));
  auto remover =
      desk_tool::draw_with_reflection(page, document, "makeup_remover", "makeup_remover", "");
  desk_tool* self = remover.get();
  remover->on_pick_up = [self] { self->turn_to(90, 0.75); };
  // The remover wipes where it has arrived, not where it was.
  remover->on_moved = [this, self, item_set] { wipe(*self, item_set); };
  return remover;
}

// Erases one dab where the tool touches the layer. The mode is set for each dab, as stamp does,
// because both work on the same layer. The selection is left alone, so what remains of the strokes
// is still saved and restored.
void makeup::erase_under(const std::shared_ptr<painted_layer>& layer, const desk_tool& tool) {
  if (!layer || !tool.touches(layer.get())) return;
  const platform::Point at = tool.action_point();
  layer->set_erase();
  layer->erase(at.x, at.y);
}

// For makeup with two sides; lips and face paint keep their layer in current_makeup and go to
// erase_under directly.
void makeup::remove_makeup(const desk_tool& tool, makeup_group& group) {
  erase_under(group.right_current_makeup, tool);
  erase_under(group.left_current_makeup, tool);
}

// Wipes just the makeup that belongs to the page, so a remover dragged across the face on the
// eyeliner page leaves the lipstick alone. The eyeshadow and blush page covers two groups.
void makeup::wipe(const desk_tool& remover, const std::string& item_set) {
  if (item_set == "eyeliner") {
    remove_makeup(remover, *eyeliner_group);
  } else if (item_set == "eyeshadow_blush") {
    remove_makeup(remover, *eyeshadow_group);
    remove_makeup(remover, *blush_group);
  } else if (item_set == "mascara") {
    remove_makeup(remover, *eyelashes_group);
  } else if (item_set == "lipstick") {
    erase_under(lips_group->current_makeup, remover);
  } else if (item_set == "face_paint") {
    erase_under(face_paint_group->current_makeup, remover);
  }
}

}  // namespace game
