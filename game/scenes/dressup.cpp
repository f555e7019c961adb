/*
 * Dresses the model and sends her picture on to the next station. The table of categories ties
 * each icon to a layer of the model and to a choice in the session's config, so one path serves
 * them all: an icon opens its side menu, a tapped item empties the layer, and the new piece is
 * drawn and remembered. Building the scene replays the remembered choices, some of them made at
 * the makeup table and scaled from that document's sizes to this one's. The layers must exist
 * before anything is drawn on them, and the bar before the model is fitted above it.
 */
#include "game/scenes/dressup.h"

#include <algorithm>

#include "game/lib/ads_library.h"
#include "game/lib/analytics_library.h"
#include "game/lib/audio_library.h"
#include "game/lib/effects.h"
#include "game/lib/helper_library.h"
#include "game/lib/particle_effects.h"
#include "game/lib/render_setup.h"
#include "platform/app.h"
#include "platform/capture.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/owner.h"
#include "platform/transition.h"

namespace game {

namespace {

using config = game_config;

// The entry's base size, or nothing when the document has no such entry.
std::optional<std::pair<double, double>> entry_size(std::string_view document,
                                                    const std::string& key) {
  const nlohmann::json* table = helper_library::instance().get_scene_table(document);
  const std::optional<std::string> member = table ? render::member_name(*table, key) : std::nullopt;
  if (!member) return std::nullopt;
  const nlohmann::json& fields = (*table)[*member];
  // A missing size is read with 0.0 as its fallback, so callers that divide by a size first check
  // that it is above 0.
  return std::pair{helper_library::get_typed_value(fields, "img_width_px", 0.0),
                   helper_library::get_typed_value(fields, "img_height_px", 0.0)};
}

// Series "top" and number 3 give "top_makeup_3"; the same key names the layout entry and the
// remembered choice.
std::string item_key(std::string_view series, int number) {
  return std::string(series) + "_makeup_" + std::to_string(number);
}

}  // namespace

// The order is that of the icons in the bar, and two rows are tied to their place:
// create_dressup_menu measures its steps by the icon at index 0 and gives index 1 a step of its
// own. The member pointers let the shared code reach the right layer and choice without a case for
// each category.
const std::array<dressup::category, 9> dressup::categories = {{
    {"top", "icon_tops", &config::selected_top_file_name, &dressup::tops_group, document, false,
     nullptr, false, nullptr, true},
    {"pants", "icon_pants", &config::selected_pants_file_name, &dressup::pants_group, document,
     false, nullptr, false, nullptr, true},
    {"shoes", "icon_shoes", &config::selected_shoes_file_name, &dressup::shoes_group, document,
     true, "voice_awesome_shoes", false, nullptr, true},
    {"tights", "icon_tights", &config::selected_tights_file_name, &dressup::tights_group, document,
     true, "voice_wow", true, nullptr, true},
    {"wand", "icon_wands", &config::selected_wand_file_name, &dressup::wand_group, document, false,
     "voice_rad_board", false, nullptr, true},
    {"creature", "icon_creature", &config::selected_creature_file_name, &dressup::creature_group,
     document, true, nullptr, false, "voice_animals", true},
    {"crown", "icon_crowns", &config::selected_crown_file_name, &dressup::crown_group,
     makeup_document, true, "voice_cool_shades", false, nullptr, true},
    {"cape", "icon_capes", &config::selected_cape_file_name, &dressup::cape_group, document, true,
     nullptr, false, nullptr, true},
    {"gloves", "icon_gloves", &config::selected_gloves_file_name, &dressup::gloves_group, document,
     true, nullptr, false, nullptr, false},
}};

const dressup::category* dressup::find_category(std::string_view series) {
  for (const category& kind : categories)
    if (series == kind.series) return &kind;
  return nullptr;
}

// --- the scene ---------------------------------------------------------------------------------

void dressup::create(const nlohmann::json&) {
  start_visit();
  show_scene(*view);
  // Needs the layers built by show_scene, and comes before the fitting so that what she wears is
  // measured too.
  set_selected();
  // The screen's top bounds her until a top banner has loaded.
  fit_model(render::instance().bounds_main.miny);
}

// The order of insertion is the order of drawing: background, model, side menu, category bar,
// sparkles and the top menu in front.
void dressup::show_scene(platform::Group& group) {
  draw_background(group);
  draw_model();
  group.insert(model_group);
  if (auto menu = accessory_menu::instance().draw_side_menu({.items_x_adj_perc = items_x_adj_perc}))
    group.insert(menu);
  create_dressup_menu(group);

  // The next hook may be kept past this scene until the next one sets its own; it then does
  // nothing.
  auto menus = draw_top_menu(
      platform::owned(weak_from_this(), std::function<void()>([this] { capture_full_model(); })),
      go_makeup, reload);
  top_menu::instance().on_top_banner_loaded =
      platform::owned(weak_from_this(), std::function<void()>([this] {
                        fit_model(ads_library::instance().get_top_banner_bottom());
                      }));

  apply_item = particle_effects::new_emitter("apply_item.json");
  if (apply_item) {
    // Silent and invisible until play_apply_item starts a burst.
    apply_item->stop();
    apply_item->alpha = 0;
    group.insert(apply_item);
  }
  group.insert(menus);
}

void dressup::destroy() {
  // With the model gone, a late call of fit_model or capture_full_model returns at once.
  model_group.reset();
  accessory_menu::instance().forget_menu_of(*view);
  station::destroy();
}

// --- the model ---------------------------------------------------------------------------------

platform::Bounds dressup_model::bounds_in(const platform::Affine& local_to_content) const {
  std::optional<platform::Bounds> reach;
  for (const auto& child : children()) {
    const auto* layer = dynamic_cast<const platform::Group*>(child.get());
    // An empty layer has no picture to measure, and its bounds could stretch the box to a spot
    // where nothing is drawn. The check covers the model's direct children; a plain image such as
    // the body is not a group and is counted.
    if (layer && layer->num_children() == 0) continue;
    const platform::Bounds b = child->bounds_in(local_to_content * child->local_transform());
    reach = reach ? platform::united(*reach, b) : b;
  }
  // With nothing to measure, the plain group's answer stands.
  return reach ? *reach : platform::Group::bounds_in(local_to_content);
}

// Layers are made from back to front: the wand lies behind the body, the head directly over it,
// then come clothes and jewellery. Each layer exists even while empty, since the dressing code
// uses the pointers without checking them.
void dressup::draw_model() {
  const std::string& model = config::instance().selected_model_name;
  model_group = std::make_shared<dressup_model>();
  const auto add_layer = [this](std::shared_ptr<platform::Group>& layer) {
    layer = std::make_shared<platform::Group>();
    model_group->insert(layer);
  };
  add_layer(wand_group);
  if (auto body = render::instance().new_positioned_image(document, "body_" + model))
    model_group->insert(body);
  add_layer(head_group);
  draw_head();
  for (std::shared_ptr<platform::Group>* layer :
       {&tights_group, &pants_group, &shoes_group, &tops_group, &gloves_group, &necklace_group,
        &cape_group, &hair_group, &earrings_group, &crown_group, &creature_group})
    add_layer(*layer);
}

void dressup::draw_head() {
  render& layout = render::instance();
  const std::string head = "head_" + config::instance().selected_model_name;
  const std::optional<std::pair<double, double>> small = entry_size(document, head);
  const std::optional<std::pair<double, double>> large = entry_size(makeup_document, head);
  if (small && large && large->first > 0 && large->second > 0) {
    // Turns sizes of the makeup document into sizes here: a head 100 wide here and 250 wide there
    // gives 0.4. set_selected falls back on this ratio when no hair is drawn.
    model_group->ratio_x = small->first / large->first;
    model_group->ratio_y = small->second / large->second;
  }
  const std::optional<nlohmann::json> info = layout.get_image_info(document, head);
  if (!info) return;
  // The painted head of the makeup table, read from its file each time it is drawn; a player who
  // never reached the table (or whose picture went) sees her plain head instead of none.
  const platform::Folder pictures = helper_library::instance().SaveDirectory;
  const std::string& picture = config::instance().makeup_head_file_name;
  std::shared_ptr<platform::Image> image;
  if (platform::file_exists(pictures, picture)) {
    image = std::make_shared<platform::Image>(pictures, picture, small->first, small->second);
    // A file that is there but cannot be loaded is treated like a missing one, and the plain head
    // is used.
    if (image->loaded()) {
      // A unit larger each way, so that no seam shows against the body.
      image->set_size(small->first + 1, small->second + 1);
    } else {
      image.reset();
    }
  }
  if (!image) {
    platform::console("No head picture; the plain head stands in");
    image = layout.new_image(document, head);
    if (!image) return;
  }
  // Painted or plain, the head goes to the same layout place, so it meets the body either way.
  image->x = (*info)["center_x"].get<double>();
  image->y = (*info)["center_y"].get<double>();
  head_group->insert(image);
}

// Scales and shifts the model to stand between `top` and the category bar. It can be called again
// when a banner loads, because it measures in the model's own units and sets scale and place
// outright instead of adding to the earlier fit.
void dressup::fit_model(double top) {
  if (!model_group || !menu_bar) return;
  // The model's own units: where the layout puts everything while she stands unmoved.
  platform::Bounds reach = model_group->bounds_in(platform::Affine{});
  render& layout = render::instance();
  // Measures each item she could put on as well as what she wears, so a change of clothes needs no
  // new fit. Hair, necklace and earrings have no category here and count only as worn. Items are
  // counted in the category's own document but placed by this scene's, which matters for the
  // crown.
  for (const category& kind : categories)
    for (int number = 1; number <= accessory_menu::get_series_count(kind.document, kind.series);
         ++number)
      if (const auto info = layout.get_image_info(document, item_key(kind.series, number))) {
        const double x = (*info)["center_x"].get<double>(), y = (*info)["center_y"].get<double>();
        // The layout gives centres: an item at 100, 80 that is 40 by 20 reaches from 80 to 120
        // across and from 70 to 90 down.
        const double half_width = helper_library::get_typed_value(*info, "img_width_px", 0.0) / 2;
        const double half_height = helper_library::get_typed_value(*info, "img_height_px", 0.0) / 2;
        reach = platform::united(
            reach, {x - half_width, y - half_height, x + half_width, y + half_height});
      }
  // The bar's place in the view as it rests: a banner may load while the view still slides in.
  const double bottom = menu_bar->bounds_in(menu_bar->local_transform()).miny;
  // Without a height to scale or room to stand in, the earlier fit is kept.
  if (reach.height() <= 0 || bottom <= top) return;
  // Never enlarges her. With top 50, bottom 410 and a reach 450 high, the scale is 360 / 450 =
  // 0.8.
  const double scale = std::min(1.0, (bottom - top) / reach.height());
  model_group->x_scale = model_group->y_scale = scale;
  // Shrunk about her middle, so that she stays where she stood across the screen.
  model_group->x = (reach.minx + reach.maxx) / 2 * (1 - scale);
  // She moves down just far enough to clear `top`, and not at all if she already does; the bar's
  // edge has the last word. At scale 1 with top 20 and bottom 410, a reach from 100 to 450 gives
  // min(0, -40), so she is lifted by 40.
  model_group->y = std::min(std::max(0.0, top - scale * reach.miny), bottom - scale * reach.maxy);
}

std::optional<std::pair<double, double>> dressup::draw_from_makeup(
    platform::Group& group, const std::string& key,
    std::optional<std::pair<double, double>> ratio) {
  const std::optional<std::pair<double, double>> small = entry_size(document, key);
  const std::optional<std::pair<double, double>> large = entry_size(makeup_document, key);
  // Both documents must know the key, even when the caller brings its own ratio; otherwise nothing
  // is drawn and the caller gets no ratio.
  if (!small || !large || large->first <= 0 || large->second <= 0) return std::nullopt;
  auto image =
      render::instance().new_positioned_image_other_key(makeup_document, key, document, key);
  if (!image) return std::nullopt;
  // A piece 60 wide here and 150 wide at the makeup table is drawn at 0.4 of its size there.
  if (!ratio) ratio = std::pair{small->first / large->first, small->second / large->second};
  image->x_scale = ratio->first;
  image->y_scale = ratio->second;
  group.insert(image);
  return ratio;
}

bool dressup::draw_item(platform::Group& group, const std::string& key) {
  return render::instance().position_group_and_insert_image(group, document, key) != nullptr;
}

void dressup::set_selected() {
  const config& session = config::instance();
  // Starts from the head's ratio; hair that could be drawn replaces it. That is why hair comes
  // first: necklace, earrings and crown take the same ratio and keep their proportions to it.
  std::pair<double, double> ratio{model_group->ratio_x, model_group->ratio_y};
  if (session.selected_hair_file_name)
    if (auto hair = draw_from_makeup(*hair_group, *session.selected_hair_file_name, std::nullopt))
      ratio = *hair;
  for (const auto& [selection, group] :
       {std::pair{&session.selected_necklace_file_name, necklace_group},
        {&session.selected_earrings_file_name, earrings_group},
        {&session.selected_crown_file_name, crown_group}})
    if (*selection) draw_from_makeup(*group, **selection, ratio);
  // These pieces come from this scene's own document at their own size, so they need no ratio.
  for (const auto& [selection, group] : {std::pair{&session.selected_pants_file_name, pants_group},
                                         {&session.selected_top_file_name, tops_group},
                                         {&session.selected_tights_file_name, tights_group},
                                         {&session.selected_cape_file_name, cape_group},
                                         {&session.selected_creature_file_name, creature_group},
                                         {&session.selected_gloves_file_name, gloves_group},
                                         {&session.selected_shoes_file_name, shoes_group},
                                         {&session.selected_wand_file_name, wand_group}})
    if (*selection) draw_item(*group, **selection);
}

// --- the category bar --------------------------------------------------------------------------

void dressup::create_dressup_menu(platform::Group& group) {
  render& layout = render::instance();
  menu_bar = std::make_shared<platform::Group>();
  std::shared_ptr<layout_image> tops;
  for (std::size_t index = 0; index < categories.size(); ++index) {
    auto icon = layout.new_image(document, categories[index].icon);
    // Filled even when the icon is missing, so that icons[index] and categories[index] stay a
    // pair.
    icons[index] = {icon, false};
    if (!icon) continue;
    if (index == 0) tops = icon;
    // Each icon one tops icon further on, except the pants, which step by their own width.
    const double step = (index == 1 || !tops ? icon->width() : tops->width()) + icon_gap;
    // The step is multiplied by the index: with a tops icon 50 wide and a gap of 4, the icon at
    // index 3 lies at 162. A missing icon leaves its place empty and the others do not close up.
    icon->x = static_cast<double>(index) * step;
    icon->y = 0;
    icon->on_touch = [this, index](const platform::TouchEvent& event) {
      return handle_touch(event, index);
    };
    menu_bar->insert(icon);
  }
  if (tops) {
    menu_bar->x = tops->width() / 2 + bar_left;
    menu_bar->y = layout.content_height - tops->height() + bar_drop;
  }
  const render_setup& setup = render_setup::instance();
  // Mirrors the setup's scale about 1: a value of 0.9 there widens the bar to 1.1.
  if (setup.is_large_aspect) menu_bar->x_scale = 2 - setup.large_aspect_x_scale;
  // A screen wider than the phone's layout has room on both sides: the bar stands in the middle.
  if (layout.content_width > render_setup::base_content_width) {
    // Measured after the widening above, since that changes the width. On a content width of 480,
    // a bar from 10 to 330 moves by 80 - 10 = 70 and then reaches from 80 to 400.
    const platform::Bounds bar = menu_bar->content_bounds();
    menu_bar->x += (layout.content_width - bar.width()) / 2 - bar.minx;
  }
  group.insert(menu_bar);
}

bool dressup::handle_touch(const platform::TouchEvent& event, std::size_t index) {
  const category& kind = categories[index];
  category_icon& icon = icons[index];
  using Phase = platform::TouchEvent::Phase;
  if (kind.series == std::string_view("tights"))
    analytics_library::instance().log_event("dressup", "tights_touched");
  switch (event.phase) {
    case Phase::began:
      // A new touch: a finger that slid off this icon and ended elsewhere left its flag set.
      icon.touch_executed = false;
      [[fallthrough]];
    case Phase::moved: {
      // Moves count too, so a finger sliding onto an icon opens its menu. The flag lets one touch
      // do this once; without it each further move would call for opening or closing again.
      if (icon.touch_executed) break;
      icon.touch_executed = true;
      accessory_menu& menu = accessory_menu::instance();
      // The items are loaded and the sound is played just when this call answers true.
      if (menu.open_close_menu(kind.series)) {
        menu.load_accessories(
            kind.document, kind.series, [this](accessory_item& item) { side_menu_tap(item); },
            kind.with_stop_item);
        audio_library::instance().play_audio("deskitem_selected", true);
      }
      break;
    }
    case Phase::ended:
    case Phase::cancelled:
      icon.touch_executed = false;
      break;
  }
  return true;
}

// --- dressing ----------------------------------------------------------------------------------

void dressup::side_menu_tap(accessory_item& item) {
  const category* kind = find_category(item.accessory_name);
  if (!kind) return;
  effects::instance().scale_and_return(
      std::static_pointer_cast<platform::DisplayObject>(item.shared_from_this()), bounce_time_ms,
      bounce_scale, bounce_scale);
  audio_library::instance().play_audio("side_menu_item_tap", true);
  config& session = config::instance();
  // Emptied before anything else is decided: a new piece replaces the old one instead of lying
  // over it, and the stop item needs no drawing step.
  render::clear_display_group(*(this->*kind->group));
  // The picture is already gone, so taking the piece off leaves just the remembered choice to
  // clear.
  if (item.is_stop_item) {
    (session.*kind->selection).reset();
    return;
  }
  put_on(*kind, item_key(kind->series, item.accessory_number));
  // Pants and a top go together: the model always wears both.
  if (kind->group == &dressup::pants_group && tops_group->num_children() == 0) {
    // Remembered only if it was drawn, so that the session does not name a top she is not wearing.
    if (draw_item(*tops_group, default_top)) session.selected_top_file_name = default_top;
  } else if (kind->group == &dressup::tops_group && pants_group->num_children() == 0) {
    if (draw_item(*pants_group, default_pants)) session.selected_pants_file_name = default_pants;
  }
}

// Adds to the layer without clearing it, so the caller must have emptied it first.
void dressup::put_on(const category& kind, const std::string& key) {
  config& session = config::instance();
  // One of the two voice calls runs, here or after the piece is on. A category without a voice of
  // its own gets a random one from the general list.
  if (kind.voice_first) play_voice(kind.voice);
  platform::Group& group = *(this->*kind.group);
  // The crown's picture comes from the makeup document, so draw_item, which looks in this scene's
  // document, is not used for it.
  if (kind.group == &dressup::crown_group) {
    if (auto crown = draw_makeup_crown(key)) group.insert(crown);
  } else {
    draw_item(group, key);
  }
  session.*kind.selection = key;
  if (!kind.voice_first) play_voice(kind.voice);
  if (kind.sparkles) play_apply_item(key);
  if (kind.voice_after_sparkles) session.play_random_specific(kind.voice_after_sparkles);
}

void dressup::play_voice(const char* voice) {
  config& session = config::instance();
  if (voice)
    session.play_random_specific(voice);
  else
    session.play_random(session.dressup_other_voiceovers);
}

std::shared_ptr<layout_image> dressup::draw_makeup_crown(const std::string& key) {
  const std::optional<std::pair<double, double>> size = entry_size(document, key);
  if (!size) return nullptr;
  auto crown =
      render::instance().new_positioned_image_other_key(makeup_document, key, document, key);
  // The picture has the makeup table's size, so it is set to the size this document gives for the
  // same key. Without an entry here there is no size to set, and the crown is not drawn.
  if (crown) crown->set_size(size->first, size->second);
  return crown;
}

void dressup::play_apply_item(const std::string& key, double x_offset, double y_offset) {
  if (!apply_item) return;
  // The place is looked up in this scene's document for each category, the crown included.
  const std::optional<nlohmann::json> info = render::instance().get_image_info(document, key);
  if (!info) return;
  // Where the item lies on the model, wherever she has been moved to.
  const platform::Point at = model_group->local_transform().apply(
      {(*info)["center_x"].get<double>() + x_offset, (*info)["center_y"].get<double>() + y_offset});
  apply_item->x = at.x;
  apply_item->y = at.y;
  // A new burst fades on its own: the fade of the one before must not dim it.
  platform::cancel_transition(apply_item_fade);
  apply_item->alpha = 1;
  // Stopping first makes a quick second tap begin a fresh burst while the last one still runs.
  apply_item->stop();
  apply_item->start();
  apply_item_fade =
      platform::transition_to(apply_item, {{"alpha", 0}}, {.time_ms = sparkle_fade_ms});
}

// --- navigation --------------------------------------------------------------------------------

void dressup::reload() {
  // The top menu then rebuilds the scene through the cut-scene, which draws the defaults.
  config::instance().dressup_reload();
}

// Saves the dressed model as a picture and moves on with its size. A failed picture does not hold
// the player up: go_on is called either way, and the result tells whether the file was written.
// Only without a model does it return without going on.
bool dressup::capture_full_model() {
  if (!model_group) return false;
  const platform::Folder pictures = helper_library::instance().SaveDirectory;
  const std::string& name = config::instance().dressup_full_save;
  // The picture and its measure at her own size, however far a top banner shrank her here: the
  // show has room for all of her.
  const double fitted_scale = model_group->x_scale;
  model_group->x_scale = model_group->y_scale = 1;
  // Must be taken while the scale is 1, so that the size handed on matches the picture.
  const platform::Bounds bounds = model_group->content_bounds();
  const nlohmann::json size = {{"width", bounds.width() + 1}, {"height", bounds.height() + 1}};
  const std::optional<std::filesystem::path> path = platform::resolve(pictures, name);
  bool written = false;
  if (path) {
    const std::optional<platform::Capture> shot =
        platform::capture_object(platform::App::current(), *model_group);
    // Counts as written only when both the capture and the saving succeed.
    written = shot && shot->save_png(*path);
  }
  // Put back on failure too, before going on, so that she does not jump to full size on screen.
  model_group->x_scale = model_group->y_scale = fitted_scale;
  if (!written) {
    analytics_library::instance().log_error("dressup_error", "capture_full_model_failed");
    // The show must not show the look of an earlier visit in place of this one.
    platform::delete_file(pictures, name);
  }
  go_on(size);
  return written;
}

// Handed to the top menu by its bare name, so it is static and can use no member of a visit;
// unlike the next hook it needs no owner to guard it.
void dressup::go_makeup() {
  go_back();
}

}  // namespace game
