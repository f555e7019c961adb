/*
 * Decides where the program keeps its files and works on files inside those folders.
 * folder_options() collects command-line overrides, and setup_folders() fills the gaps from the
 * environment, creates the private folders and clears leftovers. The functions taking a Folder and
 * a name pass the name through resolve() first and treat a missing result as failure. Failure is
 * reported by return value, in many cases with a console line as well.
 */
#include "platform/files.h"

#include <SDL.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/data.h"
#include "platform/log.h"
#include "platform/settings.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

// Unset, empty and relative values all come back as nullopt, so callers need a single fallback.
std::optional<fs::path> absolute_from_environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;  // relative XDG values are to be ignored
  return path;
}

// The password database stands in when HOME is unusable, for instance in a process started with a
// bare environment.
fs::path home_folder() {
  if (auto home = absolute_from_environment("HOME")) return *home;
  if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) return user->pw_dir;
  return "/";
}

// SDL allocates the string, hence SDL_free as the deleter. When SDL cannot tell the path, the
// working directory is used.
fs::path executable_folder() {
  std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), SDL_free);
  return base ? fs::path(base.get()) : fs::current_path();
}

// The pictures folder as the desktop names it in ~/.config/user-dirs.dirs, e.g.
// XDG_PICTURES_DIR="$HOME/Bilder".
std::optional<fs::path> pictures_from_user_dirs() {
  const fs::path config =
      absolute_from_environment("XDG_CONFIG_HOME").value_or(home_folder() / ".config");
  // A missing file needs no check of its own: getline fails at once and the result is nullopt.
  std::ifstream in(config / "user-dirs.dirs");
  constexpr std::string_view prefix = "XDG_PICTURES_DIR=\"";
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(prefix) || !line.ends_with('"')) continue;
    // For the example above the prefix takes 18 of 31 characters and the closing quote one,
    // leaving the 12 of $HOME/Bilder.
    std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    // relative_path() drops the slash left after $HOME; appending the absolute path "/Bilder"
    // would replace the home folder instead of extending it.
    if (value.starts_with("$HOME"))
      return home_folder() / fs::path(value.substr(5)).relative_path();
    if (fs::path(value).is_absolute()) return fs::path(value);
  }
  return std::nullopt;
}

fs::path pictures_home() {
  if (auto dir = absolute_from_environment("XDG_PICTURES_DIR")) return *dir;
  if (auto dir = pictures_from_user_dirs()) return *dir;
  return home_folder() / "Pictures";
}

// Creates every missing part with 0700, then insists the folder is ours and private: a folder
// someone else made under a shared parent (the system temp) is refused.
bool make_private_folder(const fs::path& folder) {
  fs::path part;
  // Grows the path piece by piece, so /a/b tries /, /a and /a/b. EEXIST is fine for parents
  // already there; if the last part turns out to be a plain file, the stat() check below refuses
  // it.
  for (const auto& piece : folder) {
    part /= piece;
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      console("Folders: cannot create " + part.string());
      return false;
    }
  }
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
    console("Folders: " + folder.string() + " is not a folder of this user");
    return false;
  }
  // The mask drops the file type bits. A folder that was already there with, say, 0755 is narrowed
  // to 0700 rather than refused.
  if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0) {
    console("Folders: cannot make " + folder.string() + " private");
    return false;
  }
  return true;
}

// The id becomes part of a folder name in the default paths. A slash or a dot name would lead to a
// different folder, and a NUL would cut the path short in the C calls.
bool valid_app_id(std::string_view id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

}  // namespace

FolderOptions folder_options(std::span<const std::string> args) {
  FolderOptions options;
  if (auto id = option_value(args, "--app-id")) options.app_id = *id;
  const std::array<std::pair<const char*, fs::path*>, 5> places{{
      {"--resources", &options.resource},
      {"--support", &options.support},
      {"--temporary", &options.temporary},
      {"--pictures", &options.pictures},
      {"--photo-library", &options.photo_library},
  }};
  // An option that was not given leaves its path empty, which setup_folders() takes as a request
  // for the default.
  for (const auto& [name, place] : places)
    if (auto value = option_value(args, name)) *place = *value;
  return options;
}

