/*
 * Draws textures and triangles through SDL's renderer and owns the window, renderer, fonts and
 * picture cache behind the app. RenderContext keeps a stack of targets, each with its size,
 * content transform and clip; the top one is bound, and the bottom one is the window or, when
 * headless, an offscreen texture. Drawing fills the shared vertex and index buffers and sends them
 * through geometry, while masks and pixel work borrow layers from a scratch pool. Textures and the
 * Backend share a RendererState, which counts texture memory and tells a texture whether its
 * renderer still exists.
 */
#include "platform/internal/render_context.h"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/log.h"

namespace platform {

namespace {

SDL_BlendFactor to_sdl(BlendFactor factor) {
  switch (factor) {
    case BlendFactor::zero:
      return SDL_BLENDFACTOR_ZERO;
    case BlendFactor::one:
      return SDL_BLENDFACTOR_ONE;
    case BlendFactor::src_color:
      return SDL_BLENDFACTOR_SRC_COLOR;
    case BlendFactor::one_minus_src_color:
      return SDL_BLENDFACTOR_ONE_MINUS_SRC_COLOR;
    case BlendFactor::src_alpha:
      return SDL_BLENDFACTOR_SRC_ALPHA;
    case BlendFactor::one_minus_src_alpha:
      return SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::dst_color:
      return SDL_BLENDFACTOR_DST_COLOR;
    case BlendFactor::one_minus_dst_color:
      return SDL_BLENDFACTOR_ONE_MINUS_DST_COLOR;
    case BlendFactor::dst_alpha:
      return SDL_BLENDFACTOR_DST_ALPHA;
    case BlendFactor::one_minus_dst_alpha:
      return SDL_BLENDFACTOR_ONE_MINUS_DST_ALPHA;
  }
  return SDL_BLENDFACTOR_ONE;
}

// The same factors serve colour and alpha, which suits targets that hold premultiplied pixels.
SDL_BlendMode compose(SDL_BlendFactor source, SDL_BlendFactor destination) {
  return SDL_ComposeCustomBlendMode(source, destination, SDL_BLENDOPERATION_ADD, source,
                                    destination, SDL_BLENDOPERATION_ADD);
}

// Clamps before scaling, so a component outside 0 to 1 cannot wrap around in the byte; 0.5 gives
// 128.
Uint8 to_byte(double component) {
  return static_cast<Uint8>(std::lround(std::clamp(component, 0.0, 1.0) * 255));
}

SDL_FPoint to_fpoint(Point p) {
  return {static_cast<float>(p.x), static_cast<float>(p.y)};
}

constexpr int scratch_granularity = 64;

// Rounds up to a multiple of 64, so that slightly different sizes share one texture: 64 stays 64
// and 65 becomes 128.
int round_up_to_granularity(int n) {
  return (n + scratch_granularity - 1) / scratch_granularity * scratch_granularity;
}

}  // namespace

// Source plus target times (1 - source alpha). Half-opaque red, stored as (0.5, 0, 0, 0.5), over
// white gives (1, 0.5, 0.5).
SDL_BlendMode premultiplied_over() {
  return compose(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA);
}

// Adds nothing of the source's colour; its alpha alone fades the target, so alpha 1 leaves a fully
// transparent pixel.
SDL_BlendMode erase_blend() {
  return compose(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA);
}

// The reverse of erase_blend: the target is kept where the source is opaque and vanishes where its
// alpha is 0.
SDL_BlendMode multiply_by_source_alpha() {
  return compose(SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_SRC_ALPHA);
}

// Takes OpenGL's numeric constants. The target factors run alpha first (772, 773) and then colour
// (774, 775), the other way round from the source factors. An unknown number gives nothing rather
// than a guess.
std::optional<BlendFactor> blend_factor_from_gl(int gl_constant) {
  switch (gl_constant) {
    case 0:
      return BlendFactor::zero;
    case 1:
      return BlendFactor::one;
    case 768:
      return BlendFactor::src_color;
    case 769:
      return BlendFactor::one_minus_src_color;
    case 770:
      return BlendFactor::src_alpha;
    case 771:
      return BlendFactor::one_minus_src_alpha;
    case 772:
      return BlendFactor::dst_alpha;
    case 773:
      return BlendFactor::one_minus_dst_alpha;
    case 774:
      return BlendFactor::dst_color;
    case 775:
      return BlendFactor::one_minus_dst_color;
    default:
      return std::nullopt;
  }
}

// The given source factor applies to colour only. Alpha always uses one, so that coverage adds up
// properly: a source alpha of 0.5 with src_alpha on an empty target leaves alpha 0.5, where
// multiplying it by itself would leave 0.25.
SDL_BlendMode make_blend_mode(BlendFactor source, BlendFactor destination) {
  return SDL_ComposeCustomBlendMode(to_sdl(source), to_sdl(destination), SDL_BLENDOPERATION_ADD,
                                    SDL_BLENDFACTOR_ONE, to_sdl(destination),
                                    SDL_BLENDOPERATION_ADD);
}

// Takes ownership of the SDL texture and adds its size to the renderer's count, which the
// destructor takes off again.
Image::Texture::Texture(SDL_Texture* texture, int width, int height, bool premult,
                        std::weak_ptr<RendererState> renderer)
    : sdl(texture),
      pixel_width(width),
      pixel_height(height),
      premultiplied(premult),
      renderer_(std::move(renderer)) {
  if (const auto state = renderer_.lock()) state->texture_bytes += bytes();
}

Image::Texture::~Texture() {
  const auto state = renderer_.lock();
  // Without the state the renderer is going or gone, and SDL destroys a renderer's textures along
  // with it; destroying this one here would free it twice.
  if (!state) return;
  state->texture_bytes -= bytes();
  // Tells release_destroyed_textures that there is something to wait for.
  ++state->destroyed_since_wait;
  SDL_DestroyTexture(sdl);
}

RenderContext::RenderContext(SDL_Renderer* renderer, double content_scale,
                             std::weak_ptr<RendererState> renderer_state)
    : renderer_(renderer),
      content_scale_(content_scale),
      renderer_state_(std::move(renderer_state)) {}

RenderContext::~RenderContext() = default;

// BlendMode::clear wins over the kind of source. Otherwise a premultiplied source is added as it
// is, while a straight one is multiplied by its alpha during the blend.
SDL_BlendMode RenderContext::sdl_blend(bool premultiplied_source) const {
  if (blend_mode_ == BlendMode::clear) return erase_blend();
  return premultiplied_source ? premultiplied_over() : SDL_BLENDMODE_BLEND;
}

void RenderContext::geometry(SDL_Texture* texture, SDL_BlendMode blend) {
  // SDL takes the blend mode of textured triangles from the texture, and that of plain ones from
  // the renderer's draw state.
  if (texture)
    SDL_SetTextureBlendMode(texture, blend);
  else
    SDL_SetRenderDrawBlendMode(renderer_, blend);
  // With no indices the vertices are used in order, three to a triangle.
  SDL_RenderGeometry(renderer_, texture, vertices_.data(), static_cast<int>(vertices_.size()),
                     indices_.empty() ? nullptr : indices_.data(),
                     static_cast<int>(indices_.size()));
}

void RenderContext::draw_texture(const Texture& texture, const Affine& to_target,
                                 const Bounds& rect, Color tint) {
  const double a = std::clamp<double>(tint.a, 0, 1);
  // Premultiplied pictures fade by scaling every channel.
  const double k = texture.premultiplied ? a : 1;
  // A white tint at alpha 0.5 becomes (128, 128, 128, 128) for a premultiplied picture and (255,
  // 255, 255, 128) for a straight one. Without k, a fading premultiplied picture would keep its
  // full brightness and seem to glow.
  const SDL_Color color{to_byte(tint.r * k), to_byte(tint.g * k), to_byte(tint.b * k), to_byte(a)};
  // The corners go round the rectangle in the same order as u and v below, so each corner meets
  // its own corner of the picture.
  const Point corners[4] = {{rect.minx, rect.miny},
                            {rect.maxx, rect.miny},
                            {rect.maxx, rect.maxy},
                            {rect.minx, rect.maxy}};
  constexpr float u[4] = {0, 1, 1, 0};
  constexpr float v[4] = {0, 0, 1, 1};
  vertices_.clear();
  for (int i = 0; i < 4; ++i)
    vertices_.push_back({to_fpoint(to_target.apply(corners[i])), color, {u[i], v[i]}});
  // Two triangles that share the diagonal from corner 0 to corner 2.
  indices_.assign({0, 1, 2, 0, 2, 3});
  geometry(texture.sdl, sdl_blend(texture.premultiplied));
}

// Sends all the quads in one SDL call. The caller picks the blend, so the context's own blend mode
// plays no part, and colours are used as given: for a premultiplied texture the caller must
// already have scaled them by alpha.
void RenderContext::draw_quads(const Texture& texture, const Affine& to_target,
                               std::span<const TexturedQuad> quads, SDL_BlendMode blend) {
  if (quads.empty()) return;
  vertices_.clear();
  indices_.clear();
  for (const TexturedQuad& q : quads) {
    const SDL_Color color{to_byte(q.color.r), to_byte(q.color.g), to_byte(q.color.b),
                          to_byte(q.color.a)};
    // The indices of each quad count from its first vertex: the second quad starts at 4 and uses
    // 4, 5, 6, 4, 6, 7.
    const int base = static_cast<int>(vertices_.size());
    const SDL_FPoint uv[4] = {{q.u0, q.v0}, {q.u1, q.v0}, {q.u1, q.v1}, {q.u0, q.v1}};
    for (int i = 0; i < 4; ++i)
      vertices_.push_back({to_fpoint(to_target.apply(q.corners[i])), color, uv[i]});
    for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
  }
  geometry(texture.sdl, blend);
}

// The points are a plain list of triangles, three points each with none shared, so their number
// must be a multiple of three.
void RenderContext::fill_triangles(const Affine& to_target, std::span<const Point> points,
                                   Color color) {
  if (points.size() < 3) return;
  const SDL_Color c{to_byte(color.r), to_byte(color.g), to_byte(color.b), to_byte(color.a)};
  vertices_.clear();
  // Indices left by an earlier textured draw would otherwise be applied to these points.
  indices_.clear();
  for (Point p : points) vertices_.push_back({to_fpoint(to_target.apply(p)), c, {0, 0}});
  geometry(nullptr, sdl_blend(false));
}

// The clip is in target pixels, and none means the whole target. It is kept on the stack because
// changing the SDL target loses it, so bind_top_target sets it again after each nested layer.
void RenderContext::push_target(SDL_Texture* target, int width, int height,
                                const Affine& content_to_target, std::optional<SDL_Rect> clip) {
  targets_.push_back({target, width, height, content_to_target, clip});
  bind_top_target();
}

// Changes the size and transform of the bottom target and keeps its texture and clip. Nothing is
// bound again, and the stack must not be empty.
void RenderContext::reset_base_target(int width, int height, const Affine& content_to_target) {
  TargetState& base = targets_.front();
  base = {base.texture, width, height, content_to_target, base.clip};
}

void RenderContext::pop_target() {
  targets_.pop_back();
  bind_top_target();
}

void RenderContext::bind_top_target() {
  SDL_Texture* const target = targets_.empty() ? nullptr : targets_.back().texture;
  SDL_SetRenderTarget(renderer_, target);
  // The window keeps its letterbox clip itself: SDL restores it with the window.
  if (!target) return;
  const std::optional<SDL_Rect>& clip = targets_.back().clip;
  SDL_RenderSetClipRect(renderer_, clip ? &*clip : nullptr);
}

// Overwrites instead of blending. SDL_RenderClear ignores the clip, so the whole target is filled,
// letterbox bars included.
void RenderContext::clear_target(Color color) {
  SDL_SetRenderDrawColor(renderer_, to_byte(color.r), to_byte(color.g), to_byte(color.b),
                         to_byte(color.a));
  SDL_RenderClear(renderer_);
}

// Lends a layer of at least the given size until the lease ends. The texture can be larger than
// asked, and a reused one still holds earlier pixels, so the borrower must clear or overwrite the
// part it uses.
ScratchLease RenderContext::scratch(int width, int height) {
  const auto fits = [&](const ScratchTexture& s) {
    return s.texture && s.texture->pixel_width >= width && s.texture->pixel_height >= height;
  };
  std::size_t slot = scratch_pool_.size();
  for (std::size_t i = 0; i < scratch_pool_.size(); ++i)
    if (!scratch_pool_[i].in_use && fits(scratch_pool_[i])) {
      slot = i;
      break;
    }
  if (slot == scratch_pool_.size()) {
    // Grow a free slot rather than adding one, so the pool stays as deep as the nesting.
    for (std::size_t i = 0; i < scratch_pool_.size(); ++i)
      if (!scratch_pool_[i].in_use) {
        slot = i;
        break;
      }
    if (slot == scratch_pool_.size()) scratch_pool_.emplace_back();
    ScratchTexture& s = scratch_pool_[slot];
    // Neither side shrinks when a slot grows: a slot of 320 by 256 asked for 100 by 500 becomes
    // 320 by 512, so it still serves the earlier request too.
    const int w = std::max(round_up_to_granularity(width), s.texture ? s.texture->pixel_width : 0);
    const int h =
        std::max(round_up_to_granularity(height), s.texture ? s.texture->pixel_height : 0);
    // The old texture goes first, so both are not held at once. If making the new one fails, the
    // slot stays free and empty, which fits and the size checks above allow for.
    s.texture.reset();
    s.texture = make_target(w, h);
    if (!s.texture) throw std::runtime_error(std::string("scratch target: ") + SDL_GetError());
    // Filtering a copy of whole pixels onto whole pixels gives the same pixels, only slower.
    SDL_SetTextureScaleMode(s.texture->sdl, SDL_ScaleModeNearest);
  }
  scratch_pool_[slot].in_use = true;
  // The lease holds an index, which stays right when nested calls add slots to the pool.
  return ScratchLease(*this, slot);
}

ScratchLease::~ScratchLease() {
  // Only the mark is cleared; the texture stays in the pool for the next borrower.
  if (context_) context_->scratch_pool_[slot_].in_use = false;
}

const Texture& ScratchLease::texture() const {
  return *context_->scratch_pool_[slot_].texture;
}

// Reads from the target bound at the time, four bytes a pixel in the order R, G, B, A with no
// padding between rows: 2 by 3 pixels give 24 bytes. An empty result means that the read failed.
std::vector<std::uint8_t> RenderContext::read_pixels(const SDL_Rect& rect) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rect.w) * rect.h * 4);
  if (SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_RGBA32, pixels.data(), rect.w * 4) !=
      0)
    pixels.clear();
  return pixels;
}

