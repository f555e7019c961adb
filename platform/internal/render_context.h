#pragma once

// Drawing internals of platform/: what draw_self implementations use. Game code never sees SDL.

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/display.h"
#include "platform/folders.h"

namespace platform {

// What a renderer keeps of its pictures, shared with them: a picture outliving its renderer
// finds it gone.
struct RendererState {
  std::size_t texture_bytes = 0;  // of every picture alive
  // Pictures destroyed since the app last waited for the renderer: until it has caught up with
  // the drawing that used them, the driver may keep their memory.
  std::size_t destroyed_since_wait = 0;
};

// A picture on the GPU. Pictures drawn by us (canvases, scratch layers) hold premultiplied
// colour; pictures from files hold straight alpha.
struct Image::Texture {
  Texture(SDL_Texture* texture, int width, int height, bool premultiplied,
          std::weak_ptr<RendererState> renderer);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  // False once the renderer that made it is gone (another App may have come since).
  bool valid() const { return !renderer_.expired(); }
  std::size_t bytes() const { return 4 * static_cast<std::size_t>(pixel_width) * pixel_height; }

  SDL_Texture* const sdl;
  const int pixel_width;
  const int pixel_height;
  const bool premultiplied;
  // A file's picture as drawn into a cleared layer (premultiplied RGBA, top row first): read
  // back once, the first time a masked draw multiplies it on the CPU.
  mutable std::vector<std::uint8_t> drawn_pixels;

 private:
  // The renderer frees its textures itself; a texture outliving it must not touch it.
  std::weak_ptr<RendererState> renderer_;
};
using Texture = Image::Texture;

// GL-style blend factors, as particle documents name them.
enum class BlendFactor {
  zero,
  one,
  src_color,
  one_minus_src_color,
  src_alpha,
  one_minus_src_alpha,
  dst_color,
  one_minus_dst_color,
  dst_alpha,
  one_minus_dst_alpha,
};
// The GL numbers (0, 1, 768..775) of documents; nullopt for anything else.
std::optional<BlendFactor> blend_factor_from_gl(int gl_constant);
// Colour blends with the factors given; alpha accumulates as ONE, dst so targets stay usable.
SDL_BlendMode make_blend_mode(BlendFactor source, BlendFactor destination);
// Premultiplied sources (our own targets) over a premultiplied destination.
SDL_BlendMode premultiplied_over();
// Destination times one minus source alpha, colour and alpha alike: the clear mode.
SDL_BlendMode erase_blend();
// Destination times source alpha: applies a mask layer.
SDL_BlendMode multiply_by_source_alpha();

// One quad of a batch: corners in the local units of the draw call, clockwise from top-left,
// texture coordinates 0..1, its own colour (straight alpha).
struct TexturedQuad {
  Point corners[4];
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
  Color color;
};

// A pooled render target lent for one draw; returned to the pool when the lease ends.
class ScratchLease;

class RenderContext {
 public:
  RenderContext(SDL_Renderer* renderer, double content_scale,
                std::weak_ptr<RendererState> renderer_state);
  ~RenderContext();
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  SDL_Renderer* renderer() const { return renderer_; }
  // Device pixels per content unit.
  double content_scale() const { return content_scale_; }
  // Content (stage) coordinates to pixels of the current target.
  const Affine& content_to_target() const { return targets_.back().content_to_target; }
  int target_width() const { return targets_.back().width; }
  int target_height() const { return targets_.back().height; }
  // The blend mode of the object being drawn.
  BlendMode blend_mode() const { return blend_mode_; }
  void set_blend_mode(BlendMode mode) { blend_mode_ = mode; }

  // The whole texture over the local rectangle `rect`, mapped by `to_target`. `tint` multiplies
  // colour and alpha; drawn with blend_mode().
  void draw_texture(const Texture& texture, const Affine& to_target, const Bounds& rect,
                    Color tint);
  // Many quads of one texture in one call (particles).
  void draw_quads(const Texture& texture, const Affine& to_target,
                  std::span<const TexturedQuad> quads, SDL_BlendMode blend);
  // Filled triangles (three points each, local units) in one colour, with blend_mode().
  void fill_triangles(const Affine& to_target, std::span<const Point> points, Color color);

  // Targets nest: the screen, a canvas picture, a mask's scratch layer, a capture. `clip`, when
  // given, keeps every drawing into this target within that pixel rectangle, also after a nested
  // target was pushed and popped.
  void push_target(SDL_Texture* target, int width, int height, const Affine& content_to_target,
                   std::optional<SDL_Rect> clip = std::nullopt);
  void pop_target();
  // The bottom target (the screen) at a new size and mapping: a window that was resized.
  void reset_base_target(int width, int height, const Affine& content_to_target);
  // Fills the whole current target with one colour, whatever its clip.
  void clear_target(Color color);
  // A render target at least this large, kept in a pool for reuse. It is only ever copied one
  // to one, so it is sampled without filtering.
  ScratchLease scratch(int width, int height);

  // Pixels of the current target; RGBA bytes, top row first.
  std::vector<std::uint8_t> read_pixels(const SDL_Rect& rect);
  // A file's picture as drawn into a cleared layer, kept with the picture (see drawn_pixels);
  // empty when it cannot be read back.
  const std::vector<std::uint8_t>& drawn_pixels(const Texture& picture);
  // Room for a picture made on the CPU, `width` x `height` premultiplied RGBA, top row first;
  // upload() then lends it as the top-left corner of a picture, until the next upload.
  std::span<std::uint8_t> upload_room(int width, int height);
  const Texture* upload(int width, int height);
  // Copies a pixel rectangle of `source` onto the current target, one to one.
  void copy_pixels(const Texture& source, const SDL_Rect& from, const SDL_Rect& to,
                   SDL_BlendMode blend);

