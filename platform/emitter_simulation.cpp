/*
 * Steps a fixed pool of particles through time. Live particles fill the first live_ slots and the
 * rest are free. update() first ages the live ones and removes the dead, then works out how many
 * births the elapsed time owes; emit() fills a free slot and uses advance() to bring the newcomer
 * up to the end of the frame.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/emitter.h"

namespace platform {
namespace {

constexpr float radians_per_degree = std::numbers::pi_v<float> / 180;

float clamp01(float value) {
  return std::clamp(value, 0.0f, 1.0f);
}

}  // namespace

// The pool gets its full size here and never grows; params_ must stay declared before pool_, whose
// size is read from it.
ParticleSystem::ParticleSystem(EmitterParams params)
    : params_(std::move(params)), pool_(static_cast<std::size_t>(params_.max_particles)) {
  start();
}

// Spacing births by lifespan / max_particles keeps the pool about full: 100 particles living 2 s
// are born 0.02 s apart.
double ParticleSystem::emit_interval_s() const {
  return params_.max_particles > 0 ? params_.lifespan / params_.max_particles : 0;
}

// Particles still alive from an earlier run are kept.
void ParticleSystem::start() {
  emitting_ = true;
  elapsed_s_ = 0;
  // The first particle is due at once.
  emit_debt_s_ = emit_interval_s();
}

void ParticleSystem::stop() {
  emitting_ = false;
}

// Uniform within `variance` either side of `value`. A random number is drawn even when the
// variance is zero, and reordering the calls in emit() changes what a given seed produces.
float ParticleSystem::spread(double value, double variance) {
  return static_cast<float>(value +
                            variance * std::uniform_real_distribution<double>(-1, 1)(random_));
}

void ParticleSystem::update(double dt_ms) {
  // Written as a negation so that NaN is turned away too.
  if (!(dt_ms > 0)) return;
  const double dt = dt_ms / 1000;

  // A dead particle is overwritten by the last live one, and i stays put because the moved
  // particle has not been stepped yet. Pool order, and so drawing order, is therefore not birth
  // order.
  for (std::size_t i = 0; i < live_;) {
    advance(params_, pool_[i], static_cast<float>(dt));
    if (pool_[i].time_to_live > 0)
      ++i;
    else
      pool_[i] = pool_[--live_];
  }

  if (!emitting_) return;
  const bool limited = params_.duration > 0;
  // Only the part of the frame before the duration runs out emits. With duration 1, 0.9 s elapsed
  // and dt 0.25, window is 0.1 and `late` below is 0.15, which is added to each newborn's age.
  const double window = limited ? std::min(dt, params_.duration - elapsed_s_) : dt;
  if (params_.max_particles > 0) {
    const double interval = emit_interval_s();
    // Particles due longer ago than the longest life would be born dead; after a long pause
    // they are not even counted.
    emit_debt_s_ = std::min(emit_debt_s_ + window,
                            params_.lifespan + std::abs(params_.lifespan_variance) + interval);
    // Births beyond the pool's free room are dropped, so that a freed pool does not burst; this
    // also bounds the work of a frame when the interval is tiny next to the debt.
    const double due = std::floor(emit_debt_s_ / interval);
    const double room = static_cast<double>(pool_.size() - live_);
    const auto births = static_cast<std::size_t>(std::min(due, room));
    const double late = dt - window;
    for (std::size_t n = 1; n <= births; ++n)
      emit(static_cast<float>(emit_debt_s_ - n * interval + late));
    // Keeps only the fraction of an interval. With interval 0.1, a debt of 0.35 yields births aged
    // 0.25, 0.15 and 0.05 and leaves 0.05 owed.
    emit_debt_s_ = std::fmod(emit_debt_s_, interval);
  }
  elapsed_s_ += dt;
  if (limited && elapsed_s_ >= params_.duration) emitting_ = false;
}

// Needs a free slot at live_; update() ensures it by capping births at the room left.
void ParticleSystem::emit(float age_s) {
  const float life = std::max(0.0f, spread(params_.lifespan, params_.lifespan_variance));
  // Must precede the per-second deltas below, which divide by life.
  if (life <= 0) return;
  Particle& p = pool_[live_];
  p = Particle{};
  p.time_to_live = life;

  const float angle = spread(params_.angle, params_.angle_variance);
  const float radians = angle * radians_per_degree;
  if (params_.type == EmitterParams::Type::gravity) {
    p.x = spread(0, params_.source_variance_x);
    p.y = spread(0, params_.source_variance_y);
    const float speed = spread(params_.speed, params_.speed_variance);
    p.vx = std::cos(radians) * speed;
    p.vy = -std::sin(radians) * speed;
    p.radial_accel = spread(params_.radial_accel, params_.radial_accel_variance);
    p.tangential_accel = spread(params_.tangential_accel, params_.tangential_accel_variance);
  } else {
    p.angle = angle;
    p.radius = spread(params_.max_radius, params_.max_radius_variance);
    // Change per second, so a radius going from 100 to 20 over 4 s gets -20.
    p.radius_delta = (spread(params_.min_radius, params_.min_radius_variance) - p.radius) / life;
    p.degrees_per_second = spread(params_.rotate_per_second, params_.rotate_per_second_variance);
    p.x = std::cos(radians) * p.radius;
    p.y = -std::sin(radians) * p.radius;
  }

  p.size = std::max(0.0f, spread(params_.start_size, params_.start_size_variance));
  const float finish_size =
      params_.finish_size < 0
          ? p.size
          : std::max(0.0f, spread(params_.finish_size, params_.finish_size_variance));
  p.size_delta = (finish_size - p.size) / life;

  p.rotation = spread(params_.rotation_start, params_.rotation_start_variance);
  p.rotation_delta =
      (spread(params_.rotation_end, params_.rotation_end_variance) - p.rotation) / life;

  // Both ends are clamped before the delta is taken, so the fade spans the whole life.
  const auto pick = [&](float Color::*component) {
    const float start =
        clamp01(spread(params_.start_color.*component, params_.start_color_variance.*component));
    const float finish =
        clamp01(spread(params_.finish_color.*component, params_.finish_color_variance.*component));
    p.color.*component = start;
    p.color_delta.*component = (finish - start) / life;
  };
  pick(&Color::r);
  pick(&Color::g);
  pick(&Color::b);
  pick(&Color::a);

  // Born part-way through the frame: catch up on the time since.
  advance(params_, p, age_s);
  // A particle that died during the catch-up is never counted, and its slot is reused by the next
  // birth.
  if (p.time_to_live > 0) ++live_;
}

// Velocity is updated before position, so a step already moves with the new velocity. Radial
// particles instead get their position recomputed from angle and radius.
void ParticleSystem::advance(const EmitterParams& params, Particle& p, float dt) {
  p.time_to_live -= dt;
  if (params.type == EmitterParams::Type::gravity) {
    float rx = 0, ry = 0;
    // A particle exactly on the emitter has no outward direction; leaving rx and ry at zero avoids
    // dividing by zero.
    if (const float length = std::hypot(p.x, p.y); length > 0) rx = p.x / length, ry = p.y / length;
    // (ry, -rx) is a quarter turn counter-clockwise on a y-down screen.
    const float ax =
        static_cast<float>(params.gravity_x) + rx * p.radial_accel + ry * p.tangential_accel;
    const float ay =
        static_cast<float>(-params.gravity_y) + ry * p.radial_accel - rx * p.tangential_accel;
    p.vx += ax * dt;
    p.vy += ay * dt;
    p.x += p.vx * dt;
    p.y += p.vy * dt;
  } else {
    p.angle += p.degrees_per_second * dt;
    p.radius += p.radius_delta * dt;
    p.x = std::cos(p.angle * radians_per_degree) * p.radius;
    p.y = -std::sin(p.angle * radians_per_degree) * p.radius;
  }
  p.size = std::max(0.0f, p.size + p.size_delta * dt);
  p.rotation += p.rotation_delta * dt;
  p.color.r = clamp01(p.color.r + p.color_delta.r * dt);
  p.color.g = clamp01(p.color.g + p.color_delta.g * dt);
  p.color.b = clamp01(p.color.b + p.color_delta.b * dt);
  p.color.a = clamp01(p.color.a + p.color_delta.a * dt);
}

}  // namespace platform
