#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/folders.h"

namespace platform {

struct TexturedQuad;

// An emitter document in the particle designers' key names and units: times in seconds,
// lengths in content units, angles in degrees. Designers draw with y up, so angle 90 and a
// positive gravityy point up on screen, and positive rotatePerSecond/tangential acceleration
// turn counter-clockwise on screen.
struct EmitterParams {
  enum class Type { gravity = 0, radial = 1 };

  int max_particles = 0;
  double lifespan = 0, lifespan_variance = 0;
  double angle = 0, angle_variance = 0;
  Type type = Type::gravity;
  // Negative or zero: emits until stopped.
  double duration = -1;

  // Gravity mode.
  double source_variance_x = 0, source_variance_y = 0;
  double speed = 0, speed_variance = 0;
  double gravity_x = 0, gravity_y = 0;
  double radial_accel = 0, radial_accel_variance = 0;
  double tangential_accel = 0, tangential_accel_variance = 0;

  // Radial mode: particles circle the emitter, moving from max_radius to min_radius.
  double max_radius = 0, max_radius_variance = 0;
  double min_radius = 0, min_radius_variance = 0;
  double rotate_per_second = 0, rotate_per_second_variance = 0;

  Color start_color, start_color_variance{0, 0, 0, 0};
  Color finish_color, finish_color_variance{0, 0, 0, 0};
  // Edge of the particle's square; a negative finish size keeps the start size.
  double start_size = 0, start_size_variance = 0;
  double finish_size = -1, finish_size_variance = 0;
  // Degrees, clockwise on screen like display objects.
  double rotation_start = 0, rotation_start_variance = 0;
  double rotation_end = 0, rotation_end_variance = 0;

  // GL blend factors (GL_ONE, GL_SRC_ALPHA, ...).
  int blend_source = 770, blend_destination = 771;
  std::string texture_file_name;

  // nullopt and a reason in `error` when the document is not an object, lacks a required key
  // (maxParticles, particleLifespan, startParticleSize, textureFileName) or has a key of the
  // wrong type or out of range.
  static std::optional<EmitterParams> parse(const nlohmann::json& document, std::string& error);
};

// One live particle, in the emitter's local coordinates (y down).
struct Particle {
  float x = 0, y = 0;
  float size = 0, size_delta = 0;
  float rotation = 0, rotation_delta = 0;
  Color color, color_delta{0, 0, 0, 0};
  float time_to_live = 0;
  // Gravity mode.
  float vx = 0, vy = 0;
  float radial_accel = 0, tangential_accel = 0;
  // Radial mode; the angle is counter-clockwise on screen from the +x axis.
  float angle = 0, degrees_per_second = 0;
  float radius = 0, radius_delta = 0;
};

// The simulation of an emitter: a fixed pool of particles, stepped by elapsed time.
class ParticleSystem {
 public:
  explicit ParticleSystem(EmitterParams params);

  const EmitterParams& params() const { return params_; }
  void seed(std::uint32_t value) { random_.seed(value); }

  // Emission restarts, and so does the duration.
  void start();
  // No new particles; the live ones run out their lives.
  void stop();
  bool is_emitting() const { return emitting_; }

  void update(double dt_ms);
  std::span<const Particle> particles() const { return {pool_.data(), live_}; }

 private:
  double emit_interval_s() const;
  void emit(float age_s);
  static void advance(const EmitterParams& params, Particle& particle, float dt_s);
  float spread(double value, double variance);

  EmitterParams params_;
  std::vector<Particle> pool_;
  std::size_t live_ = 0;
  bool emitting_ = true;
  double elapsed_s_ = 0;
  // Seconds of emission owed: particles wait here until a whole one is due.
  double emit_debt_s_ = 0;
  std::mt19937 random_{std::random_device{}()};
};

// A particle emitter on the stage. Particles move with the emitter (they live in its local
// space); its transform, alpha and visibility apply as for any display object.
class Emitter : public DisplayObject {
 public:
  // The texture is params.texture_file_name in `base_folder`; without it nothing is drawn.
  Emitter(EmitterParams params, Folder base_folder);
  ~Emitter() override;

  void start() { system_.start(); }
  void stop() { system_.stop(); }
  bool is_emitting() const { return system_.is_emitting(); }
  void seed(std::uint32_t value) { system_.seed(value); }
  std::span<const Particle> particles() const { return system_.particles(); }
  const EmitterParams& params() const { return system_.params(); }

  void update(double dt_ms) override { system_.update(dt_ms); }

 protected:
  void draw_self(RenderContext& context, const Affine& to_target, float opacity) const override;

 private:
  ParticleSystem system_;
  std::shared_ptr<Image::Texture> texture_;
  // Kept between frames so drawing allocates nothing.
  mutable std::vector<TexturedQuad> quads_;
};

// nullptr and one console line when the document is malformed. The emitter emits at once.
std::shared_ptr<Emitter> make_emitter(const nlohmann::json& params, Folder base_folder);

}  // namespace platform
