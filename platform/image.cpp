#include <SDL_image.h>

#include <cstdint>
#include <system_error>
#include <utility>

#include "platform/data.h"
#include "platform/internal/render_context.h"
#include "platform/log.h"

namespace platform {

namespace {

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Past the largest picture the game ships or takes (a tablet's screen) with room to spare; a
// few hundred bytes of JPEG can declare a frame of gigabytes, which the decoder allocates before
// it reads a pixel.
constexpr unsigned max_picture_side = 4096;

std::uint32_t big_endian(std::string_view bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

using PictureSize = std::pair<std::uint32_t, std::uint32_t>;

// The decoder ignores short reads and takes what its buffer held before as the file's next bytes,
// so a chunk that claims more than the file holds made it read the same stale chunk forever, or
// gigabytes of nothing. Only a file whose chunks, from the header (width and height first) to the
// end chunk, all lie within it is given to the decoder.
std::optional<PictureSize> png_size(std::string_view bytes) {
  constexpr std::size_t signature = 8, chunk_frame = 12;  // length, type, then data, CRC
  if (bytes.size() < signature + chunk_frame + 8 || bytes.substr(signature + 4, 4) != "IHDR")
    return std::nullopt;
  for (std::size_t at = signature; bytes.size() - at >= chunk_frame;) {
    const std::size_t length = big_endian(bytes, at, 4);
    if (length > bytes.size() - at - chunk_frame) return std::nullopt;
    if (bytes.substr(at + 4, 4) == "IEND")
      return PictureSize{big_endian(bytes, signature + 8, 4), big_endian(bytes, signature + 12, 4)};
    at += chunk_frame + length;
  }
  return std::nullopt;
}

// The marker segments after the start of image, up to the first frame header (SOF0 to SOF15 but
// DHT, JPG and DAC): marker, two length bytes, precision, height, width. A file cut short ends
// in the end-of-image marker the decoder's source puts there.
std::optional<PictureSize> jpeg_size(std::string_view bytes) {
  std::size_t at = 2;
  while (at + 4 <= bytes.size()) {
    if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
    const auto marker = static_cast<unsigned char>(bytes[at + 1]);
    if (marker == 0xFF) {
      ++at;
    } else if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
    } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
               marker != 0xCC) {
      if (at + 9 > bytes.size()) return std::nullopt;
      return PictureSize{big_endian(bytes, at + 7, 2), big_endian(bytes, at + 5, 2)};
    } else {
      const std::size_t length = big_endian(bytes, at + 2, 2);
      if (marker == 0xDA || marker == 0xD9 || length < 2) return std::nullopt;
      at += 2 + length;
    }
  }
  return std::nullopt;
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

SDL_Surface* load_surface(const std::filesystem::path& path) {
  std::optional<std::string> bytes = read_file(path);
  if (!bytes) {
    SDL_SetError("cannot read the file");
    return nullptr;
  }
  // The game's pictures are PNG or JPEG; the other decoders of the library stay out of reach of a
  // downloaded file.
  const bool png = bytes->starts_with("\x89PNG\r\n\x1a\n");
  if (!png && !bytes->starts_with("\xff\xd8")) {
    SDL_SetError("not a PNG or JPEG picture");
    return nullptr;
  }
  const std::optional<PictureSize> size = png ? png_size(*bytes) : jpeg_size(*bytes);
  if (!size || size->first > max_picture_side || size->second > max_picture_side) {
    SDL_SetError("a damaged picture, or one of more than %u pixels a side", max_picture_side);
    return nullptr;
  }
  SDL_RWops* source = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
  if (!source) return nullptr;
  SDL_Surface* surface = png ? IMG_LoadPNG_RW(source) : IMG_LoadJPG_RW(source);
  SDL_RWclose(source);
  return surface;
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