const std::vector<std::uint8_t>& RenderContext::drawn_pixels(const Texture& picture) {
  // The pixels are read once and kept with the picture, since reading back is slow. A failed read
  // leaves them empty, so the next call tries again.
  if (!picture.drawn_pixels.empty()) return picture.drawn_pixels;
  const SDL_Rect whole{0, 0, picture.pixel_width, picture.pixel_height};
  if (const std::shared_ptr<Texture> layer = make_target(whole.w, whole.h)) {
    // read_pixels takes the bound target, so the layer must stay pushed until the read is done.
    // make_target has already cleared it to transparent.
    push_target(layer->sdl, whole.w, whole.h, Affine{});
    // Straight alpha over nothing: premultiplied colour, as in a masked draw's layer.
    copy_pixels(picture, whole, whole, SDL_BLENDMODE_BLEND);
    picture.drawn_pixels = read_pixels(whole);
    pop_target();
  }
  return picture.drawn_pixels;
}

// Gives the buffer that upload sends: fill it with tightly packed rows and then call upload with
// the same width and height, as those set the row length there. A later call may move the buffer,
// so the span must not be kept.
std::span<std::uint8_t> RenderContext::upload_room(int width, int height) {
  upload_room_.resize(4 * static_cast<std::size_t>(width) * height);
  return upload_room_;
}

