/*
 * Keeps pictures of looks, each with a thumbnail, in a folder described by a JSON index. The calls
 * that read or change the list run load first, which reads the index again when the current folder
 * has changed. New files are written before the index names them, and old ones are deleted only
 * after it has stopped naming them, so an interrupted run leaves unlisted files, not entries
 * without pictures. When the index cannot be written, the list in memory is put back as it was.
 */
#include "game/lib/look_gallery.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "game/game_config.h"
#include "game/lib/helper_library.h"
#include "platform/app.h"
#include "platform/data.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/log.h"
#include "platform/modules.h"
#include "platform/settings.h"

namespace game {

namespace fs = std::filesystem;

namespace {

constexpr platform::Folder store = platform::Folder::support;

std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

// The picture drawn at the thumbnail's height, at the screen's pixels.
std::optional<platform::Capture> thumbnail_of(platform::Folder folder, std::string_view name,
                                              double width, double height) {
  // The height divides the width below, so zero must not get through.
  if (width <= 0 || height <= 0) return std::nullopt;
  // The width is scaled by the same factor as the height: a look of 600 by 800 gives a thumbnail
  // three quarters as wide as it is high.
  auto image = std::make_shared<platform::Image>(folder, name,
                                                 width * look_gallery::thumbnail_height / height,
                                                 look_gallery::thumbnail_height);
  if (!image->loaded()) return std::nullopt;
  image->x = image->width() / 2;
  image->y = image->height() / 2;
  return platform::capture_object(platform::App::current(), *image);
}

// An entry's "id", read wide, so that a number past an int's range is not cut to another.
std::optional<double> id_of(const nlohmann::json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto id = entry.find("id");
  if (id == entry.end() || !id->is_number_integer()) return std::nullopt;
  return id->get<double>();
}

// An id below 1 or a size that is not positive makes the entry no look. The cast to int relies on
// read_index having turned away ids above highest_id before this is called.
std::optional<kept_look> look_from(const nlohmann::json& entry) {
  const std::optional<double> id = id_of(entry);
  if (!id || *id < 1) return std::nullopt;
  kept_look look{.id = static_cast<int>(*id),
                 .date = helper_library::get_typed_value(entry, "date", std::string()),
                 .width = helper_library::get_typed_value(entry, "width", 0.0),
                 .height = helper_library::get_typed_value(entry, "height", 0.0),
                 .md5 = helper_library::get_typed_value(entry, "md5", std::string())};
  if (look.width <= 0 || look.height <= 0) return std::nullopt;
  return look;
}

struct index_contents {
  // Oldest first.
  std::vector<kept_look> looks;
  int next_id = 1;
};

// What a stored index holds; nothing when it is damaged: not an index, or one holding a number past
// any a look is given. An entry that is no look is left out.
std::optional<index_contents> read_index(const std::optional<nlohmann::json>& stored) {
  if (!stored || !stored->is_object()) return std::nullopt;
  const auto entries = stored->find("looks");
  if (entries == stored->end() || !entries->is_array()) return std::nullopt;
  const double next_id = helper_library::get_typed_value(*stored, "next_id", 1.0);
  // Compared while still a double, because a number too large for an int must not reach the cast
  // further down.
  if (next_id > look_gallery::highest_id) return std::nullopt;
  index_contents contents;
  std::set<int> seen;
  for (const nlohmann::json& entry : *entries) {
    // This check stands before look_from, which casts the id. An oversized id condemns the whole
    // index, while an entry that is merely malformed is skipped.
    if (const std::optional<double> id = id_of(entry); id && *id > look_gallery::highest_id)
      return std::nullopt;
    // insert reports false for an id already seen, so of two entries with the same id the first
    // one stays.
    if (std::optional<kept_look> look = look_from(entry); look && seen.insert(look->id).second)
      contents.looks.push_back(std::move(*look));
  }
  // The next number ends up above every id in the list: a stored 4 with looks 2 and 7 gives 8. A
  // stored value below 1 counts as 1.
  contents.next_id =
      std::max(next_id < 1 ? 1 : static_cast<int>(next_id), seen.empty() ? 1 : *seen.rbegin() + 1);
  return contents;
}

// A look counts only with both of its files; load and looks() leave out one that has lost either.
bool is_whole(const kept_look& look) {
  return platform::file_exists(store, look_gallery::file_in_folder(look.picture())) &&
         platform::file_exists(store, look_gallery::file_in_folder(look.thumbnail()));
}

}  // namespace

std::string kept_look::picture() const {
  return "look_" + std::to_string(id) + ".png";
}

std::string kept_look::thumbnail() const {
  return "look_" + std::to_string(id) + "_thumbnail.png";
}

look_gallery& look_gallery::instance() {
  return platform::module_instance<look_gallery>(module_name);
}

bool look_gallery::enabled() {
  return platform::settings().get_bool("gallery", true);
}

// Gives the shared folder for built-in resources, and a subfolder named after the game key for a
// remote container. An empty result means that there is no gallery, and callers have to test for
// it.
std::string look_gallery::folder() {
  const helper_library& helper = helper_library::instance();
  if (!helper.is_remote_resource() || !helper.current_container_game_key) return folder_name;
  // A key that is not one plain name would share or leave the gallery's folder: no gallery then.
  const std::string& key = *helper.current_container_game_key;
  if (key.empty() || key == "." || key == ".." || key.find_first_of("/\\") != std::string::npos)
    return {};
  return std::string(folder_name) + "/" + key;
}

// Passes the empty answer of folder() on, so that no name like "/index" is built from it.
std::string look_gallery::file_in_folder(std::string_view name) {
  const std::string current = folder();
  if (current.empty()) return {};
  return current + "/" + std::string(name);
}

void look_gallery::load() {
  const std::string current = folder();
  // loaded_folder_ is an optional, so the first call differs even from an empty folder name and is
  // not skipped.
  if (loaded_folder_ == current) return;
  // Recorded before anything is read, so a missing or damaged index is not tried again until the
  // folder changes.
  loaded_folder_ = current;
  looks_.clear();
  next_id_ = 1;
  if (current.empty()) return;

  const std::string index = file_in_folder(index_name);
  if (platform::file_exists(store, index)) {
    std::optional<index_contents> contents =
        read_index(helper_library::load_file(store, index, false));
    if (!contents) {
      // The pictures stay where they are, so that the damaged index can still be mended.
      const std::optional<fs::path> path = platform::resolve(store, index);
      fs::path aside = *path;
      aside += damaged_suffix;
      std::error_code error;
      fs::rename(*path, aside, error);
      platform::log(platform::Severity::warning, "The gallery's index is damaged; starting empty");
      // Leaves before the sweep, which would compare the pictures with an empty list.
      return;
    }
    looks_ = std::move(contents->looks);
    next_id_ = contents->next_id;
  }
  const std::size_t listed = looks_.size();
  // Looks that have lost a file leave the list, and the index is rewritten only if that happened.
  std::erase_if(looks_, [](const kept_look& look) { return !is_whole(look); });
  if (looks_.size() != listed) write_index();
  // Has to come last: the sweep deletes files that the list does not name, so the list must be
  // final.
  sweep();
}

// next_id is stored beside the looks, so the number of a removed look is not given out again after
// a restart.
bool look_gallery::write_index() const {
  nlohmann::json entries = nlohmann::json::array();
  for (const kept_look& look : looks_)
    entries.push_back({{"id", look.id},
                       {"date", look.date},
                       {"width", look.width},
                       {"height", look.height},
                       {"md5", look.md5}});
  return helper_library::save_file(store, file_in_folder(index_name),
                                   {{"next_id", next_id_}, {"looks", std::move(entries)}}, false);
}

void look_gallery::delete_files(const kept_look& look) const {
  platform::delete_file(store, file_in_folder(look.picture()));
  platform::delete_file(store, file_in_folder(look.thumbnail()));
}

// Clears away files no look owns, such as pictures from a run that ended before the index was
// written. Needs loaded_folder_ to be set and looks_ to belong to that folder, as load ensures.
void look_gallery::sweep() const {
  const std::optional<fs::path> path = platform::resolve(store, *loaded_folder_);
  if (!path) return;
  // A damaged index set aside still names pictures no whole index lists: they wait for mending.
  if (platform::file_exists(store, file_in_folder(std::string(index_name) + damaged_suffix)))
    return;
  std::set<std::string> named = {index_name};
  for (const kept_look& look : looks_) {
    named.insert(look.picture());
    named.insert(look.thumbnail());
  }
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(*path, error)) {
    const std::string name = entry.path().filename().string();
    // Only regular files are candidates: the galleries of remote containers are subfolders of the
    // main one and must survive its sweep.
    if (!entry.is_regular_file(error) || named.contains(name)) continue;
    platform::delete_file(store, file_in_folder(name));
  }
}

