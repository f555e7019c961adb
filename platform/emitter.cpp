/*
 * Joins the particle simulation to the renderer. make_emitter() parses a document and builds the
 * emitter, whose constructor loads the texture; each draw then turns the live particles into one
 * batch of quads.
 */
#include "platform/emitter.h"

#include <cmath>
#include <numbers>

#include "platform/internal/render_context.h"
#include "platform/log.h"

namespace platform {

// The file name is read back through params() because the argument has been moved from, so system_
// must stay declared before texture_.
Emitter::Emitter(EmitterParams params, Folder base_folder)
    : system_(std::move(params)),
      texture_(load_texture(base_folder, this->params().texture_file_name)) {
  quads_.reserve(static_cast<std::size_t>(this->params().max_particles));
  receive_updates();
}

// Defined here because the header only declares TexturedQuad, and destroying the vector needs the
// full type.
Emitter::~Emitter() = default;

void Emitter::draw_self(RenderContext& context, const Affine& to_target, float opacity) const {
  if (!texture_ || !texture_->valid() || particles().empty()) return;
  quads_.clear();
  for (const Particle& p : particles()) {
    const double half = p.size / 2;
    const double radians = p.rotation * std::numbers::pi / 180;
    // Size 10 unrotated gives c = 5, s = 0 and puts corner 0 at (-5, -5) from the centre; at 90
    // degrees it moves to (5, -5).
    const double c = std::cos(radians) * half, s = std::sin(radians) * half;
    TexturedQuad& quad = quads_.emplace_back();
    // Corners (-1,-1), (1,-1), (1,1), (-1,1) turned clockwise on screen and scaled by half.
    quad.corners[0] = {p.x - c + s, p.y - s - c};
    quad.corners[1] = {p.x + c + s, p.y + s - c};
    quad.corners[2] = {p.x + c - s, p.y + s + c};
    quad.corners[3] = {p.x - c - s, p.y - s + c};
    quad.color = {p.color.r, p.color.g, p.color.b, p.color.a * opacity};
  }
  // The unchecked dereferences rely on parse() having refused unknown factors.
  BlendFactor source = *blend_factor_from_gl(params().blend_source);
  // Documents made for premultiplied pictures say ONE where a straight-alpha file needs SRC_ALPHA.
  if (source == BlendFactor::one && !texture_->premultiplied) source = BlendFactor::src_alpha;
  context.draw_quads(*texture_, to_target, quads_,
                     make_blend_mode(source, *blend_factor_from_gl(params().blend_destination)));
}

std::shared_ptr<Emitter> make_emitter(const nlohmann::json& params, Folder base_folder) {
  std::string error;
  auto parsed = EmitterParams::parse(params, error);
  if (!parsed) {
    console("emitter: " + error);
    return nullptr;
  }
  return std::make_shared<Emitter>(std::move(*parsed), base_folder);
}

}  // namespace platform