// Sends the contents of upload_room to one reused texture and returns it, or null on failure. Only
// its top left width by height pixels are new; the rest may be left from before. The next upload
// overwrites it and may replace it, so draw from it first and don't keep the pointer.
const Texture* RenderContext::upload(int width, int height) {
  if (!upload_ || upload_->pixel_width < width || upload_->pixel_height < height) {
    const int w = std::max(round_up_to_granularity(width), upload_ ? upload_->pixel_width : 0);
    const int h = std::max(round_up_to_granularity(height), upload_ ? upload_->pixel_height : 0);
    upload_.reset();
    SDL_Texture* texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture) return nullptr;
    // Copied one to one, as the scratch layers are.
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    upload_ = std::make_shared<Texture>(texture, w, h, true, renderer_state_);
  }
  const SDL_Rect corner{0, 0, width, height};
  if (SDL_UpdateTexture(upload_->sdl, &corner, upload_room_.data(), 4 * width) != 0) return nullptr;
  return upload_.get();
}

void RenderContext::copy_pixels(const Texture& source, const SDL_Rect& from, const SDL_Rect& to,
                                SDL_BlendMode blend) {
  SDL_SetTextureBlendMode(source.sdl, blend);
  // Colour and alpha modulation stay with an SDL texture, so both are set to neutral to copy the
  // pixels unchanged.
  SDL_SetTextureColorMod(source.sdl, 255, 255, 255);
  SDL_SetTextureAlphaMod(source.sdl, 255);
  SDL_RenderCopy(renderer_, source.sdl, &from, &to);
}

