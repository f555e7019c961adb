#include "platform/folders.h"

#include <array>

namespace platform {

namespace {
std::array<std::filesystem::path, 4>& roots() {
  static std::array<std::filesystem::path, 4> r{"resources", "support", "tmp", "pictures"};
  return r;
}
}  // namespace

void set_folder_root(Folder folder, const std::filesystem::path& root) {
  roots()[static_cast<size_t>(folder)] = root;
}

const std::filesystem::path& folder_root(Folder folder) {
  return roots()[static_cast<size_t>(folder)];
}

std::optional<std::filesystem::path> resolve(Folder folder, std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path relative{std::string(name)};
  if (relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
    return std::nullopt;
  for (const auto& part : relative)
    if (part == "..") return std::nullopt;
  return folder_root(folder) / relative;
}

}  // namespace platform
