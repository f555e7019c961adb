#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folders.h"

namespace platform {

// Where the folders of this run live. An empty path takes the default named beside it.
struct FolderOptions {
  // Names the support and temporary folders, so a host app and a standalone game keep apart.
  std::string app_id = "salon";
  // The built content, read-only. Default: "resources" beside the executable.
  std::filesystem::path resource;
  // Persistent and private. Default: $XDG_DATA_HOME (or ~/.local/share) + "/salon/" + app id.
  std::filesystem::path support;
  // Default: the system temp folder + "/salon-" + user id + "-" + app id.
  std::filesystem::path temporary;
  // Pictures the game makes. Default: the support folder + "/pictures".
  std::filesystem::path pictures;
  // Where photos for the player go. Default: $XDG_PICTURES_DIR (or the user's pictures folder
  // from ~/.config/user-dirs.dirs, or ~/Pictures) + "/Salon".
  std::filesystem::path photo_library;
};

// `--app-id ID`, `--resources DIR`, `--support DIR`, `--temporary DIR`, `--pictures DIR`,
// `--photo-library DIR`.
FolderOptions folder_options(std::span<const std::string> args);

// The place of every Folder and of the photo library, with the Folders that are missing created
// (the photo library only with the first photo saved there, so that a start leaves nothing in the
// player's pictures); the support, temporary and picture folders are made private (0700), and temp
// files that a killed run's atomic writes left at the top of the support and temporary folders are
// deleted. A missing resource folder, a folder that cannot be made, or a temporary folder that is
// not our own gives nothing and a console line. The roots go into the options of the App.
std::optional<FolderRoots> setup_folders(const FolderOptions& options);

// File helpers over a Folder and a name; a name that does not resolve counts as missing.

// The whole file, or nothing when it is missing or unreadable.
std::optional<std::string> read_file(Folder folder, std::string_view name);
// True when a regular file is there and can be opened for reading.
bool file_exists(Folder folder, std::string_view name);
// True when a file was removed; a missing file gives false quietly, a failure with a console line.
bool delete_file(Folder folder, std::string_view name);
// The names in a folder, sorted; "." lists the Folder itself. Nothing when it is not a folder.
std::optional<std::vector<std::string>> list_folder(Folder folder, std::string_view name);
// Copies a file so that the target is never seen half-written; false and a console line on failure.
bool copy_file(Folder from, std::string_view from_name, Folder to, std::string_view to_name);

}  // namespace platform
