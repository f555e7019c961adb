#include <system_error>

#include "platform/internal/render_context.h"
#include "platform/log.h"

namespace platform {

namespace {

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

struct Loaded {
  std::filesystem::path path;
  std::shared_ptr<Texture> texture;
};

// Without an app there are no folders to look in and nothing to draw with.
Loaded load_image(Folder folder, std::string_view name) {
  App* app = App::current_or_null();
  if (!app) return {};
  const std::optional<std::filesystem::path> file =
      find_image_file(folder, name, app->image_suffix());
  if (!file) {
    console("Missing image: " + std::string(name));
    return {};
  }
  return {*file, app->backend().load_texture_file(*file)};
}

}  // namespace

std::string with_suffix(std::string_view name, std::string_view suffix) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  const bool has_extension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  if (!has_extension) return std::string(name) + std::string(suffix);
  return std::string(name.substr(0, dot)) + std::string(suffix) + std::string(name.substr(dot));
}

std::optional<std::filesystem::path> find_image_file(Folder folder, std::string_view name,
                                                     std::string_view suffix) {
  std::vector<std::string_view> suffixes;
  if (suffix == "@4x") suffixes = {"@4x", "@2x"};
  if (suffix == "@2x") suffixes = {"@2x"};
  for (std::string_view s : suffixes)
    if (auto path = resolve(folder, with_suffix(name, s)); path && is_file(*path)) return path;
  if (auto path = resolve(folder, name); path && is_file(*path)) return path;
  return std::nullopt;
}

std::shared_ptr<Texture> load_texture(Folder folder, std::string_view name) {
  return load_image(folder, name).texture;
}

Image::Image(Folder folder, std::string_view path, double width, double height)
    : width_(width), height_(height) {
  Loaded loaded = load_image(folder, path);
  resolved_path_ = std::move(loaded.path);
  texture_ = std::move(loaded.texture);
}

bool Image::loaded() const {
  return texture_ != nullptr;
}

void Image::draw_self(RenderContext& context, const Affine& to_target, float opacity) const {
  if (texture_ && texture_->valid())
    context.draw_texture(*texture_, to_target, local_bounds(), {1, 1, 1, opacity});
}

}  // namespace platform
