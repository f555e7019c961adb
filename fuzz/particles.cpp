// A particle emitter document as a designer (or a download inside a host) leaves it: made into
// an emitter, run for a while and drawn.
#include <cstdint>

#include "fuzz/fuzz_app.h"
#include "fuzz/fuzz_target.h"
#include "game/lib/particle_effects.h"

namespace {

// A 2 x 2 white PNG, under the names of the textures the designers use.
constexpr std::uint8_t texture_png[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x06, 0x00, 0x00, 0x00, 0x72,
    0xb6, 0x0d, 0x24, 0x00, 0x00, 0x00, 0x0e, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0x0f, 0x05, 0x0c, 0x30, 0x06, 0x00, 0x8f, 0x82, 0x0f, 0xf1, 0x3c, 0xa5, 0x56, 0x51, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

constexpr int updates = 30;
constexpr double update_ms = 50;

}  // namespace

SALON_FUZZ_TARGET(particles) {
  static game::testing::test_app& fuzz = [&]() -> game::testing::test_app& {
    game::testing::test_app& made = salon_fuzz::fuzz_app();
    for (const char* texture : {"drop.png", "glow.png", "soft_dot.png", "star.png"})
      salon_fuzz::write_input(
          made.resources / "particle_effects" / texture,
          std::string_view(reinterpret_cast<const char*>(texture_png), sizeof texture_png));
    return made;
  }();
  salon_fuzz::write_input(fuzz.resources / "particle_effects/fuzz.json", input);
  const auto emitter = game::particle_effects::new_emitter("fuzz.json");
  if (!emitter) return;
  emitter->seed(1);
  emitter->x = 200;
  emitter->y = 300;
  for (int i = 0; i < updates; ++i) emitter->update(update_ms);
  platform::App& app = *fuzz.app;
  app.stage().insert(emitter);
  app.request_draw();
  app.step();
  app.stage().remove(emitter.get());
}
