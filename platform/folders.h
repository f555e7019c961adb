#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

// The places files live. The resource folder holds the built content and is read-only.
enum class Folder { resource, support, temporary, pictures };

void set_folder_root(Folder folder, const std::filesystem::path& root);
const std::filesystem::path& folder_root(Folder folder);

// A name relative to a folder. Empty, absolute and climbing ("..") names do not resolve, so a
// name taken from a document can never reach outside its folder.
std::optional<std::filesystem::path> resolve(Folder folder, std::string_view name);

}  // namespace platform