// The surface stays the caller's to free. Its pixels count as straight alpha, hence the false.
std::shared_ptr<Texture> RenderContext::make_texture(SDL_Surface* surface) {
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  if (!texture) return nullptr;
  return std::make_shared<Texture>(texture, surface->w, surface->h, false, renderer_state_);
}

std::shared_ptr<Texture> RenderContext::make_target(int width, int height) {
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, width, height);
  if (!texture) return nullptr;
  // Marked as premultiplied, because colours blended onto a transparent layer come out already
  // multiplied by their alpha.
  auto made = std::make_shared<Texture>(texture, width, height, true, renderer_state_);
  // A new target texture has undefined contents, so it is cleared to transparent here. That binds
  // it for a moment, and bind_top_target then puts back the target in use, with its clip.
  SDL_SetRenderTarget(renderer_, texture);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
  SDL_RenderClear(renderer_);
  bind_top_target();
  return made;
}

// The smallest box of whole pixels that covers the transformed rectangle, cut to the target;
// nothing when no pixel is left. All four corners count, since a rotation can make any of them the
// outermost. From x 10.2 to 20.5 the box runs from 10 to 21, a width of 11.
std::optional<SDL_Rect> target_pixel_box(const Bounds& local, const Affine& to_target,
                                         int target_width, int target_height) {
  const Point corners[4] = {
      to_target.apply({local.minx, local.miny}), to_target.apply({local.maxx, local.miny}),
      to_target.apply({local.maxx, local.maxy}), to_target.apply({local.minx, local.maxy})};
  double minx = corners[0].x, maxx = corners[0].x, miny = corners[0].y, maxy = corners[0].y;
  for (const Point& p : corners) {
    minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
    miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
  }
  const int x0 = std::max(0, static_cast<int>(std::floor(minx)));
  const int y0 = std::max(0, static_cast<int>(std::floor(miny)));
  const int x1 = std::min(target_width, static_cast<int>(std::ceil(maxx)));
  const int y1 = std::min(target_height, static_cast<int>(std::ceil(maxy)));
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

// The largest centred rectangle with the inner shape that fits the outer one. An inner 400 by 300
// in 1000 by 500 scales by 500 / 300 to 667 by 500, placed at x 166. An empty inner size takes the
// whole outer area, which avoids dividing by zero.
SDL_Rect letterbox(int outer_width, int outer_height, int inner_width, int inner_height) {
  if (inner_width <= 0 || inner_height <= 0) return {0, 0, outer_width, outer_height};
  const double scale = std::min(static_cast<double>(outer_width) / inner_width,
                                static_cast<double>(outer_height) / inner_height);
  const int w = static_cast<int>(std::lround(inner_width * scale));
  const int h = static_cast<int>(std::lround(inner_height * scale));
  return {(outer_width - w) / 2, (outer_height - h) / 2, w, h};
}

App::Backend::Backend(const AppOptions& options, const ScreenMetrics& metrics) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    throw std::runtime_error(std::string("SDL video: ") + SDL_GetError());
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  if (TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
  // SDL reads this hint when a texture is created, so it has to be set before the first one.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");

  // What fits the desktop: the whole device screen within nine tenths of it.
  double fit = 0.5;
  SDL_Rect usable{0, 0, 0, 0};
  // A device of 1536 by 2048 on a usable desktop of 1920 by 1080 is limited by its height: 0.9 *
  // 1080 / 2048 is about 0.47, a window of 729 by 972. It never exceeds 1, and if the desktop size
  // is unknown it stays at 0.5.
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
    fit = std::min(
        {1.0, 0.9 * usable.w / metrics.pixel_width, 0.9 * usable.h / metrics.pixel_height});
  double scale = options.window_scale > 0 ? options.window_scale : fit;
  // A headless window is hidden, so its scale need not fit; nor is the scale limited when the
  // desktop's size is unknown.
  if (!options.headless && scale > fit && usable.w > 0) {
    console("The window scale " + std::to_string(scale) + " would not fit the screen; using " +
            std::to_string(fit));
    scale = fit;
  }
  const int window_w = std::max(1, static_cast<int>(std::lround(metrics.pixel_width * scale)));
  const int window_h = std::max(1, static_cast<int>(std::lround(metrics.pixel_height * scale)));
  window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            window_w, window_h,
                            options.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_RESIZABLE);
  if (!window) throw std::runtime_error(std::string("SDL window: ") + SDL_GetError());
  if (!options.icon.empty()) {
    if (SDL_Surface* icon = IMG_Load(options.icon.c_str())) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    } else {
      console("No window icon at " + options.icon.string());
    }
  }
  renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  if (!renderer) {
    console(std::string("No accelerated renderer, masks will not compose: ") + SDL_GetError());
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
  }
  if (!renderer) throw std::runtime_error(std::string("SDL renderer: ") + SDL_GetError());
  context = std::make_unique<RenderContext>(renderer, metrics.content_scale, state);
  if (options.headless) {
    // Headless drawing goes to a texture of the device's exact size, so its pixels don't depend on
    // the window or the desktop.
    screen = context->make_target(metrics.pixel_width, metrics.pixel_height);
    if (!screen) throw std::runtime_error(std::string("screen target: ") + SDL_GetError());
    context->push_target(screen->sdl, metrics.pixel_width, metrics.pixel_height,
                         content_to_device(metrics));
    return;
  }
  // The window is the null target. It must be pushed before fit_window, which replaces the size
  // and transform of this bottom entry with those of the renderer's real output.
  context->push_target(nullptr, window_w, window_h, content_to_device(metrics));
  fit_window(metrics);
}

