/*
 * Turns members of the layout documents into pictures on screen: a member is looked up by key, its
 * image loaded at the size the layout gives, and a mask put on when a companion table names one.
 * new_image does this without moving the picture; the positioned variants call it and then place
 * the result by its own member or by a member of another document. Tables come from
 * helper_library, while screen measures are copied once in the constructor, so offsets and regions
 * rest on that copy. Further helpers search the display tree by file name and parse colours.
 */
#include "game/lib/render.h"

#include <charconv>

#include "game/lib/helper_library.h"
#include "game/lib/render_setup.h"
#include "platform/app.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/scene.h"

namespace game {

namespace {

// The name without its extension (".png", ".jpg").
std::string stem(std::string_view name) {
  const std::size_t dot = name.find_last_of('.');
  const std::size_t slash = name.find_last_of('/');
  // A dot before the last slash belongs to a folder, not to an extension: "v1.2/star" comes back
  // whole, while "v1.2/star.png" becomes "v1.2/star".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return std::string(name);
  return std::string(name.substr(0, dot));
}

// Gives nullptr for a null table, a table that is not an object, a missing member and a member
// that is not an object, so callers need one check. The pointer refers into the table itself and
// is good only while that member stays in place.
const nlohmann::json* find_member(const nlohmann::json* table, const std::string& member) {
  if (!table || !table->is_object()) return nullptr;
  auto it = table->find(member);
  return it != table->end() && it->is_object() ? &*it : nullptr;
}

void collect_below(const platform::DisplayObject& parent,
                   std::vector<std::shared_ptr<platform::DisplayObject>>& into) {
  parent.for_each_child([&](const std::shared_ptr<platform::DisplayObject>& child) {
    into.push_back(child);
    collect_below(*child, into);
  });
}

}  // namespace

// The cast goes sideways, from the display side of an object to its named_object side, so it works
// for whatever class inherits both. An object whose name was not filled in gives a pointer to an
// empty string, not nullptr.
const std::string* file_name_of(const platform::DisplayObject& object) {
  const auto* named = dynamic_cast<const named_object*>(&object);
  return named ? &named->file_name : nullptr;
}

std::string layout_key_of(const platform::DisplayObject& object) {
  const std::string* file_name = file_name_of(object);
  return file_name ? stem(*file_name) : std::string();
}

render& render::instance() {
  return platform::module_instance<render>(module_name);
}

// metrics_ is filled before the body runs, and the four region calls read it, so it has to stay in
// the initializer list. It is a copy: a later change of the app's screen does not reach this
// object.
render::render() : metrics_(platform::App::current().metrics()) {
  const platform::App& app = platform::App::current();
  content_width = metrics_.content_width;
  content_height = metrics_.content_height;
  is_iphone_x = render_setup::instance().is_iphone_x;
  top_inset = metrics_.inset_top;
  left_inset = metrics_.inset_left;
  bottom_inset = metrics_.inset_bottom;
  right_inset = metrics_.inset_right;
  bounds_full = full_bounds();
  bounds_main = main_bounds();
  bounds_top = top_inset_bounds();
  bounds_bottom = bottom_inset_bounds();
  image_suffix = app.image_suffix();
  image_divisor = app.image_divisor();
}

// --- positions ---------------------------------------------------------------------------------

double render::get_center_offset_x() const {
  // Half of what the canvas has beyond the content area. At a content width of 400 it is 25, so 50
  // percent lands at 225 - 25 = 200, the middle of the screen. Content wider than 450 gives a
  // negative offset, which moves things right.
  return (canvas_width - content_width) / 2;
}

// The tall screen measures its safe area against 700, other screens their content area against
// 712.5. A content height of 612.5 gives 50, and a safe height of 760 gives -30, which moves
// things down because callers subtract the offset.
double render::get_center_offset_y() const {
  if (is_iphone_x) return (iphone_x_centring_height - metrics_.safe_height) / 2;
  return (centring_height - content_height) / 2;
}

// Canvas mode leaves the centring offset out: on a content area 400 wide, 50 percent is x 225 in
// canvas mode and 200 otherwise. The fallback for a percentage is 0, the left or top edge of the
// canvas.
platform::Point render::member_position(const nlohmann::json& member, bool canvas_mode) const {
  const double x_perc = helper_library::get_typed_value(member, "center_x_perc", 0.0);
  const double y_perc = helper_library::get_typed_value(member, "center_y_perc", 0.0);
  if (canvas_mode) return {get_center_x_nopad(x_perc), get_center_y_nopad(y_perc)};
  return {get_center_x(x_perc), get_center_y(y_perc)};
}

// The member must be given by its full name, since no extension is tried here. The object is
// touched only after the member is found, so a false result leaves it where it was.
bool render::place_at_member(platform::DisplayObject& object, std::string_view document,
                             const std::string& member, bool canvas_mode) const {
  const nlohmann::json* found =
      find_member(helper_library::instance().get_scene_table(document), member);
  if (!found) return false;
  const platform::Point at = member_position(*found, canvas_mode);
  object.x = at.x;
  object.y = at.y;
  return true;
}

// Works through json_image_key, which new_image sets to the full member name. An image without
// that key matches no ordinary member and stays put.
bool render::set_position_center(std::string_view document, layout_image& image,
                                 bool canvas_mode) const {
  return place_at_member(image, document, image.json_image_key, canvas_mode);
}

// With both "star.jpg" and "star.png" in the table, the key "star" gives the first. The bare key
// comes last, which also lets a full name through: "star.png" fails as "star.png.jpg" and
// "star.png.png", then matches itself. The member's value is not looked at, so callers must still
// check that it is an object.
std::optional<std::string> render::member_name(const nlohmann::json& table, std::string_view key) {
  if (!table.is_object()) return std::nullopt;
  for (const char* extension : {".jpg", ".png"}) {
    std::string name = std::string(key) + extension;
    if (table.contains(name)) return name;
  }
  if (table.contains(std::string(key))) return std::string(key);
  return std::nullopt;
}

// --- images ------------------------------------------------------------------------------------

platform::Folder render::game_image_folder() {
  return helper_library::instance().is_remote_resource() ? platform::Folder::support
                                                         : platform::Folder::resource;
}

// Gives nullptr when the table, the member or the picture cannot be had, and logs which. The image
// comes back unmoved: center_x and center_y hold its place for whoever positions it.
std::shared_ptr<layout_image> render::new_image(std::string_view document, std::string_view key) {
  helper_library& helper = helper_library::instance();
  const nlohmann::json* table = helper.get_scene_table(document);
  const std::optional<std::string> member = table ? member_name(*table, key) : std::nullopt;
  const nlohmann::json* fields = member ? find_member(table, *member) : nullptr;
  if (!fields) {
    platform::console("Unable to find image: " + std::string(key));
    return nullptr;
  }
  // Shared documents use a plain path in the resource folder. Game documents need both the
  // adjusted path and the folder from game_image_folder, so path and folder must be chosen by the
  // same flag.
  const bool shared = helper.get_json_table_is_shared(document);
  const std::string path =
      shared
          ? "shared/images/" + std::string(document) + "/" + *member
          : helper.container_get_adjusted_path("images/" + std::string(document) + "/" + *member);
  const platform::Folder folder = shared ? platform::Folder::resource : game_image_folder();
  auto image = std::make_shared<layout_image>(
      folder, path, helper_library::get_typed_value(*fields, "img_width_px", 0.0),
      helper_library::get_typed_value(*fields, "img_height_px", 0.0));
  // A scene that gets an empty picture would lay out around nothing; it skips the image instead.
  if (!image->loaded()) {
    platform::console("RETURNED NIL " + path);
    return nullptr;
  }
  // The key has to be set before apply_mask_if_present, which builds the name of the mask entry
  // from it.
  image->json_image_key = *member;
  image->file_name = *member;
  image->image_path = path;
  image->center_x_perc = helper_library::get_typed_value(*fields, "center_x_perc", 0.0);
  image->center_y_perc = helper_library::get_typed_value(*fields, "center_y_perc", 0.0);
  // These are screen positions whatever mode a positioned variant uses later, so after a canvas
  // mode placement x and center_x can differ.
  const platform::Point at = member_position(*fields, false);
  image->center_x = at.x;
  image->center_y = at.y;
  apply_mask_if_present(document, *image);
  return image;
}

std::shared_ptr<layout_image> render::new_positioned_image(std::string_view document,
                                                           std::string_view key, bool canvas_mode) {
  auto image = new_image(document, key);
  if (!image) {
    platform::console("Missing image while calling new_positioned_image " + std::string(document) +
                      " " + std::string(key));
    return nullptr;
  }
  // The result can be ignored: new_image has just found this member in the same document.
  set_position_center(document, *image, canvas_mode);
  return image;
}

std::shared_ptr<layout_image> render::new_random_backdrop(std::span<const char* const> documents) {
  helper_library& helper = helper_library::instance();
  std::vector<const char*> candidates;
  for (const char* document : documents)
    if (const nlohmann::json* table = helper.get_scene_table(document);
        table && member_name(*table, "background"))
      candidates.push_back(document);
  // Must come before the draw, whose upper bound would otherwise be -1. With three candidates the
  // bounds are 0 and 2. The drawn picture can still fail to load, so callers get nullptr in that
  // case too.
  if (candidates.empty()) return nullptr;
  const int drawn = helper.random_int(0, static_cast<int>(candidates.size()) - 1);
  return new_positioned_image(candidates[static_cast<std::size_t>(drawn)], "background");
}

// When the other document lacks the member, the image still comes back, just not moved. Only a
// failure in new_image gives nullptr.
std::shared_ptr<layout_image> render::new_positioned_image_other_key(
    std::string_view document, std::string_view key, std::string_view other_document,
    std::string_view other_key, bool canvas_mode) {
  return new_positioned_object_other_key(new_image(document, key), other_document, other_key,
                                         canvas_mode);
}

// get_image_info puts both centre values into each record it returns, so the reads below need no
// check of their own. Without a record the group keeps its place.
std::optional<nlohmann::json> render::position_group(platform::Group& group,
                                                     std::string_view document,
                                                     std::string_view key) {
  std::optional<nlohmann::json> info = get_image_info(document, key);
  if (info) {
    group.x = (*info)["center_x"].get<double>();
    group.y = (*info)["center_y"].get<double>();
  }
  return info;
}

std::shared_ptr<layout_image> render::position_group_and_insert_image(platform::Group& group,
                                                                      std::string_view document,
                                                                      std::string_view key) {
  if (!position_group(group, document, key)) return nullptr;
  auto image = new_image(document, key);
  if (!image) return nullptr;
  // The group already stands at the member's position, so the image goes to the group's origin;
  // its own layout position on top would shift it twice. If the image fails to load, the group has
  // been moved all the same.
  image->x = 0;
  image->y = 0;
  group.insert(image);
  return image;
}

// --- masks -------------------------------------------------------------------------------------

std::shared_ptr<platform::Mask> render::new_mask(std::string_view document,
                                                 std::string_view file) const {
  // The file name must carry its extension. The path goes through the same adjustment and folder
  // as game images, with no shared variant as in new_image.
  const std::string path = helper_library::instance().container_get_adjusted_path(
      "images/" + std::string(document) + "/" + std::string(file));
  return platform::Mask::load(game_image_folder(), path);
}

std::string render::get_mask_file_name(std::string_view name) const {
  if (name.ends_with(".png")) name.remove_suffix(4);
  return std::string(name) + image_suffix + ".png";
}

// Looks in the document exactly as named and without image_suffix, so "star.jpg" is sought as
// "star.png". apply_mask_if_present differs on both points: it adds "_mask" to the document and
// the suffix to the member.
const nlohmann::json* render::get_mask_info(std::string_view document,
                                            std::string_view name) const {
  return find_member(helper_library::instance().get_scene_table(document), stem(name) + ".png");
}

// An image without a mask is an ordinary case, so each early return leaves it as it was. A missing
// table is remembered in missing_tables, which keeps later images of that document from trying to
// load and logging it again.
void render::apply_mask_if_present(std::string_view document, layout_image& image) {
  const std::string table_name = std::string(document) + "_mask";
  if (missing_tables.contains(table_name)) return;
  helper_library& helper = helper_library::instance();
  helper.preload_json(table_name);
  const nlohmann::json* table = helper.get_scene_table(table_name);
  if (!table) {
    missing_tables.insert(table_name);
    platform::console("Missing json table: " + table_name);
    return;
  }
  const nlohmann::json* entry =
      find_member(table, stem(image.json_image_key) + image_suffix + ".png");
  if (!entry) return;
  auto name = entry->find("mask_filename");
  if (name == entry->end() || !name->is_string()) return;
  const std::string mask_file_name = name->get<std::string>();
  auto mask = new_mask(table_name, stem(mask_file_name) + ".png");
  if (!mask) return;
  // Set only once the mask has loaded, so is_masked goes with a real mask. The path must be read
  // before the mask is moved into the image, as the pointer is empty afterwards.
  image.is_masked = true;
  image.mask_file_name = mask_file_name;
  image.mask_file_path = mask->path().string();
  image.set_mask(std::move(mask));
  // Mask files are drawn at the chosen variant's resolution.
  image.mask_scale_x = image.mask_scale_y = 1.0 / image_divisor;
}

// --- layout ------------------------------------------------------------------------------------

std::optional<nlohmann::json> render::get_image_info(std::string_view document,
                                                     std::string_view key) {
  helper_library& helper = helper_library::instance();
  // The registered record itself, game document first, since the path is written back into it.
  nlohmann::json* table = helper.json_files.table(helper.get_scene_key(document));
  if (!table) table = helper.json_files.table(helper_library::get_shared_scene_key(document));
  std::optional<std::string> member;
  if (table) member = member_name(*table, key);
  // The order matters: the member is used as an index only after it is known to exist, because
  // indexing a missing name would add it to the registered table. A game document that is
  // registered but lacks the member ends the search; the shared one is not tried.
  if (!member || !(*table)[*member].is_object()) {
    platform::console("Missing table for image " + std::string(key));
    return std::nullopt;
  }
  nlohmann::json& fields = (*table)[*member];
  // Here the member's own flag picks the path prefix, while new_image asks whether the whole
  // document is shared. A missing flag, or one that is not a boolean, counts as not shared.
  const auto shared_field = fields.find("is_shared");
  const bool shared =
      shared_field != fields.end() && shared_field->is_boolean() && shared_field->get<bool>();
  fields["image_path"] =
      (shared ? "shared/images/" : "images/") + std::string(document) + "/" + *member;
  // The copy is made between two writes on purpose: image_path goes into the registered record as
  // well, while the centre values, which depend on this screen, go only into the copy and so
  // cannot be saved with the layout.
  nlohmann::json info = fields;
  const platform::Point screen = member_position(fields, false);
  const platform::Point canvas = member_position(fields, true);
  info["center_x"] = screen.x;
  info["center_y"] = screen.y;
  info["center_x_nopad"] = canvas.x;
  info["center_y_nopad"] = canvas.y;
  return info;
}

// --- display helpers ---------------------------------------------------------------------------

void render::clear_display_group(platform::Group& group) {
  // Walks a copy because removing a child changes the group's own list. The copy also keeps each
  // child alive until the loop is over.
  const std::vector<std::shared_ptr<platform::DisplayObject>> children = group.children();
  for (const auto& child : children) group.remove(child.get());
}

std::shared_ptr<platform::DisplayObject> render::find_object(const platform::Group& group,
                                                             std::string_view file_name) {
  const auto& children = group.children();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    const std::string* name = file_name_of(**it);
    if (name && *name == file_name) return *it;
  }
  return nullptr;
}

