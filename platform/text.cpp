#include <cmath>

#include "platform/internal/render_context.h"
#include "platform/log.h"

namespace platform {

// The text rendered in white at device pixels; the colour is a tint, so changing it is free.
struct Text::Rendered {
  std::string text;
  double font_size = 0;
  double wrap_width = 0;
  TextAlign align = TextAlign::left;
  double scale = 0;
  std::shared_ptr<Texture> texture;
  double width = 0, height = 0;  // content units
};

namespace {

// Emboss copies sit this far below (light) and above (dark) the text, in content units.
constexpr double emboss_offset = 1;

int ttf_align(TextAlign align) {
  switch (align) {
    case TextAlign::left:
      return TTF_WRAPPED_ALIGN_LEFT;
    case TextAlign::center:
      return TTF_WRAPPED_ALIGN_CENTER;
    case TextAlign::right:
      return TTF_WRAPPED_ALIGN_RIGHT;
  }
  return TTF_WRAPPED_ALIGN_LEFT;
}

// Renders again only when what the pixels depend on changed.
const Text::Rendered* render(const std::string& text, const std::string& font_file,
                             double font_size, double wrap_width, TextAlign align,
                             std::shared_ptr<Text::Rendered>& rendered) {
  App* app = App::current_or_null();
  if (!app) return nullptr;
  const double scale = app->metrics().content_scale;
  if (rendered && rendered->text == text && rendered->font_size == font_size &&
      rendered->wrap_width == wrap_width && rendered->align == align && rendered->scale == scale &&
      (!rendered->texture || rendered->texture->valid()))
    return rendered->texture ? rendered.get() : nullptr;
  const bool first = !rendered;
  rendered = std::make_shared<Text::Rendered>(
      Text::Rendered{text, font_size, wrap_width, align, scale, nullptr, 0, 0});
  if (text.empty()) return nullptr;
  const auto path = resolve(Folder::resource, font_file);
  TTF_Font* font =
      path ? app->backend().font(*path, static_cast<int>(std::lround(font_size * scale))) : nullptr;
  if (!font) {
    if (first) console("Missing font: " + font_file);
    return nullptr;
  }
  TTF_SetFontWrappedAlign(font, ttf_align(align));
  const auto wrap_px = static_cast<Uint32>(std::max(0.0, std::floor(wrap_width * scale)));
  // SDL_ttf breaks at a CR and again at its LF; a CR LF pair is one line break.
  std::string lines = text;
  for (std::size_t at = lines.find("\r\n"); at != std::string::npos; at = lines.find("\r\n", at))
    lines.erase(at, 1);
  SDL_Surface* surface =
      TTF_RenderUTF8_Blended_Wrapped(font, lines.c_str(), {255, 255, 255, 255}, wrap_px);
  if (!surface) {
    console("Unable to render text in " + font_file + ": " + TTF_GetError());
    return nullptr;
  }
  rendered->texture = app->backend().context->make_texture(surface);
  rendered->width = surface->w / scale;
  rendered->height = surface->h / scale;
  SDL_FreeSurface(surface);
  return rendered->texture ? rendered.get() : nullptr;
}

}  // namespace

Text::Text(std::string text, std::string_view font_file, double font_size)
    : text_(std::move(text)), font_file_(font_file), font_size_(font_size) {}

void Text::set_text(std::string text) {
  text_ = std::move(text);
}

double Text::width() const {
  if (wrap_width > 0) return wrap_width;
  const Rendered* r = render(text_, font_file_, font_size_, wrap_width, align, rendered_);
  return r ? r->width : 0;
}

double Text::height() const {
  const Rendered* r = render(text_, font_file_, font_size_, wrap_width, align, rendered_);
  return r ? r->height : 0;
}

void Text::draw_self(RenderContext& context, const Affine& to_target, float opacity) const {
  const Rendered* r = render(text_, font_file_, font_size_, wrap_width, align, rendered_);
  if (!r || !r->texture->valid()) return;
  const Bounds box = local_bounds();
  // A wrapped block lines up inside its wrap width; a single line fills its own box.
  double left = box.minx;
  if (align == TextAlign::center) left += (box.width() - r->width) / 2;
  if (align == TextAlign::right) left += box.width() - r->width;
  const auto placed = [&](double dy) {
    return Bounds{left, box.miny + dy, left + r->width, box.miny + dy + r->height};
  };
  if (embossed) {
    context.draw_texture(*r->texture, to_target, placed(emboss_offset),
                         {1, 1, 1, opacity * color.a});
    context.draw_texture(*r->texture, to_target, placed(-emboss_offset),
                         {0, 0, 0, opacity * color.a});
  }
  context.draw_texture(*r->texture, to_target, placed(0),
                       {color.r, color.g, color.b, opacity * color.a});
}

}  // namespace platform