  // A texture from a surface (straight alpha); nullptr on failure.
  std::shared_ptr<Texture> make_texture(SDL_Surface* surface);
  // A render-target texture, premultiplied colour, cleared transparent; nullptr on failure.
  std::shared_ptr<Texture> make_target(int width, int height);

 private:
  friend class ScratchLease;
  struct TargetState {
    SDL_Texture* texture;
    int width, height;
    Affine content_to_target;
    std::optional<SDL_Rect> clip;
  };
  struct ScratchTexture {
    std::shared_ptr<Texture> texture;
    bool in_use = false;
  };
  SDL_BlendMode sdl_blend(bool premultiplied_source) const;
  // Binds the top target again with its clip: SDL drops a texture target's clip when the target
  // changes.
  void bind_top_target();
  void geometry(SDL_Texture* texture, SDL_BlendMode blend);

  SDL_Renderer* renderer_;
  double content_scale_;
  std::weak_ptr<RendererState> renderer_state_;
  BlendMode blend_mode_ = BlendMode::normal;
  std::vector<TargetState> targets_;
  std::vector<ScratchTexture> scratch_pool_;
  std::vector<std::uint8_t> upload_room_;
  std::shared_ptr<Texture> upload_;
  std::vector<SDL_Vertex> vertices_;  // reused between calls
  std::vector<int> indices_;
};

class ScratchLease {
 public:
  ScratchLease(RenderContext& context, std::size_t slot) : context_(&context), slot_(slot) {}
  ~ScratchLease();
  ScratchLease(ScratchLease&& other) noexcept
      : context_(std::exchange(other.context_, nullptr)), slot_(other.slot_) {}
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  ScratchLease& operator=(ScratchLease&&) = delete;
  const Texture& texture() const;

 private:
  RenderContext* context_;
  std::size_t slot_;
};

// The file an image name stands for with the app's suffix: "name@4x.png", then "name@2x.png"
// (for "@4x"), then "name.png"; nullopt when none exists or the name does not resolve.
std::optional<std::filesystem::path> find_image_file(Folder folder, std::string_view name,
                                                     std::string_view suffix);
// "dir/sky.png" with "@2x" -> "dir/sky@2x.png".
std::string with_suffix(std::string_view name, std::string_view suffix);

// The decoded picture of a PNG or JPEG file (free it with SDL_FreeSurface), or nullptr with the
// reason in SDL's error. Files of other formats, pictures past 4096 pixels a side and files
// without a size where the decoder looks for one are refused, and a file cut short fails rather
// than hangs the decoder.
SDL_Surface* load_surface(const std::filesystem::path& path);

// A picture from a Folder and name through the app's texture cache (one texture per file while
// in use), with the app's variant. nullptr and one console line when missing or unreadable.
std::shared_ptr<Texture> load_texture(Folder folder, std::string_view name);

// Renderer, screen picture, caches. Lives in App, destroyed after the stage and the services.
struct App::Backend {
  Backend(const AppOptions& options, const ScreenMetrics& metrics);
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // Draws the stage (letterbox bars black) onto the current target with its own mapping: the
  // screen, unless a capture has pushed a picture of its own.
  void compose(const Stage& stage);
  // Makes the screen the letterboxed part of the window at the size the window has now.
  void fit_window(const ScreenMetrics& metrics);
  // Shows what compose() drew into the window.
  void present();
  // Waits for the renderer once if pictures were destroyed since the last wait, so the driver
  // frees them even when nothing is drawn (headless runs compose only when asked).
  void release_destroyed_textures();
  // Content units to device pixels.
  Affine content_to_device(const ScreenMetrics& metrics) const;

  // One texture per file while in use; a file rewritten since is read again.
  std::shared_ptr<Texture> load_texture_file(const std::filesystem::path& path);
  TTF_Font* font(const std::filesystem::path& path, int pixel_size);

  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::shared_ptr<RendererState> state = std::make_shared<RendererState>();
  std::unique_ptr<RenderContext> context;
  // The screen is a picture at device pixels when headless. A window is drawn into directly,
  // at its own size, so showing a frame copies nothing.
  std::shared_ptr<Texture> screen;

 private:
  struct CachedTexture {
    std::weak_ptr<Texture> texture;
    std::filesystem::file_time_type written;
    std::uintmax_t size = 0;
  };
  std::unordered_map<std::string, CachedTexture> textures_;
  std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
};

// Where a picture of `inner` size lands in an `outer` one, scaled uniformly to fit and centred:
// the window shows the device screen this way at any size, with black bars beside it.
SDL_Rect letterbox(int outer_width, int outer_height, int inner_width, int inner_height);

// The local rectangle of `object`'s drawing mapped by `to_target`, as whole pixels within the
// target; nullopt when nothing of it lands there.
std::optional<SDL_Rect> target_pixel_box(const Bounds& local, const Affine& to_target,
                                         int target_width, int target_height);

// Draws a masked object: content and mask into a scratch layer, multiplied, then composed; a
// small picture drawn pixel for pixel under an upright mask is multiplied on the CPU instead.
// `opacity` is what draw_content draws the object with.
void draw_masked(RenderContext& context, const DisplayObject& object, const Mask& mask,
                 const Affine& to_target, float opacity,
                 const std::function<void(const Affine&)>& draw_content);

}  // namespace platform