// The order matters: fonts close before TTF_Quit, and the context and screen free their textures
// while the state and renderer still exist. Once the state is gone, textures held elsewhere no
// longer touch SDL, and the renderer can be destroyed.
App::Backend::~Backend() {
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
  context.reset();
  screen.reset();
  state.reset();  // textures still held elsewhere leave theirs to the renderer
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  TTF_Quit();
  IMG_Quit();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

Affine App::Backend::content_to_device(const ScreenMetrics& metrics) const {
  const double s = metrics.content_scale;
  // Scales to device pixels and moves the screen's origin to pixel 0: with an origin of -20 and a
  // scale of 2, content x -20 lands on -40 + 40 = 0.
  return Affine::trs(-metrics.screen_origin_x * s, -metrics.screen_origin_y * s, 0, s, s);
}

void App::Backend::compose(const Stage& stage) {
  context->clear_target({0, 0, 0, 1});
  stage.draw(*context, context->content_to_target(), 1.0f);
}

// Fits the device screen into the window's current output. The transform takes content to device
// pixels first and then into the letterbox. The window must be the bound target, because the clip
// goes to whichever target is current.
void App::Backend::fit_window(const ScreenMetrics& metrics) {
  int output_w = 0, output_h = 0;
  SDL_GetRendererOutputSize(renderer, &output_w, &output_h);
  const SDL_Rect shown = letterbox(output_w, output_h, metrics.pixel_width, metrics.pixel_height);
  context->reset_base_target(
      output_w, output_h,
      Affine::trs(shown.x, shown.y, 0, static_cast<double>(shown.w) / metrics.pixel_width,
                  static_cast<double>(shown.h) / metrics.pixel_height) *
          content_to_device(metrics));
  // The bars stay black: nothing of the stage reaches past the device's screen.
  SDL_RenderSetClipRect(renderer, &shown);
}

void App::Backend::present() {
  SDL_RenderPresent(renderer);
}

void App::Backend::release_destroyed_textures() {
  // The wait stalls the renderer, so it is skipped when no texture was destroyed since the last
  // one.
  if (state->destroyed_since_wait == 0) return;
  state->destroyed_since_wait = 0;
  // Reading a pixel back waits until the renderer has done everything asked of it.
  context->read_pixels({0, 0, 1, 1});
}

// Loads a picture, or shares the texture already made from the same path while someone still holds
// it. The cache holds weak pointers, so it keeps no picture alive, and a changed write time or
// size makes the file load again.
std::shared_ptr<Texture> App::Backend::load_texture_file(const std::filesystem::path& path) {
  std::error_code ec;
  // With an error code these calls don't throw; a missing file gives values that fail the
  // comparison below, and load_surface then reports it.
  const auto written = std::filesystem::last_write_time(path, ec);
  const auto size = std::filesystem::file_size(path, ec);
  const std::string key = path.string();
  if (auto it = textures_.find(key); it != textures_.end()) {
    if (auto texture = it->second.texture.lock();
        texture && it->second.written == written && it->second.size == size)
      return texture;
  }
  // Only a miss gets this far, so entries of pictures no longer in use are cleared out just before
  // a new one is added.
  std::erase_if(textures_, [](const auto& entry) { return entry.second.texture.expired(); });
  SDL_Surface* surface = load_surface(path);
  if (!surface) {
    // SDL_image shares SDL's error text, so this also shows the messages that load_surface sets
    // itself.
    console("Unable to load image " + key + ": " + IMG_GetError());
    return nullptr;
  }
  std::shared_ptr<Texture> texture = context->make_texture(surface);
  SDL_FreeSurface(surface);
  if (!texture) {
    console("Unable to make a texture of " + key + ": " + SDL_GetError());
    return nullptr;
  }
  // Replaces an outdated entry, while holders of the older texture keep it.
  textures_[key] = {texture, written, size};
  return texture;
}

// Fonts are opened once for each path and pixel size and stay open until the Backend closes them,
// so callers must not. A failure returns null and isn't remembered, so the next call tries again.
TTF_Font* App::Backend::font(const std::filesystem::path& path, int pixel_size) {
  const auto key = std::make_pair(path.string(), pixel_size);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  TTF_Font* font = TTF_OpenFont(key.first.c_str(), pixel_size);
  if (font) fonts_[key] = font;
  return font;
}

}  // namespace platform
