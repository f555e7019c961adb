/*
 * Saves and loads JSON files in the platform folders, as plain text or wrapped in Base64, and
 * deletes directory trees. A name is resolved to a path first, and one that does not resolve ends
 * the call before the disk is touched. delete_directory does the checking for a deletion, since
 * delete_tree removes whatever it is given.
 */
#include <system_error>

#include "game/lib/helper_library.h"
#include "platform/data.h"
#include "platform/files.h"
#include "platform/log.h"

namespace game {

namespace fs = std::filesystem;

namespace {

// Inside one of the folders the game writes to, and not the folder itself.
bool inside_app_folder(const fs::path& path) {
  std::error_code error;
  // Canonical paths have their symlinks and ".." steps resolved, so the comparison below sees
  // where the path really leads. The weak form also accepts a path whose last parts do not exist.
  const fs::path target = fs::weakly_canonical(path, error);
  if (error) return false;
  for (platform::Folder folder :
       {platform::Folder::support, platform::Folder::temporary, platform::Folder::pictures}) {
    const fs::path& root = platform::folder_root(folder);
    if (root.empty()) continue;
    const fs::path base = fs::weakly_canonical(root, error);
    if (error) continue;
    // With a base of /data/support, the target /data/support/a/b gives "a/b" and passes,
    // /data/other gives "../other" and fails, and the base itself gives ".".
    const fs::path relative = target.lexically_relative(base);
    if (!relative.empty() && relative != "." && *relative.begin() != "..") return true;
  }
  return false;
}

// Works depth first, because fs::remove takes a directory only once it is empty. Errors on single
// entries are passed over, so the caller has to check the outcome.
void delete_tree(const fs::path& path) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(path, error)) {
    // is_directory follows links, so a link to a directory needs the second test: it is removed as
    // a link, and the files it points to stay.
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      delete_tree(entry.path());
    } else {
      platform::console("Deleting file " + entry.path().string());
      fs::remove(entry.path(), error);
    }
  }
  platform::console("Deleting directory " + path.string());
  fs::remove(path, error);
}

}  // namespace

bool helper_library::file_exists(std::string_view name, platform::Folder folder) {
  return platform::file_exists(folder, name);
}

bool helper_library::save_file(platform::Folder folder, std::string_view name,
                               const nlohmann::json& value, bool as_base64) {
  const std::optional<fs::path> path = platform::resolve(folder, name);
  if (!path) {
    platform::console("Unable to save file: " + std::string(name));
    return false;
  }
  const std::string text = platform::json_encode(value);
  if (!platform::write_file_atomic(*path, as_base64 ? platform::base64_encode(text) : text)) {
    platform::console("Unable to save file: " + std::string(name));
    return false;
  }
  return true;
}

std::optional<nlohmann::json> helper_library::load_file(platform::Folder folder,
                                                        std::string_view name, bool as_base64) {
  const std::optional<fs::path> path = platform::resolve(folder, name);
  if (!path) return std::nullopt;
  if (!as_base64) return platform::json_read_file(*path);
  std::optional<std::string> content = platform::read_file(*path);
  // Whitespace around the stored text, such as a final newline, is not part of the Base64 and goes
  // before decoding.
  if (content) content = platform::base64_decode(trim_string(*content));
  if (!content) return std::nullopt;
  return platform::json_decode(*content);
}

// The path "/a/b.png" splits into "", "a" and "b.png", and the last piece is the result. A path
// that ends in a slash has an empty last piece and gives nullopt.
std::optional<std::string> helper_library::get_filename_from_url(std::string_view url) {
  const std::optional<std::string> path = platform::url_path(url);
  if (!path) return std::nullopt;
  const std::vector<std::string> pieces = split(trim_string(*path), "/");
  std::string last = pieces.empty() ? std::string() : trim_string(pieces.back());
  if (last.empty()) return std::nullopt;
  return last;
}

bool helper_library::delete_directory(const fs::path& path) {
  std::error_code error;
  // symlink_status looks at the path itself, so a link to a directory is refused here and never
  // followed.
  if (!fs::is_directory(fs::symlink_status(path, error)) || !inside_app_folder(path)) {
    platform::console("Refusing to delete directory: " + path.string());
    return false;
  }
  platform::console("Deleting path " + path.string());
  delete_tree(path);
  // delete_tree reports no failures, so the result rests on whether the directory is still there.
  return !fs::exists(path, error);
}

}  // namespace game
