#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "platform/data.h"
#include "platform/log.h"
#include "platform/render_context.h"

namespace platform {

namespace {

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The PNG decoder ignores short reads and takes what its buffer held before as the file's next
// bytes, so a chunk that claims more than the file has made it read the same stale chunk header
// forever. Past the end this source gives zeros, which no chunk header can be.
struct ZeroPaddedFile {
  std::string bytes;
  std::size_t at = 0;
};

size_t read_zero_padded(SDL_RWops* ops, void* into, size_t size, size_t count) {
  auto& file = *static_cast<ZeroPaddedFile*>(ops->hidden.unknown.data1);
  const size_t wanted = size * count;
  const size_t taken = std::min(wanted, file.bytes.size() - std::min(file.at, file.bytes.size()));
  if (taken > 0) std::memcpy(into, file.bytes.data() + file.at, taken);
  std::memset(static_cast<char*>(into) + taken, 0, wanted - taken);
  file.at += taken;
  return size == 0 ? 0 : taken / size;
}

Sint64 seek_zero_padded(SDL_RWops* ops, Sint64 offset, int whence) {
  auto& file = *static_cast<ZeroPaddedFile*>(ops->hidden.unknown.data1);
  const Sint64 base = whence == RW_SEEK_SET   ? 0
                      : whence == RW_SEEK_CUR ? static_cast<Sint64>(file.at)
                                              : static_cast<Sint64>(file.bytes.size());
  if (base + offset < 0) return SDL_SetError("seek before the start");
  file.at = static_cast<std::size_t>(base + offset);
  return base + offset;
}

Sint64 size_zero_padded(SDL_RWops* ops) {
  return static_cast<Sint64>(static_cast<ZeroPaddedFile*>(ops->hidden.unknown.data1)->bytes.size());
}

// Past the largest picture the game ships or takes (a tablet's screen) with room to spare; a
// few hundred bytes of JPEG can declare a frame of gigabytes, which the decoder allocates before
// it reads a pixel.
constexpr unsigned max_picture_side = 4096;

unsigned big_endian_16(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

// The width and height a PNG's header or a JPEG's first frame header declares; nothing when the
// file has none where the decoder will look.
std::optional<std::pair<unsigned, unsigned>> declared_size(std::string_view bytes, bool png) {
  if (png) {
    // The signature, then the IHDR chunk, whose data begin with width and height.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    return std::pair{big_endian_16(bytes, 16) << 16 | big_endian_16(bytes, 18),
                     big_endian_16(bytes, 20) << 16 | big_endian_16(bytes, 22)};
  }
  // Marker segments after the start of image, up to the first frame header (SOF0 to SOF15 but
  // DHT, JPG and DAC): marker, two length bytes, precision, height, width.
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
      return std::pair{big_endian_16(bytes, at + 7), big_endian_16(bytes, at + 5)};
    } else {
      const unsigned length = big_endian_16(bytes, at + 2);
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

Loaded load_image(Folder folder, std::string_view name) {
  App* app = App::current_or_null();
  const std::optional<std::filesystem::path> file =
      find_image_file(folder, name, app ? app->image_suffix() : "");
  if (!file) {
    console("Missing image: " + std::string(name));
    return {};
  }
  if (!app) return {*file, nullptr};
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
  const auto size = declared_size(*bytes, png);
  if (!size || size->first > max_picture_side || size->second > max_picture_side) {
    SDL_SetError("no picture size, or more than %u pixels a side", max_picture_side);
    return nullptr;
  }
  ZeroPaddedFile file{std::move(*bytes)};
  SDL_RWops* ops = SDL_AllocRW();
  if (!ops) return nullptr;
  ops->type = SDL_RWOPS_UNKNOWN;
  ops->hidden.unknown.data1 = &file;
  ops->size = size_zero_padded;
  ops->seek = seek_zero_padded;
  ops->read = read_zero_padded;
  ops->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
  ops->close = [](SDL_RWops* self) {
    SDL_FreeRW(self);
    return 0;
  };
  SDL_Surface* surface = png ? IMG_LoadPNG_RW(ops) : IMG_LoadJPG_RW(ops);
  SDL_RWclose(ops);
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
