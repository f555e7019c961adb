/*
 * Maps each Folder to a root path held by the current App and turns relative names into paths
 * below that root. set_folder_root and folder_root go through the index operator of FolderRoots,
 * and resolve judges a name by its text alone, without touching the disk.
 */
#include "platform/folders.h"

#include <cstdlib>

#include "platform/app.h"

namespace platform {

std::filesystem::path& FolderRoots::operator[](Folder folder) {
  switch (folder) {
    case Folder::resource:
      return resource;
    case Folder::support:
      return support;
    case Folder::temporary:
      return temporary;
    case Folder::pictures:
      return pictures;
  }
  return resource;
}

const std::filesystem::path& FolderRoots::operator[](Folder folder) const {
  return const_cast<FolderRoots&>(*this)[folder];
}

std::filesystem::path FolderRoots::default_photo_library() {
  // A variable that is set but empty counts as unset, so the next choice is tried.
  if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures && *pictures)
    return std::filesystem::path(pictures) / "Salon";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / "Pictures" / "Salon";
  return "Pictures/Salon";
}

void set_folder_root(Folder folder, const std::filesystem::path& root) {
  App::current().folders()[folder] = root;
}

const std::filesystem::path& folder_root(Folder folder) {
  return App::current().folders()[folder];
}

std::optional<std::filesystem::path> resolve(const std::filesystem::path& root,
                                             std::string_view name) {
  // A NUL would end the path early wherever the system takes a C string.
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path relative{std::string(name)};
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
    return std::nullopt;
  // Whole components are compared: "a..b" passes, while "a/../b" is refused although it would stay
  // inside.
  for (const auto& part : relative)
    if (part == "..") return std::nullopt;
  return root / relative;
}

std::optional<std::filesystem::path> resolve(Folder folder, std::string_view name) {
  return resolve(folder_root(folder), name);
}

}  // namespace platform
