/*
 * Checks how particle_effects builds emitters from JSON documents: which folder the document and
 * texture come from, what a missing document gives, and how a group starts, stops and fades
 * together. The fixture's app supplies the resources and a clock that the fade test moves to given
 * times. enter_container_game() changes the shared helper's state, so it has to run before the
 * emitter that should see it is created.
 */
#include "game/lib/particle_effects.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/lib/helper_library.h"
#include "platform/data.h"
#include "tests/game/effects_test_app.h"

namespace game {
namespace {

namespace fs = std::filesystem;
using testing::effects_app;

class ParticleEffectsTest : public ::testing::Test {
 protected:
  // Runs as a game inside a host, whose downloaded copy of the sparkle differs from the
  // resource folder's in its particle count.
  void enter_container_game() {
    const fs::path folder = fixture.support / "lumora_game" / "particle_effects";
    fs::create_directories(folder);
    nlohmann::json document =
        *platform::json_read_file(testing::effects_data / "particle_effects" / "sparkle.json");
    // The resource folder's copy has 20, so the count alone tells which document was read.
    document["maxParticles"] = 7;
    // The temporary stream closes at the end of this statement, so the file is complete before an
    // emitter reads it.
    std::ofstream(folder / "sparkle.json") << document.dump();
    helper_library& helper = helper_library::instance();
    helper.set_container_build(true);
    helper.set_game_app();
    // Must equal the folder name used above, since the game's own files are looked up under this
    // key.
    helper.current_container_game_key = "lumora_game";
  }

  effects_app fixture;
};

TEST_F(ParticleEffectsTest, GameEmittersReadDocumentAndTextureFromTheGamesOwnFolder) {
  struct Case {
    bool in_container;
    int max_particles;
    const char* texture;
  } cases[] = {
      {false, 20, "particle_effects/star.png"},
      {true, 7, "lumora_game/particle_effects/star.png"},
  };
  // The standalone case has to come first: nothing in the loop switches the helper back out of
  // container mode.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_container ? "inside a host" : "standalone");
    if (c.in_container) enter_container_game();
    auto emitter = particle_effects::new_emitter("sparkle.json");
    ASSERT_TRUE(emitter);
    EXPECT_EQ(emitter->params().max_particles, c.max_particles);
    EXPECT_EQ(emitter->params().texture_file_name, c.texture);
    EXPECT_TRUE(emitter->is_emitting());
    EXPECT_EQ(emitter->x, 0);
    EXPECT_EQ(emitter->y, 0);
  }
}

TEST_F(ParticleEffectsTest, SharedEmittersComeFromTheResourceFolderEvenInsideAHost) {
  enter_container_game();
  auto emitter = particle_effects::new_emitter_shared("shared/particle_effects/", "glow.json");
  ASSERT_TRUE(emitter);
  EXPECT_EQ(emitter->params().texture_file_name, "shared/particle_effects/glow.png");
}

TEST_F(ParticleEffectsTest, MissingDocumentsGiveNoEmitter) {
  EXPECT_FALSE(particle_effects::new_emitter("missing.json"));
  EXPECT_FALSE(particle_effects::new_multi_emitter("missing.json", 3));
  EXPECT_FALSE(particle_effects::new_emitter_shared("shared/particle_effects/", "missing.json"));
}

TEST_F(ParticleEffectsTest, MultiEmitterStartsStopsAndFadesAsOneGroup) {
  auto mist = particle_effects::new_multi_emitter("sparkle.json", 3);
  ASSERT_TRUE(mist);
  ASSERT_EQ(mist->num_children(), 3u);
  fixture.app->stage().insert(mist);
  const auto emitters = [&] {
    std::vector<platform::Emitter*> all;
    for (const auto& child : mist->children())
      all.push_back(dynamic_cast<platform::Emitter*>(child.get()));
    return all;
  };

  // Stopping first gives start_all() something to change, so the check after it proves that it
  // worked.
  mist->stop_all();
  for (platform::Emitter* emitter : emitters()) EXPECT_FALSE(emitter->is_emitting());
  mist->alpha = 0;
  mist->start_all();
  mist->fade_in(1200);
  for (platform::Emitter* emitter : emitters()) EXPECT_TRUE(emitter->is_emitting());
  fixture.advance_to(600);
  // The fade began at 0 and is linear: 600 of 1200 ms gives half.
  EXPECT_NEAR(mist->alpha, 0.5, 1e-9);
  fixture.advance_to(1200);
  EXPECT_EQ(mist->alpha, 1);
  for (platform::Emitter* emitter : emitters()) EXPECT_EQ(emitter->alpha, 1);

  mist->fade_out(400);
  fixture.advance_to(1400);  // a fade started mid-way replaces the one before
  // The fade-out would run from 1200 to 1600 and this fade-in from 1400 to 1600. Were both still
  // active, the older one would be pulling alpha to 0 at the very moment it is checked for 1.
  mist->fade_in(200);
  fixture.advance_to(1600);
  EXPECT_EQ(mist->alpha, 1);
}

}  // namespace
}  // namespace game
