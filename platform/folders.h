#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The places files live. The resource folder holds the built content and is read-only.
enum class Folder { resource, support, temporary, pictures };

// Where one app's folders are; relative paths count from the working folder.
struct FolderRoots {
  std::filesystem::path resource = "resources";
  std::filesystem::path support = "support";
  std::filesystem::path temporary = "tmp";
  std::filesystem::path pictures = "pictures";
  // The device's photo library (capture.h); by default "Salon" in the user's pictures.
  std::filesystem::path photo_library = default_photo_library();

  std::filesystem::path& operator[](Folder folder);
  const std::filesystem::path& operator[](Folder folder) const;

  static std::filesystem::path default_photo_library();
};

// The folders of the current app.
void set_folder_root(Folder folder, const std::filesystem::path& root);
const std::filesystem::path& folder_root(Folder folder);

// A name relative to a folder. Empty, absolute and climbing ("..") names do not resolve, so a
// name taken from a document can never reach outside its folder.
std::optional<std::filesystem::path> resolve(const std::filesystem::path& root,
                                             std::string_view name);
// The same within a folder of the current app.
std::optional<std::filesystem::path> resolve(Folder folder, std::string_view name);

}  // namespace platform
