#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.h"
#include "platform/emitter.h"
#include "platform/folders.h"
#include "platform/transition.h"

namespace game {

// Several emitters of one document that start, stop and fade together.
class multi_emitter final : public platform::Group {
 public:
  void start_all();
  void stop_all();
  // The whole group's opacity, over `time_ms`.
  void fade_out(double time_ms);
  void fade_in(double time_ms);

 private:
  void fade_to(double alpha_target, double time_ms);
  platform::TransitionHandle fade_;
};

// Particle emitters from the designers' documents; plain functions, no state.
class particle_effects {
 public:
  static constexpr const char* folder = "particle_effects/";

  // The game's own document "particle_effects/" + name, from the game's downloaded folder when it
  // runs inside a host. nullptr (and a console line) when it cannot be read or is malformed.
  static std::shared_ptr<platform::Emitter> new_emitter(std::string_view name);
  static std::shared_ptr<multi_emitter> new_multi_emitter(std::string_view name, std::size_t count);
  // A document shared with the host app: `folder_name` + name, always from the resource folder.
  static std::shared_ptr<platform::Emitter> new_emitter_shared(std::string_view folder_name,
                                                               std::string_view name);

  // The decoded document with its texture path made relative to the folder it is read from.
  static std::optional<nlohmann::json> load(std::string_view path);
  static std::optional<nlohmann::json> load_shared(std::string_view folder_name,
                                                   std::string_view name);

 private:
  static platform::Folder game_folder();
};

}  // namespace game