std::vector<std::shared_ptr<platform::DisplayObject>> render::get_child_objects(
    const platform::DisplayObject& group) {
  std::vector<std::shared_ptr<platform::DisplayObject>> objects;
  collect_below(group, objects);
  return objects;
}

// An open dialog is searched instead of the scene, not in addition to it. The walk runs to the end
// and each match replaces the one before, which is how the last one wins.
std::shared_ptr<platform::DisplayObject> render::find_shown_member(std::string_view file_name) {
  const auto& scenes = platform::App::current().service<platform::SceneManager>();
  const std::shared_ptr<platform::Scene> scene = scenes.get_scene(
      scenes.overlay_name().empty() ? scenes.current_scene_name() : scenes.overlay_name());
  if (!scene) return nullptr;
  std::shared_ptr<platform::DisplayObject> found;
  for (const auto& object : get_child_objects(*scene->view))
    if (const std::string* name = file_name_of(*object); name && *name == file_name) found = object;
  return found;
}

std::vector<std::shared_ptr<platform::DisplayObject>> render::get_all_stage_objects() {
  return get_child_objects(platform::App::current().stage());
}

// Alpha is read only at exactly eight characters; at seven, nine or more the first six count and
// the rest is ignored. "ff8000" gives 1, 0.502, 0 and alpha 1. A leading "#" is not a hex digit,
// so "#ff0000" comes out white.
platform::Color render::from_web_color(std::string_view text) {
  const platform::Color white{1, 1, 1, 1};
  if (text.size() < 6) return white;
  const auto component = [&](std::size_t at) -> std::optional<float> {
    unsigned value = 0;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + 2, value, 16);
    // Parsing stops at the first character that is not a hex digit, so "f " would pass as 15
    // without the check on the end.
    if (error != std::errc() || end != first + 2) return std::nullopt;
    return static_cast<float>(value) / 255.0f;
  };
  const auto r = component(0), g = component(2), b = component(4);
  const auto a = text.size() == 8 ? component(6) : std::optional<float>(1.0f);
  if (!r || !g || !b || !a) return white;
  return {*r, *g, *b, *a};
}

// --- screen regions ----------------------------------------------------------------------------

bounds render::full_bounds() const {
  return {0, metrics_.screen_origin_y, metrics_.screen_width, metrics_.screen_height};
}

// The last value is the lower edge, not a height: a safe origin of 44 and a safe height of 734
// give 778.
bounds render::main_bounds() const {
  return {0, metrics_.safe_origin_y, metrics_.safe_width,
          metrics_.safe_height + metrics_.safe_origin_y};
}

// With a screen origin of -44 and an inset of 44 the strip runs from -44 to 0.
bounds render::top_inset_bounds() const {
  return {0, metrics_.screen_origin_y, metrics_.safe_width,
          metrics_.inset_top + metrics_.screen_origin_y};
}

// Starts where main_bounds ends: from 778, an inset of 34 takes it to 812.
bounds render::bottom_inset_bounds() const {
  const double safe_bottom = metrics_.safe_height + metrics_.safe_origin_y;
  return {0, safe_bottom, metrics_.safe_width, safe_bottom + metrics_.inset_bottom};
}

}  // namespace game
