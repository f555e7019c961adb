/*
 * Turns particle documents into emitters: a JSON file is read and decoded, its texture path gets a
 * folder prefix, and the result goes to platform::make_emitter with the folder the file came from.
 * The game's own documents and the shared ones differ only in that folder and prefix. A document
 * that fails to load travels on as nullopt and ends as nullptr. A multi_emitter groups emitters
 * made from one document and keeps the handle of its current fade.
 */
#include "game/lib/particle_effects.h"

#include "game/lib/helper_library.h"
#include "platform/data.h"
#include "platform/files.h"
#include "platform/log.h"

namespace game {

namespace {

constexpr const char* texture_key = "textureFileName";

// A missing file, text that does not decode and JSON that is not an object all end in the same
// console line, so callers can look up keys in what they get.
std::optional<nlohmann::json> read_document(platform::Folder folder, const std::string& path) {
  std::optional<std::string> text = platform::read_file(folder, path);
  std::optional<nlohmann::json> document = text ? platform::json_decode(*text) : std::nullopt;
  if (!document || !document->is_object()) {
    platform::console("Unable to load particle effect: " + path);
    return std::nullopt;
  }
  return document;
}

// Puts `prefix` in front of the document's texture path; a document without one is left for the
// emitter to refuse.
void prefix_texture(nlohmann::json& document, const std::string& prefix) {
  auto it = document.find(texture_key);
  // With the prefix "shared/", "dot.png" becomes "shared/dot.png".
  if (it != document.end() && it->is_string()) *it = prefix + it->get<std::string>();
}

std::shared_ptr<platform::Emitter> make(const std::optional<nlohmann::json>& document,
                                        platform::Folder base) {
  return document ? platform::make_emitter(*document, base) : nullptr;
}

}  // namespace

void multi_emitter::start_all() {
  for (const auto& child : children())
    if (auto* emitter = dynamic_cast<platform::Emitter*>(child.get())) emitter->start();
}

void multi_emitter::stop_all() {
  for (const auto& child : children())
    if (auto* emitter = dynamic_cast<platform::Emitter*>(child.get())) emitter->stop();
}

void multi_emitter::fade_out(double time_ms) {
  fade_to(0, time_ms);
}

void multi_emitter::fade_in(double time_ms) {
  fade_to(1, time_ms);
}

void multi_emitter::fade_to(double alpha_target, double time_ms) {
  // The earlier fade goes first, or a fade_in during a fade_out would leave two transitions
  // driving the same alpha.
  platform::cancel_transition(fade_);
  // shared_from_this needs the group to be owned by a shared_ptr already, as new_multi_emitter
  // makes it.
  fade_ =
      platform::transition_to(shared_from_this(), {{"alpha", alpha_target}}, {.time_ms = time_ms});
}

platform::Folder particle_effects::game_folder() {
  return helper_library::instance().is_remote_resource() ? platform::Folder::support
                                                         : platform::Folder::resource;
}

std::optional<nlohmann::json> particle_effects::load(std::string_view path) {
  const helper_library& helper = helper_library::instance();
  std::optional<nlohmann::json> document =
      read_document(game_folder(), helper.container_get_adjusted_path(path));
  // The prefix does not include "particle_effects/", so a texture lying there must name that
  // folder in its own path.
  if (document) prefix_texture(*document, helper.container_get_adjusted_path(""));
  return document;
}

std::optional<nlohmann::json> particle_effects::load_shared(std::string_view folder_name,
                                                            std::string_view name) {
  const std::string shared_folder(folder_name);
  // The two parts are joined as they are, so folder_name must bring its own trailing slash.
  std::optional<nlohmann::json> document =
      read_document(platform::Folder::resource, shared_folder + std::string(name));
  if (document) prefix_texture(*document, shared_folder);
  return document;
}

std::shared_ptr<platform::Emitter> particle_effects::new_emitter(std::string_view name) {
  return make(load(std::string(folder) + std::string(name)), game_folder());
}

std::shared_ptr<multi_emitter> particle_effects::new_multi_emitter(std::string_view name,
                                                                   std::size_t count) {
  const std::optional<nlohmann::json> document = load(std::string(folder) + std::string(name));
  if (!document) return nullptr;
  auto group = std::make_shared<multi_emitter>();
  // The document is read once for all the emitters. One that cannot be made is left out, so the
  // group may hold fewer than `count`, or none.
  for (std::size_t i = 0; i < count; ++i)
    if (auto emitter = make(document, game_folder())) group->insert(std::move(emitter));
  return group;
}

std::shared_ptr<platform::Emitter> particle_effects::new_emitter_shared(
    std::string_view folder_name, std::string_view name) {
  return make(load_shared(folder_name, name), platform::Folder::resource);
}

}  // namespace game
