/*
 * Takes pictures of the stage or of one object and writes them as PNG or JPEG. Both capture
 * functions compose into a render target and read it back through read_target() into a Capture,
 * which holds premultiplied RGBA bytes. The save methods wrap those bytes in an SDL surface and
 * pass an encoder to save_encoded(), which collects the whole file in memory before any of it goes
 * to disk. save_to_photo_library() only picks a free name and leaves the rest to Capture::save().
 */
#include "platform/capture.h"

#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include "platform/data.h"
#include "platform/internal/render_context.h"
#include "platform/log.h"

namespace platform {

namespace {

// SDL_image encodes into an SDL_RWops; this one grows a string, so the picture reaches the disk
// only through the atomic file writer.
class MemoryWriter {
 public:
  MemoryWriter() : ops_(SDL_AllocRW()) {
    if (!ops_) return;
    ops_->type = SDL_RWOPS_UNKNOWN;
    // The stream keeps the address of bytes_, so a copied writer would append to the string of the
    // first; copying is deleted for that reason.
    ops_->hidden.unknown.data1 = &bytes_;
    ops_->size = [](SDL_RWops*) -> Sint64 { return -1; };
    // The stream only grows at its end: it has no size, no seeking and no reading, so an encoder
    // must write front to back.
    ops_->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
    ops_->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    ops_->write = [](SDL_RWops* ops, const void* data, size_t size, size_t count) -> size_t {
      static_cast<std::string*>(ops->hidden.unknown.data1)
          ->append(static_cast<const char*>(data), size * count);
      // SDL expects the number of items written, not of bytes.
      return count;
    };
    ops_->close = [](SDL_RWops*) { return 0; };  // freed by the owner
  }
  ~MemoryWriter() {
    if (ops_) SDL_FreeRW(ops_);
  }
  MemoryWriter(const MemoryWriter&) = delete;
  MemoryWriter& operator=(const MemoryWriter&) = delete;

  SDL_RWops* ops() const { return ops_; }
  const std::string& bytes() const { return bytes_; }

 private:
  SDL_RWops* ops_;
  std::string bytes_;
};

// `encode` gets the memory stream and returns whether it succeeded; on failure nothing on disk is
// touched.
bool save_encoded(const std::filesystem::path& path,
                  const std::function<bool(SDL_RWops*)>& encode) {
  MemoryWriter picture;
  if (!picture.ops() || !encode(picture.ops())) {
    console("Unable to encode " + path.string() + ": " + IMG_GetError());
    return false;
  }
  std::error_code ec;
  // A bare file name has no folder to make. The error code is not looked at, because a folder that
  // can't be made shows up as a failed write just below.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  if (!write_file_atomic(path, picture.bytes())) {
    console("Unable to write " + path.string());
    return false;
  }
  return true;
}

// Reads from the target bound at the moment, so callers must pop theirs only afterwards. An empty
// result means failure. The content size is the pixel size divided by the scale: 300 pixels at
// scale 2 are 150 units.
std::optional<Capture> read_target(RenderContext& context, const SDL_Rect& rect, double scale) {
  std::vector<std::uint8_t> pixels = context.read_pixels(rect);
  if (pixels.empty()) {
    console(std::string("Unable to read the picture back: ") + SDL_GetError());
    return std::nullopt;
  }
  return Capture(rect.w, rect.h, rect.w / scale, rect.h / scale, std::move(pixels));
}

}  // namespace

// The vector must hold pixel_width * pixel_height * 4 bytes; nothing checks it here, and pixel()
// and the save methods rely on it.
Capture::Capture(int pixel_width, int pixel_height, double content_width, double content_height,
                 std::vector<std::uint8_t> premultiplied_rgba)
    : pixel_width_(pixel_width),
      pixel_height_(pixel_height),
      content_width_(content_width),
      content_height_(content_height),
      rgba_(std::move(premultiplied_rgba)) {}

Color Capture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixel_width_ || y >= pixel_height_) return {0, 0, 0, 0};
  const std::uint8_t* p = &rgba_[(static_cast<std::size_t>(y) * pixel_width_ + x) * 4];
  // A fully transparent pixel has no colour to recover, and dividing by its alpha would be a
  // division by zero.
  if (p[3] == 0) return {0, 0, 0, 0};
  const float a = p[3] / 255.0f;
  // Dividing by alpha undoes the premultiplication: a stored 64 with alpha 128 gives 0.251 / 0.502
  // = 0.5.
  return {p[0] / 255.0f / a, p[1] / 255.0f / a, p[2] / 255.0f / a, a};
}

bool Capture::save_png(const std::filesystem::path& path) const {
  // PNG stores straight alpha, so the colours are divided by alpha in a copy and rgba_ stays
  // premultiplied. Adding a / 2 rounds to the nearest value: 64 with alpha 128 gives (16320 + 64)
  // / 128 = 128. The limit of 255 catches a colour larger than its alpha, which would not fit the
  // byte.
  std::vector<std::uint8_t> straight = rgba_;
  for (std::size_t i = 0; i < straight.size(); i += 4) {
    const int a = straight[i + 3];
    if (a == 0 || a == 255) continue;
    for (int c = 0; c < 3; ++c)
      straight[i + c] =
          static_cast<std::uint8_t>(std::min(255, (straight[i + c] * 255 + a / 2) / a));
  }
  // The surface borrows the pixels instead of copying them, so `straight` has to live until the
  // surface is freed.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      straight.data(), pixel_width_, pixel_height_, 32, pixel_width_ * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  const bool ok =
      save_encoded(path, [&](SDL_RWops* out) { return IMG_SavePNG_RW(surface, out, 0) == 0; });
  SDL_FreeSurface(surface);
  return ok;
}