// Copies the saved picture of the current look into the gallery. An empty result covers a disabled
// gallery, an unreadable picture and a repeat, so it does not always mean a failure.
std::optional<kept_look> look_gallery::keep_arrival(double width, double height) {
  if (!enabled()) return std::nullopt;
  const platform::Folder pictures = helper_library::instance().SaveDirectory;
  const std::string& name = game_config::instance().dressup_full_save;
  const std::optional<std::string> bytes = platform::read_file(pictures, name);
  if (!bytes) {
    platform::log(platform::Severity::warning, "No picture of the look to keep: " + name);
    return std::nullopt;
  }
  load();
  // Only the newest look is compared. The same picture arriving twice in a row is kept once, while
  // the arrivals A, B, A make three looks.
  if (!looks_.empty() && looks_.back().md5 == platform::md5_hex(*bytes)) return std::nullopt;
  const std::optional<platform::Capture> thumbnail = thumbnail_of(pictures, name, width, height);
  if (!thumbnail) {
    platform::log(platform::Severity::warning, "The picture of the look cannot be read: " + name);
    return std::nullopt;
  }
  return add_look(*bytes, *thumbnail, width, height);
}

// Writes the two files, then the list, then the index, and deletes the files of dropped looks
// last. A failure on the way removes the new files and returns nothing.
std::optional<kept_look> look_gallery::add_look(std::string_view picture_png,
                                                const platform::Capture& thumbnail, double width,
                                                double height) {
  load();
  if (loaded_folder_->empty()) return std::nullopt;
  kept_look look{.id = next_id_,
                 .date = local_time_now(),
                 .width = width,
                 .height = height,
                 .md5 = platform::md5_hex(picture_png)};
  // A number is never given twice, not even after a failure, so that no picture shown in this
  // run is ever replaced under its name; nor one a damaged index set aside still names.
  while (platform::file_exists(store, file_in_folder(look.picture()))) ++look.id;
  next_id_ = look.id + 1;
  const std::optional<fs::path> picture = platform::resolve(store, file_in_folder(look.picture()));
  const std::optional<fs::path> small = platform::resolve(store, file_in_folder(look.thumbnail()));
  std::error_code error;
  if (picture) fs::create_directories(picture->parent_path(), error);
  if (!picture || !small || !platform::write_file_atomic(*picture, picture_png) ||
      !thumbnail.save_png(*small)) {
    // One of the two files may have been written before the other failed, so both are deleted.
    delete_files(look);
    platform::log(platform::Severity::warning, "Unable to keep the look in the gallery");
    return std::nullopt;
  }
  looks_.push_back(look);
  // The comparison guards the unsigned subtraction, which would wrap to a huge number while the
  // gallery is not full. One look past the maximum gives 1.
  const std::size_t over = looks_.size() > max_looks ? looks_.size() - max_looks : 0;
  // The oldest looks stand at the front. They are copied before they are erased, both to restore
  // them if the index cannot be written and to find their files afterwards.
  const std::vector<kept_look> dropped(looks_.begin(), looks_.begin() + over);
  looks_.erase(looks_.begin(), looks_.begin() + over);
  if (!write_index()) {
    // Takes the new look off the end and puts the dropped ones back at the front, so memory again
    // matches the index on disk. next_id_ stays advanced.
    looks_.pop_back();
    looks_.insert(looks_.begin(), dropped.begin(), dropped.end());
    delete_files(look);
    platform::log(platform::Severity::warning, "Unable to write the gallery's index");
    return std::nullopt;
  }
  // The index on disk no longer names these looks, so their files can go.
  for (const kept_look& old : dropped) delete_files(old);
  return look;
}

