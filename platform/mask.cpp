#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/internal/render_context.h"
#include "platform/log.h"

namespace platform {

struct Mask::Data {
  std::vector<std::uint8_t> luminance;  // one byte a pixel, row by row
  // Made at the first draw by whichever renderer is current.
  std::shared_ptr<Texture> texture;
};

namespace {

const Texture* mask_texture(RenderContext& context, const Mask& mask) {
  Mask::Data& data = *mask.data;
  if (data.texture && data.texture->valid()) return data.texture.get();
  // White everywhere, the luminance in alpha: drawn into a cleared layer it leaves just alpha.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, mask.pixel_width(), mask.pixel_height(),
                                                        32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return nullptr;
  for (int y = 0; y < surface->h; ++y) {
    auto* row = static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < surface->w; ++x) {
      row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
      row[4 * x + 3] = data.luminance[static_cast<std::size_t>(y) * surface->w + x];
    }
  }
  data.texture = context.make_texture(surface);
  SDL_FreeSurface(surface);
  return data.texture.get();
}

// The mask's quad and, around it, a ring of four quads reaching past every corner of `layer`,
// in the mask's own units. Each ring quad shares its inner edge, corner for corner, with the
// mask's quad, so the renderer's fill rule gives every pixel to exactly one of them. The ring is
// transparent: multiplied by it, whatever the mask misses is cleared.
std::array<TexturedQuad, 5> mask_and_ring(const Bounds& mask_rect, const Affine& to_layer,
                                          const SDL_Rect& layer) {
  std::array<TexturedQuad, 5> quads;
  Point* q = quads[0].corners;
  q[0] = {mask_rect.minx, mask_rect.miny};
  q[1] = {mask_rect.maxx, mask_rect.miny};
  q[2] = {mask_rect.maxx, mask_rect.maxy};
  q[3] = {mask_rect.minx, mask_rect.maxy};
  // The mask's centre is its local origin; the ring reaches `reach` half sizes out.
  const Affine to_mask = to_layer.inverse();
  double reach = 2;
  for (const Point corner : {Point{0, 0}, Point{1.0 * layer.w, 0},
                             Point{1.0 * layer.w, 1.0 * layer.h}, Point{0, 1.0 * layer.h}}) {
    const Point p = to_mask.apply(corner);
    reach =
        std::max({reach, 2 + std::abs(p.x / mask_rect.maxx), 2 + std::abs(p.y / mask_rect.maxy)});
  }
  for (int i = 0; i < 4; ++i) {
    const Point a = q[i], b = q[(i + 1) % 4];
    TexturedQuad& ring = quads[static_cast<std::size_t>(i) + 1];
    ring.corners[0] = a;
    ring.corners[1] = b;
    ring.corners[2] = {reach * b.x, reach * b.y};
    ring.corners[3] = {reach * a.x, reach * a.y};
    ring.color = {0, 0, 0, 0};
  }
  return quads;
}

std::optional<SDL_Rect> intersect(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect r;
  if (!SDL_IntersectRect(&a, &b, &r)) return std::nullopt;
  return r;
}

}  // namespace

std::shared_ptr<Mask> Mask::load(Folder folder, std::string_view name) {
  const std::optional<std::filesystem::path> path = resolve(folder, name);
  if (!path) {
    console("Missing mask: " + std::string(name));
    return nullptr;
  }
  SDL_Surface* loaded = load_surface(*path);
  if (!loaded) {
    console("Unable to load mask " + path->string() + ": " + IMG_GetError());
    return nullptr;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) {
    console("Unable to read mask " + path->string() + ": " + SDL_GetError());
    return nullptr;
  }
  auto mask = std::make_shared<Mask>();
  mask->pixel_width_ = rgba->w;
  mask->pixel_height_ = rgba->h;
  mask->path_ = *path;
  mask->data = std::make_shared<Data>();
  mask->data->luminance.resize(static_cast<std::size_t>(rgba->w) * rgba->h);
  for (int y = 0; y < rgba->h; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
    for (int x = 0; x < rgba->w; ++x) {
      const std::uint8_t* p = row + 4 * x;
      // A transparent pixel hides like black.
      const double lum = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) * p[3] / 255;
      mask->data->luminance[static_cast<std::size_t>(y) * rgba->w + x] =
          static_cast<std::uint8_t>(std::lround(std::clamp(lum, 0.0, 255.0)));
    }
  }
  SDL_FreeSurface(rgba);
  return mask;
}

std::shared_ptr<Mask> Mask::solid(int pixel_width, int pixel_height) {
  auto mask = std::make_shared<Mask>();
  mask->pixel_width_ = std::max(pixel_width, 1);
  mask->pixel_height_ = std::max(pixel_height, 1);
  mask->data = std::make_shared<Data>();
  mask->data->luminance.assign(static_cast<std::size_t>(mask->pixel_width_) * mask->pixel_height_,
                               255);
  return mask;
}

double Mask::luminance(int px, int py) const {
  if (!data || px < 0 || py < 0 || px >= pixel_width_ || py >= pixel_height_) return 0;
  return data->luminance[static_cast<std::size_t>(py) * pixel_width_ + px] / 255.0;
}

void draw_masked(RenderContext& context, const DisplayObject& object, const Mask& mask,
                 const Affine& to_target, const std::function<void(const Affine&)>& draw_content) {
  if (!mask.data) return;
  const Affine to_mask = to_target * Affine::trs(object.mask_x, object.mask_y, object.mask_rotation,
                                                 object.mask_scale_x, object.mask_scale_y);
  const Bounds mask_rect{-mask.pixel_width() / 2.0, -mask.pixel_height() / 2.0,
                         mask.pixel_width() / 2.0, mask.pixel_height() / 2.0};
  const int tw = context.target_width(), th = context.target_height();
  // Only where both the object and the mask land can anything show.
  const auto object_box = target_pixel_box(object.local_bounds(), to_target, tw, th);
  const auto mask_box = target_pixel_box(mask_rect, to_mask, tw, th);
  if (!object_box || !mask_box) return;
  const std::optional<SDL_Rect> box = intersect(*object_box, *mask_box);
  if (!box) return;
  const Texture* mask_picture = mask_texture(context, mask);
  if (!mask_picture) return;

  const SDL_Rect layer_rect{0, 0, box->w, box->h};
  const Affine shift = Affine::trs(-box->x, -box->y, 0, 1, 1);
  const Affine layer_to_mask = shift * to_mask;
  const ScratchLease lease = context.scratch(box->w, box->h);
  const Texture& layer = lease.texture();
  const BlendMode own_mode = object.blend_mode;

  // One layer, drawn in one go: every layer more is a flush the renderer waits for. The content
  // is multiplied by the mask where the mask's quad lands and cleared everywhere else. The pooled
  // layer may be larger than the box: clipped to the box, no pass shades a pixel that is not
  // copied out. Clearing the whole layer is the renderer's fast clear; clearing the box would be
  // a pass of its own.
  context.push_target(layer.sdl, layer.pixel_width, layer.pixel_height,
                      shift * context.content_to_target(), layer_rect);
  context.clear_target({0, 0, 0, 0});
  draw_content(shift * to_target);
  const auto quads = mask_and_ring(mask_rect, layer_to_mask, layer_rect);
  context.draw_quads(*mask_picture, layer_to_mask, quads, multiply_by_source_alpha());
  context.pop_target();
  context.copy_pixels(layer, layer_rect, *box,
                      own_mode == BlendMode::clear ? erase_blend() : premultiplied_over());
}

}  // namespace platform