bool Capture::save_jpeg(const std::filesystem::path& path, double quality) const {
  // Premultiplied colour is the picture over black, which is what a format without alpha shows.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(rgba_.data()), pixel_width_, pixel_height_, 32, pixel_width_ * 4,
      SDL_PIXELFORMAT_RGBA32);
  if (!surface) return false;
  // Maps 0 to 1 onto the encoder's 0 to 100: 0.9 becomes 90, and 1.5 is cut to 100.
  const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  const bool ok =
      save_encoded(path, [&](SDL_RWops* out) { return IMG_SaveJPG_RW(surface, out, 0, q) == 0; });
  SDL_FreeSurface(surface);
  return ok;
}

// Case does not matter, so ".JPG" is a JPEG too. Any other ending, or none, gets PNG data under
// the name as given.
bool Capture::save(const std::filesystem::path& path, double jpeg_quality) const {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".jpg" || extension == ".jpeg") return save_jpeg(path, jpeg_quality);
  return save_png(path);
}

std::optional<Capture> capture_screen(App& app) {
  App::Backend& backend = app.backend();
  RenderContext& context = *backend.context;
  const ScreenMetrics& m = app.metrics();
  const SDL_Rect whole{0, 0, m.pixel_width, m.pixel_height};
  // With backend.screen set, the stage is composed straight into the current target and read back
  // from there.
  if (backend.screen) {
    backend.compose(app.stage());
    return read_target(context, whole, m.content_scale);
  }
  // A window has its own size and shows only the last frame: the shot is drawn apart, at the
  // device's pixels.
  const std::shared_ptr<Texture> picture = context.make_target(m.pixel_width, m.pixel_height);
  if (!picture) return std::nullopt;
  context.push_target(picture->sdl, m.pixel_width, m.pixel_height, backend.content_to_device(m));
  backend.compose(app.stage());
  // Has to come before pop_target(), while the picture is still the bound target.
  std::optional<Capture> shot = read_target(context, whole, m.content_scale);
  context.pop_target();
  return shot;
}

std::optional<Capture> capture_object(App& app, const DisplayObject& object) {
  App::Backend& backend = app.backend();
  RenderContext& context = *backend.context;
  const ScreenMetrics& m = app.metrics();
  const double s = m.content_scale;
  const Bounds b = object.content_bounds();
  // Edges round outwards to whole device pixels, with 1e-6 against rounding noise that would add
  // an empty row or column. At scale 2 with the origin at 0, 10.25 to 20.25 is 20.5 to 40.5 and
  // becomes 20 to 41, 21 pixels wide.
  const int x0 = static_cast<int>(std::floor((b.minx - m.screen_origin_x) * s + 1e-6));
  const int y0 = static_cast<int>(std::floor((b.miny - m.screen_origin_y) * s + 1e-6));
  const int x1 = static_cast<int>(std::ceil((b.maxx - m.screen_origin_x) * s - 1e-6));
  const int y1 = static_cast<int>(std::ceil((b.maxy - m.screen_origin_y) * s - 1e-6));
  // An object without any extent has no picture; this also keeps zero or negative sizes away from
  // make_target().
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  const std::shared_ptr<Texture> target = context.make_target(x1 - x0, y1 - y0);
  if (!target) return std::nullopt;
  // Shifts device pixels so that (x0, y0) becomes the texture's top-left corner.
  const Affine to_picture = Affine::trs(-x0, -y0, 0, 1, 1) * backend.content_to_device(m);
  // draw() is given the transform of the parent, as in Canvas::process(); an object without one
  // starts from the identity.
  const Affine parent = object.parent() ? object.parent()->content_transform() : Affine{};
  context.push_target(target->sdl, target->pixel_width, target->pixel_height, to_picture);
  object.draw(context, to_picture * parent, 1.0f);
  std::optional<Capture> shot = read_target(context, {0, 0, x1 - x0, y1 - y0}, s);
  context.pop_target();
  return shot;
}

void set_photo_library_folder(const std::filesystem::path& folder) {
  App::current().folders().photo_library = folder;
}

// The reference points into the current app's folders, so a later set_photo_library_folder()
// changes what it shows.
const std::filesystem::path& photo_library_folder() {
  return App::current().folders().photo_library;
}

// The extension is appended as it stands, so it needs its dot; it also decides the format in
// Capture::save().
std::optional<std::filesystem::path> save_to_photo_library(const Capture& capture,
                                                           std::string_view extension) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = std::string("photo-") + stamp;
  const std::string ending(extension);
  std::filesystem::path path = photo_library_folder() / (base + ending);
  std::error_code ec;
  // The stamp counts whole seconds, so a second picture within the same second finds its name
  // taken and gets "-2", the next "-3". If exists() fails with an error it returns false, which
  // ends the search.
  for (int n = 2; std::filesystem::exists(path, ec); ++n)
    path = photo_library_folder() / (base + "-" + std::to_string(n) + ending);
  if (!capture.save(path)) return std::nullopt;
  return path;
}

}  // namespace platform
