#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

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

// Up to a large-brush stamp at @2x (400 x 400 pixels) and past it, multiplying here costs less
// than the renderer's layer; a masked picture over much of the screen, drawn every frame, stays
// with the renderer.
constexpr int cpu_multiply_max_pixels = 512 * 512;

bool near(double a, double b) {
  return std::abs(a - b) < 1e-6;
}

// Where a target pixel's centre samples the mask along one axis, as a filtering renderer does:
// the two texels either side, the weight of the second, and whether the mask's quad covers it.
struct MaskSample {
  int first = 0, second = 0;
  float weight = 0;
  bool covered = false;
};

void sample_mask_axis(std::vector<MaskSample>& samples, int first_pixel, int count, double scale,
                      double offset, double half_size, int texels) {
  samples.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Mask units are its texels, centred on its origin.
    const double q = (first_pixel + i + 0.5 - offset) / scale;
    const double s = q + half_size - 0.5;
    const int t = static_cast<int>(std::floor(s));
    samples[static_cast<std::size_t>(i)] = {
        std::clamp(t, 0, texels - 1), std::clamp(t + 1, 0, texels - 1), static_cast<float>(s - t),
        q >= -half_size && q < half_size};
  }
}

// A file's picture drawn pixel for pixel (upright, unscaled, on whole pixels) under an upright
// mask, small: multiplied here and copied in once. A layer of its own costs the renderer a pass
// that it waits for, more than the multiply and the upload; each paint stamp is one. The pixels
// are those of the layer's way, within the renderer's rounding. False when it does not apply.
bool draw_small_picture_masked(RenderContext& context, const Image& image, float opacity,
                               const Mask& mask, const Affine& to_target, const Affine& to_mask,
                               const SDL_Rect& around, SDL_BlendMode blend) {
  const Texture* picture = image.texture();
  if (!picture || !picture->valid() || picture->premultiplied ||
      around.w * around.h > cpu_multiply_max_pixels)
    return false;
  const Bounds local = image.local_bounds();
  const Point corner = to_target.apply({local.minx, local.miny});
  const bool pixel_for_pixel =
      near(to_target.b, 0) && near(to_target.c, 0) &&
      near(to_target.a * (local.maxx - local.minx), picture->pixel_width) &&
      near(to_target.d * (local.maxy - local.miny), picture->pixel_height) &&
      near(corner.x, std::round(corner.x)) && near(corner.y, std::round(corner.y));
  const bool upright_mask =
      near(to_mask.b, 0) && near(to_mask.c, 0) && to_mask.a > 0 && to_mask.d > 0;
  if (!pixel_for_pixel || !upright_mask) return false;
  // A corner a hair off whole pixels widens the box around the picture by one on that side; the
  // renderer shades only the pixels whose centres the picture covers, from the rounded corner.
  const int left_edge = static_cast<int>(std::lround(corner.x));
  const int top_edge = static_cast<int>(std::lround(corner.y));
  const std::optional<SDL_Rect> within =
      intersect(around, {left_edge, top_edge, picture->pixel_width, picture->pixel_height});
  if (!within) return true;
  const SDL_Rect& box = *within;
  const std::vector<std::uint8_t>& source = context.drawn_pixels(*picture);
  if (source.empty()) return false;

  std::vector<MaskSample> columns, rows;
  sample_mask_axis(columns, box.x, box.w, to_mask.a, to_mask.tx, mask.pixel_width() / 2.0,
                   mask.pixel_width());
  sample_mask_axis(rows, box.y, box.h, to_mask.d, to_mask.ty, mask.pixel_height() / 2.0,
                   mask.pixel_height());
  const int mask_width = mask.pixel_width();
  const std::uint8_t* lum = mask.data->luminance.data();
  const int left = box.x - left_edge;
  int top = box.y - top_edge;
  const std::span<std::uint8_t> out = context.upload_room(box.w, box.h);
  const float k = std::clamp(opacity, 0.0f, 1.0f) / 255;
  // One row of the mask blended between its two texel rows, then across for each pixel.
  std::vector<float> line(static_cast<std::size_t>(mask_width));
  std::uint8_t* o = out.data();
  for (const MaskSample& row : rows) {
    const std::uint8_t* p =
        source.data() + 4 * (static_cast<std::size_t>(top++) * picture->pixel_width + left);
    if (!row.covered) {
      std::fill_n(o, 4 * box.w, std::uint8_t{0});
      o += 4 * box.w;
      continue;
    }
    const std::uint8_t* upper = lum + static_cast<std::size_t>(row.first) * mask_width;
    const std::uint8_t* lower = lum + static_cast<std::size_t>(row.second) * mask_width;
    for (int t = 0; t < mask_width; ++t)
      line[static_cast<std::size_t>(t)] =
          (upper[t] + row.weight * static_cast<float>(lower[t] - upper[t])) * k;
    for (const MaskSample& column : columns) {
      const float first = line[static_cast<std::size_t>(column.first)];
      const float m =
          column.covered
              ? first + column.weight * (line[static_cast<std::size_t>(column.second)] - first)
              : 0;
      for (int c = 0; c < 4; ++c) o[c] = static_cast<std::uint8_t>(p[c] * m + 0.5f);
      o += 4;
      p += 4;
    }
  }
  const Texture* product = context.upload(box.w, box.h);
  if (!product) return false;
  context.copy_pixels(*product, {0, 0, box.w, box.h}, box, blend);
  return true;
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
                 const Affine& to_target, float opacity,
                 const std::function<void(const Affine&)>& draw_content) {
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
  const SDL_BlendMode blend =
      object.blend_mode == BlendMode::clear ? erase_blend() : premultiplied_over();
  if (const auto* image = dynamic_cast<const Image*>(&object);
      image &&
      draw_small_picture_masked(context, *image, opacity, mask, to_target, to_mask, *box, blend))
    return;
  const Texture* mask_picture = mask_texture(context, mask);
  if (!mask_picture) return;

  const SDL_Rect layer_rect{0, 0, box->w, box->h};
  const Affine shift = Affine::trs(-box->x, -box->y, 0, 1, 1);
  const Affine layer_to_mask = shift * to_mask;
  const ScratchLease lease = context.scratch(box->w, box->h);
  const Texture& layer = lease.texture();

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
  context.copy_pixels(layer, layer_rect, *box, blend);
}

}  // namespace platform
