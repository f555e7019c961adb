/*
 * Reads an emitter's JSON document into EmitterParams. parse() starts from the struct's defaults
 * and lets a Reader overwrite them key by key; the first key that fails leaves its reason in the
 * caller's error string and ends the parse. Required and range-checked keys are read one by one,
 * the remaining optional ones through two tables that pair a key with a struct field.
 */
#include <cmath>

#include "platform/emitter.h"
#include "platform/internal/render_context.h"

namespace platform {
namespace {

using json = nlohmann::json;

// A pool is allocated up front; a document asking for more is a mistake, not a wish.
constexpr int max_pool_size = 10000;

// The member pointer lets one loop in parse() fill many different fields, so a new optional number
// needs only a field and a table row.
struct NumberKey {
  const char* key;
  double EmitterParams::*field;
};

// Keys are matched exactly, including uneven spellings such as the capital F in
// "FinishParticleSizeVariance". A misspelt key in a document is not reported; the field just keeps
// its default.
constexpr NumberKey optional_numbers[] = {
    {"particleLifespanVariance", &EmitterParams::lifespan_variance},
    {"angle", &EmitterParams::angle},
    {"angleVariance", &EmitterParams::angle_variance},
    {"duration", &EmitterParams::duration},
    {"sourcePositionVariancex", &EmitterParams::source_variance_x},
    {"sourcePositionVariancey", &EmitterParams::source_variance_y},
    {"speed", &EmitterParams::speed},
    {"speedVariance", &EmitterParams::speed_variance},
    {"gravityx", &EmitterParams::gravity_x},
    {"gravityy", &EmitterParams::gravity_y},
    {"radialAcceleration", &EmitterParams::radial_accel},
    {"radialAccelVariance", &EmitterParams::radial_accel_variance},
    {"tangentialAcceleration", &EmitterParams::tangential_accel},
    {"tangentialAccelVariance", &EmitterParams::tangential_accel_variance},
    {"maxRadius", &EmitterParams::max_radius},
    {"maxRadiusVariance", &EmitterParams::max_radius_variance},
    {"minRadius", &EmitterParams::min_radius},
    {"minRadiusVariance", &EmitterParams::min_radius_variance},
    {"rotatePerSecond", &EmitterParams::rotate_per_second},
    {"rotatePerSecondVariance", &EmitterParams::rotate_per_second_variance},
    {"startParticleSizeVariance", &EmitterParams::start_size_variance},
    {"finishParticleSize", &EmitterParams::finish_size},
    {"FinishParticleSizeVariance", &EmitterParams::finish_size_variance},
    {"rotationStart", &EmitterParams::rotation_start},
    {"rotationStartVariance", &EmitterParams::rotation_start_variance},
    {"rotationEnd", &EmitterParams::rotation_end},
    {"rotationEndVariance", &EmitterParams::rotation_end_variance},
};

// Each prefix stands for four keys: "startColor" is read from "startColorRed", "startColorGreen",
// "startColorBlue" and "startColorAlpha".
struct ColorKey {
  const char* prefix;
  Color EmitterParams::*field;
};

constexpr ColorKey colors[] = {
    {"startColor", &EmitterParams::start_color},
    {"startColorVariance", &EmitterParams::start_color_variance},
    {"finishColor", &EmitterParams::finish_color},
    {"finishColorVariance", &EmitterParams::finish_color_variance},
};

// Typed access to the document's keys. It holds references only, so the document and the error
// string must outlive it, and every method that returns false has set the error.
class Reader {
 public:
  Reader(const json& document, std::string& error) : document_(document), error_(error) {}

  // False (with the reason) when the key is there but not a number, or required and absent.
  bool number(const std::string& key, double& out, bool required) {
    const auto it = document_.find(key);
    if (it == document_.end()) {
      if (required) error_ = "missing \"" + key + "\"";
      // An absent optional key counts as success and leaves `out` untouched, which is how defaults
      // survive.
      return !required;
    }
    if (!it->is_number()) {
      error_ = "\"" + key + "\" is not a number";
      return false;
    }
    out = it->get<double>();
    return true;
  }