// The resource folder must already exist, while support, temporary and pictures are created if
// needed. The photo library path is only worked out, neither created nor checked. The id and
// resource checks come first, so a bad setup creates nothing.
std::optional<FolderRoots> setup_folders(const FolderOptions& options) {
  if (!valid_app_id(options.app_id)) {
    console("Folders: the app id must be a plain name");
    return std::nullopt;
  }
  const fs::path resource =
      options.resource.empty() ? executable_folder() / "resources" : options.resource;
  std::error_code error;
  if (!fs::is_directory(resource, error)) {
    console("Folders: no resource folder at " + resource.string());
    return std::nullopt;
  }
  const fs::path support =
      options.support.empty()
          ? absolute_from_environment("XDG_DATA_HOME").value_or(home_folder() / ".local/share") /
                "salon" / options.app_id
          : options.support;
  // The user id in the name keeps users apart in the shared temp folder.
  const fs::path temporary = options.temporary.empty()
                                 ? fs::temp_directory_path(error) /
                                       ("salon-" + std::to_string(getuid()) + "-" + options.app_id)
                                 : options.temporary;
  const fs::path pictures = options.pictures.empty() ? support / "pictures" : options.pictures;
  const fs::path photos =
      options.photo_library.empty() ? pictures_home() / "Salon" : options.photo_library;

  if (!make_private_folder(support) || !make_private_folder(temporary) ||
      !make_private_folder(pictures))
    return std::nullopt;
  // A run that was killed mid-write (a big download, say) would otherwise keep its bytes hidden
  // here for good.
  remove_abandoned_temps(support);
  remove_abandoned_temps(temporary);
  return FolderRoots{.resource = resource,
                     .support = support,
                     .temporary = temporary,
                     .pictures = pictures,
                     .photo_library = photos};
}

std::optional<std::string> read_file(Folder folder, std::string_view name) {
  const auto path = resolve(folder, name);
  if (!path) return std::nullopt;
  return read_file(*path);
}

// True only for a regular file this process may read; a folder gives false.
bool file_exists(Folder folder, std::string_view name) {
  const auto path = resolve(folder, name);
  std::error_code error;
  return path && fs::is_regular_file(*path, error) && access(path->c_str(), R_OK) == 0;
}

bool delete_file(Folder folder, std::string_view name) {
  const auto path = resolve(folder, name);
  std::error_code error;
  // symlink_status() looks at the link itself, so a dangling link can still be deleted, and a link
  // to a folder loses the link and not the folder. A name that does not exist returns false
  // without a console line.
  if (!path || !fs::exists(fs::symlink_status(*path, error))) return false;
  if (fs::is_directory(fs::symlink_status(*path, error)) || !fs::remove(*path, error)) {
    console("Files: cannot delete " + path->string());
    return false;
  }
  return true;
}

std::optional<std::vector<std::string>> list_folder(Folder folder, std::string_view name) {
  const auto path = resolve(folder, name);
  std::error_code error;
  if (!path || !fs::is_directory(*path, error)) return std::nullopt;
  std::vector<std::string> names;
  // The error_code forms keep iteration from throwing. An error part-way discards the names so
  // far, so a caller never takes a partial list for a full one; an empty folder gives an empty
  // list, not nullopt.
  for (fs::directory_iterator it(*path, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  if (error) return std::nullopt;
  // Directory order is unspecified, so sorting makes the result repeatable. It compares bytes: "B"
  // comes before "a".
  std::sort(names.begin(), names.end());
  return names;
}

// Copies in pieces of 64 KiB, so memory use does not depend on file size. commit() is reached only
// once every piece has been read and written.
bool copy_file(Folder from, std::string_view from_name, Folder to, std::string_view to_name) {
  const auto source = resolve(from, from_name);
  const auto target = resolve(to, to_name);
  if (!source || !target) return false;
  std::ifstream in(*source, std::ios::binary);
  AtomicFile out(*target);
  std::array<char, 64 * 1024> buffer{};
  bool ok = in.good() && out.ok();
  while (ok && in) {
    in.read(buffer.data(), buffer.size());
    // The last read normally comes up short and sets the fail bit, so only bad() counts as an
    // error and gcount() gives the true length: 100 KiB arrives as 65536 and then 36864 bytes.
    ok = !in.bad() && out.write({buffer.data(), static_cast<size_t>(in.gcount())});
  }
  if (!ok || !out.commit()) {
    console("Files: cannot copy " + source->string() + " to " + target->string());
    return false;
  }
  return true;
}

}  // namespace platform