// False means either that no look has this id or that the index could not be written; in both
// cases the list and the files stay as they were.
bool look_gallery::remove_look(int id) {
  load();
  const auto at = std::find_if(looks_.begin(), looks_.end(),
                               [id](const kept_look& look) { return look.id == id; });
  if (at == looks_.end()) return false;
  const kept_look look = *at;
  // erase returns the place of the following look, and inserting there puts the removed one back
  // in its old position.
  const auto position = looks_.erase(at);
  if (!write_index()) {
    looks_.insert(position, look);
    platform::log(platform::Severity::warning, "Unable to write the gallery's index");
    return false;
  }
  delete_files(look);
  return true;
}

// The files are checked on every call, since one may vanish after loading. Such a look is left out
// of the result but stays in looks_.
std::vector<kept_look> look_gallery::looks() {
  load();
  std::vector<kept_look> newest_first;
  for (auto look = looks_.rbegin(); look != looks_.rend(); ++look)
    if (is_whole(*look)) newest_first.push_back(*look);
  return newest_first;
}

// Searches the result of looks(), so a look that has lost a file is not found even though the
// index lists it.
std::optional<kept_look> look_gallery::find(int id) {
  for (const kept_look& look : looks())
    if (look.id == id) return look;
  return std::nullopt;
}

}  // namespace game