  bool whole_number(const std::string& key, int& out, bool required, int lowest, int highest) {
    // Starting from the current value lets an absent optional key pass the check below with its
    // default, so that default must lie within the range itself.
    double value = out;
    if (!number(key, value, required)) return false;
    // The test is on the value, not the JSON type: 50.0 is accepted and 50.5 refused. It must come
    // before the cast, because converting a double that does not fit an int is undefined.
    if (value != std::floor(value) || value < lowest || value > highest) {
      error_ = "\"" + key + "\" must be a whole number from " + std::to_string(lowest) + " to " +
               std::to_string(highest);
      return false;
    }
    out = static_cast<int>(value);
    return true;
  }

  // Components may be given singly; the others keep their defaults. Nothing is stored until all
  // four have been read. Values outside 0 to 1 are let through, as emit() clamps after adding the
  // variance.
  bool color(const std::string& prefix, Color& out) {
    double r = out.r, g = out.g, b = out.b, a = out.a;
    if (!number(prefix + "Red", r, false) || !number(prefix + "Green", g, false) ||
        !number(prefix + "Blue", b, false) || !number(prefix + "Alpha", a, false))
      return false;
    out = {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
           static_cast<float>(a)};
    return true;
  }

  bool blend_factor(const std::string& key, int& out) {
    if (!whole_number(key, out, false, 0, 775)) return false;
    // The range alone is not enough, since not every number in it is a blend factor, and
    // Emitter::draw_self() dereferences this same lookup without checking.
    if (blend_factor_from_gl(out)) return true;
    error_ = "\"" + key + "\" is not a GL blend factor";
    return false;
  }

  bool text(const std::string& key, std::string& out) {
    const auto it = document_.find(key);
    // Absent, not a string and empty all share one message, as the key is required.
    if (it == document_.end() || !it->is_string() || it->get<std::string>().empty()) {
      error_ = "\"" + key + "\" must be a file name";
      return false;
    }
    out = it->get<std::string>();
    return true;
  }

 private:
  const json& document_;
  std::string& error_;
};

}  // namespace

std::optional<EmitterParams> EmitterParams::parse(const json& document, std::string& error) {
  if (!document.is_object()) {
    error = "the document is not an object";
    return std::nullopt;
  }
  EmitterParams params;
  Reader read(document, error);
  int type = 0;
  // The order decides which error is reported when several keys are bad. A maxParticles of 0 is
  // valid and gives an emitter that never emits.
  if (!read.whole_number("maxParticles", params.max_particles, true, 0, max_pool_size) ||
      !read.number("particleLifespan", params.lifespan, true) ||
      !read.number("startParticleSize", params.start_size, true) ||
      !read.text("textureFileName", params.texture_file_name) ||
      !read.whole_number("emitterType", type, false, 0, 1) ||
      !read.blend_factor("blendFuncSource", params.blend_source) ||
      !read.blend_factor("blendFuncDestination", params.blend_destination))
    return std::nullopt;
  // The emission rate is maxParticles / particleLifespan.
  if (!(params.lifespan > 0)) {
    // A zero lifespan would make the emission interval zero, and update() divides by it.
    error = "\"particleLifespan\" must be above zero";
    return std::nullopt;
  }
  // The range 0 to 1 checked above matches the enumerators, so the cast cannot produce an unnamed
  // type.
  params.type = static_cast<Type>(type);
  for (const auto& [key, field] : optional_numbers)
    if (!read.number(key, params.*field, false)) return std::nullopt;
  for (const auto& [prefix, field] : colors)
    if (!read.color(prefix, params.*field)) return std::nullopt;
  return params;
}

}  // namespace platform
