/*
 * Follows particle emitters from their JSON document to pixels on the screen. A document is parsed
 * into EmitterParams, a ParticleSystem is built from those and stepped frame by frame, and the
 * tests read positions, sizes and colours from its particle list. make_emitter wraps the same
 * steps in a display object, which the drawing tests put on an app's stage and photograph. Most
 * documents come from document(), a small valid base with changes laid over it, and system_of
 * seeds the generator so that runs repeat.
 */
#include "platform/emitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/data.h"
#include "render_test_support.h"

namespace platform {
namespace {

using json = nlohmann::json;

// Sixty of these frames make one second, which the expected values below count on.
constexpr double frame_ms = 1000.0 / 60;

// The least a document needs, with nothing random, so that particles are predictable.
json document(json changes = json::object()) {
  json doc = {{"maxParticles", 50},
              {"particleLifespan", 2},
              {"startParticleSize", 16},
              {"textureFileName", "dot.png"}};
  doc.update(changes);
  return doc;
}

ParticleSystem system_of(const json& doc) {
  std::string error;
  auto params = EmitterParams::parse(doc, error);
  // An ASSERT cannot be used in a function that returns a value, so a failed parse is recorded
  // here and the default parameters stand in for the empty optional.
  EXPECT_TRUE(params) << error;
  ParticleSystem system(params.value_or(EmitterParams{}));
  // Where a document has variances, the draws repeat from run to run; a test may seed again before
  // the first update.
  system.seed(7);
  return system;
}

void run_frames(ParticleSystem& system, int frames) {
  for (int i = 0; i < frames; ++i) system.update(frame_ms);
}

TEST(EmitterParams, ReadsADesignerDocument) {
  const auto doc = json_read_file(SALON_TEST_DATA "/emitters/sparkle.json");
  // The document is dereferenced next, so a file that cannot be read has to end the test here.
  ASSERT_TRUE(doc);
  std::string error;
  const auto params = EmitterParams::parse(*doc, error);
  ASSERT_TRUE(params) << error;
  EXPECT_EQ(params->type, EmitterParams::Type::gravity);
  EXPECT_EQ(params->max_particles, 120);
  EXPECT_DOUBLE_EQ(params->lifespan, 0.8);
  EXPECT_DOUBLE_EQ(params->gravity_y, -40);
  EXPECT_DOUBLE_EQ(params->source_variance_x, 30);
  EXPECT_DOUBLE_EQ(params->finish_size_variance, 2);
  EXPECT_FLOAT_EQ(params->start_color.g, 0.9f);
  EXPECT_FLOAT_EQ(params->start_color_variance.b, 0.2f);
  EXPECT_FLOAT_EQ(params->finish_color.a, 0);
  EXPECT_FLOAT_EQ(params->finish_color_variance.a, 0.25f);
  EXPECT_EQ(params->blend_source, 770);
  EXPECT_EQ(params->blend_destination, 1);
  EXPECT_EQ(params->texture_file_name, "particle_effects/star.png");
}

// Each changed document breaks one thing in an otherwise valid base, and the message has to name
// it. A refusal for some other reason therefore fails the test as well.
TEST(EmitterParams, RefusesMalformedDocuments) {
  struct Case {
    json doc;
    const char* reason;  // a piece of the error message
  } cases[] = {
      {json::array({1, 2}), "not an object"},
      {json("sparkle"), "not an object"},
      {json(), "not an object"},
      {[] {
         // The key has to be erased from a finished document, since document() can only add or
         // replace.
         auto d = document();
         d.erase("maxParticles");
         return d;
       }(),
       "maxParticles"},
      {document({{"maxParticles", "50"}}), "maxParticles"},
      {document({{"maxParticles", 2.5}}), "maxParticles"},
      {document({{"maxParticles", -1}}), "maxParticles"},
      {document({{"maxParticles", 5000000}}), "maxParticles"},
      {document({{"particleLifespan", 0}}), "particleLifespan"},
      {document({{"particleLifespan", nullptr}}), "particleLifespan"},
      {[] {
         auto d = document();
         d.erase("startParticleSize");
         return d;
       }(),
       "startParticleSize"},
      {[] {
         auto d = document();
         d.erase("textureFileName");
         return d;
       }(),
       "textureFileName"},
      {document({{"textureFileName", 3}}), "textureFileName"},
      {document({{"textureFileName", ""}}), "textureFileName"},
      {document({{"emitterType", 2}}), "emitterType"},
      {document({{"blendFuncSource", 123}}), "blendFuncSource"},
      {document({{"blendFuncDestination", "ONE"}}), "blendFuncDestination"},
      {document({{"speed", "fast"}}), "speed"},
      {document({{"finishColorAlpha", json::array()}}), "finishColorAlpha"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(EmitterParams::parse(c.doc, error)) << c.doc;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.doc << ": " << error;
  }
}

TEST(Emitter, MalformedDocumentGivesNullptrAndOneConsoleLine) {
  ::testing::internal::CaptureStdout();
  const auto emitter = make_emitter(document({{"emitterType", "radial"}}), Folder::resource);
  // The capture ends before the first expectation, so that failure messages still reach the
  // console.
  const std::string output = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(emitter, nullptr);
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_NE(output.find("emitterType"), std::string::npos) << output;
}

TEST(Emitter, EmitsAtOnceAtTheDocumentsRateWithinItsPool) {
  const auto emitter = make_emitter(document(), Folder::resource);
  ASSERT_TRUE(emitter);
  EXPECT_TRUE(emitter->is_emitting());
  // The first particle comes with the first frame; it does not wait out the 40 ms between births.
  emitter->update(frame_ms);
  EXPECT_EQ(emitter->particles().size(), 1u);

  // 50 particles over a 2 s life: 25 a second.
  for (int i = 1; i < 60; ++i) emitter->update(frame_ms);
  // One at once and 25 more in the first second; none has reached its 2 s yet. The margin of one
  // allows for a birth that falls on a frame boundary.
  EXPECT_NEAR(static_cast<double>(emitter->particles().size()), 26, 1);

  // Lives from 0 to 6 s at 25 births a second would overfill the pool of 50.
  auto crowded = system_of(document({{"particleLifespanVariance", 4}}));
  // The address of the storage before any birth. Growing past the reserved room would move it, so
  // it is compared again at the end.
  const Particle* pool = crowded.particles().data();
  std::size_t most = 0;
  for (int i = 0; i < 600; ++i) {
    crowded.update(frame_ms);
    most = std::max(most, crowded.particles().size());
  }
  // Equality shows both that the pool really filled up and that it never went past its limit.
  EXPECT_EQ(most, 50u);
  EXPECT_EQ(crowded.particles().data(), pool) << "the pool was reallocated";
}

TEST(ParticleSystem, BirthsFarBeyondThePoolEndTheFrameWithAFullPool) {
  // A life of 1e-16 s makes a birth due every 1e-20 s, while the variance lets lives last up to a
  // second: a frame owes some 1e18 births to a pool of 10000.
  auto system = system_of(document(
      {{"maxParticles", 10000}, {"particleLifespan", 1e-16}, {"particleLifespanVariance", 1}}));
  for (int frame = 0; frame < 3; ++frame) {
    // Working through that many births one at a time would not finish in any practical time, so
    // this call returning at all is part of the check.
    system.update(frame_ms);
    EXPECT_GT(system.particles().size(), 0u) << frame;
    EXPECT_LE(system.particles().size(), 10000u) << frame;
  }
}

TEST(ParticleSystem, StopLetsLiveParticlesRunOutAndStartResumes) {
  auto system = system_of(document());
  // 1.5 s is less than the 2 s life, so the particles born so far are all still alive when
  // emission stops.
  run_frames(system, 90);
  system.stop();
  EXPECT_FALSE(system.is_emitting());
  std::size_t before = system.particles().size();
  ASSERT_GT(before, 0u);
  // The youngest particle may have been born in the last frame before the stop and needs 120
  // frames to run out; one more leaves room for rounding.
  for (int i = 0; i < 121; ++i) {
    system.update(frame_ms);
    EXPECT_LE(system.particles().size(), before) << "a particle was born after stop()";
    // The bound moves down with the count, so a single late birth shows even while others are
    // dying.
    before = system.particles().size();
  }
  EXPECT_EQ(system.particles().size(), 0u) << "particles outlived their lifespan";

  system.start();
  system.update(frame_ms);
  // Starting again gives one birth at once, as in a new system, with no catching up for the time
  // it stood still.
  EXPECT_EQ(system.particles().size(), 1u);
}

TEST(ParticleSystem, DurationEndsEmissionAndStartRunsItAgain) {
  // 25 particles a second for just under half a second.
  auto system = system_of(document({{"duration", 0.49}}));
  // 29 frames are about 0.483 s and 30 are 0.5 s. A duration of 0.49 lies between the two, so
  // rounding cannot decide in which frame emission ends.
  run_frames(system, 29);
  EXPECT_TRUE(system.is_emitting());
  run_frames(system, 1);
  EXPECT_FALSE(system.is_emitting());
  // 0.49 s at 25 a second gives 12 births after the first one, 13 in all, and none is old enough
  // to have died.
  EXPECT_NEAR(static_cast<double>(system.particles().size()), 13, 1);
  run_frames(system, 120);
  EXPECT_EQ(system.particles().size(), 0u);

  // The duration has to count from zero again, or emission would end at once instead of lasting
  // another 30 frames.
  system.start();
  EXPECT_TRUE(system.is_emitting());
  run_frames(system, 30);
  EXPECT_FALSE(system.is_emitting());
}

TEST(ParticleSystem, GravityModeMovesTheWayDesignersMeanIt) {
  // One particle born at the first frame, followed for one second. Screen y grows downward.
  struct Case {
    const char* what;
    json changes;
    // Angles turn counter-clockwise from the right and positive gravity pulls up, so both give a
    // negative y on screen. One second of gravity 100 from rest moves a particle by 100 / 2 = 50.
    double x, y;
  } cases[] = {
      {"angle 90 goes up", {{"angle", 90}, {"speed", 100}}, 0, -100},
      {"angle 0 goes right", {{"angle", 0}, {"speed", 100}}, 100, 0},
      {"angle 180 goes left", {{"angle", 180}, {"speed", 100}}, -100, 0},
      {"positive gravityy pulls up", {{"gravityy", 100}}, 0, -50},
      {"negative gravityy pulls down", {{"gravityy", -100}}, 0, 50},
      {"positive gravityx pulls right", {{"gravityx", 100}}, 50, 0},
  };
  for (const auto& c : cases) {
    auto changes = c.changes;
    // A pool of one with a 10 s life has a birth due only every 10 s, so the same particle is
    // followed for the whole second.
    changes.update({{"maxParticles", 1}, {"particleLifespan", 10}});
    auto system = system_of(document(changes));
    run_frames(system, 60);
    ASSERT_EQ(system.particles().size(), 1u) << c.what;
    const Particle& p = system.particles()[0];
    // Euler steps of 1/60 s overshoot the exact parabola by under 1 unit.
    EXPECT_NEAR(p.x, c.x, 1.0) << c.what;
    EXPECT_NEAR(p.y, c.y, 1.0) << c.what;
  }
}

TEST(ParticleSystem, AccelerationsPushOutwardAndTurnCounterClockwise) {
  // Where one second of acceleration moves a particle off its straight path, on screen.
  const auto follow = [](double angle, json accelerations) {
    accelerations.update(
        {{"maxParticles", 1}, {"particleLifespan", 10}, {"angle", angle}, {"speed", 50}});
    auto system = system_of(document(accelerations));
    run_frames(system, 60);
    return system.particles()[0];
  };
  struct Case {
    double angle;
    json accelerations;
    double dx, dy;  // direction of the push
  } cases[] = {
      {0, {{"radialAcceleration", 100}}, 1, 0},
      {0, {{"radialAcceleration", -100}}, -1, 0},
      {90, {{"radialAcceleration", 100}}, 0, -1},
      {0, {{"tangentialAcceleration", 100}}, 0, -1},
      {0, {{"tangentialAcceleration", -100}}, 0, 1},
      {90, {{"tangentialAcceleration", 100}}, -1, 0},
      {90, {{"tangentialAcceleration", -100}}, 1, 0},
  };
  for (const auto& c : cases) {
    // The same flight without acceleration; subtracting it leaves only what the push did.
    const Particle straight = follow(c.angle, json::object());
    const Particle pushed = follow(c.angle, c.accelerations);
    const double x = pushed.x - straight.x, y = pushed.y - straight.y;
    // A clear push is required first, because the next line divides by this length.
    EXPECT_GT(std::hypot(x, y), 10) << c.angle << " " << c.accelerations;
    // The cosine of the angle between the actual push and the expected direction; 0.7 allows about
    // 45 degrees. The margin is needed because a sideways push bends the path, and its own
    // direction turns along with it.
    EXPECT_GT((x * c.dx + y * c.dy) / std::hypot(x, y), 0.7) << c.angle << " " << c.accelerations;
  }
}

TEST(ParticleSystem, RadialModeOrbitsAtItsRadius) {
  // Equal radii leave only the orbit, and an angle variance of 180 spreads the births around the
  // full circle, so the distance is tested in every direction.
  auto system = system_of(document({{"emitterType", 1},
                                    {"maxRadius", 80},
                                    {"minRadius", 80},
                                    {"rotatePerSecond", 90},
                                    {"angleVariance", 180}}));
  for (int frame = 0; frame < 90; ++frame) {
    system.update(frame_ms);
    for (const Particle& p : system.particles())
      ASSERT_NEAR(std::hypot(p.x, p.y), 80, 1e-3) << "frame " << frame;
  }
  // 1.5 s at 25 a second makes about 38 particles; without this check the loop above would also
  // pass with none.
  EXPECT_GT(system.particles().size(), 30u);

  // From angle 0 (right of the emitter) a quarter turn counter-clockwise ends above it.
  auto one = system_of(document({{"emitterType", 1},
                                 {"maxRadius", 80},
                                 {"minRadius", 80},
                                 {"rotatePerSecond", 90},
                                 {"maxParticles", 1},
                                 {"particleLifespan", 10}}));
  run_frames(one, 60);
  ASSERT_EQ(one.particles().size(), 1u);
  EXPECT_NEAR(one.particles()[0].x, 0, 0.01);
  // 60 frames at 90 degrees a second turn 80, 0 into 0, -80, since up is negative on screen.
  EXPECT_NEAR(one.particles()[0].y, -80, 0.01);
}

TEST(ParticleSystem, RadialModeMovesFromMaxToMinRadiusOverTheLife) {
  auto system = system_of(document({{"emitterType", 1},
                                    {"maxRadius", 100},
                                    {"minRadius", 20},
                                    {"maxParticles", 1},
                                    {"particleLifespan", 2}}));
  run_frames(system, 60);
  const Particle& p = system.particles()[0];
  // After 1 s of a 2 s life the radius is halfway between its ends: 100 - 80 / 2 = 60.
  EXPECT_NEAR(std::hypot(p.x, p.y), 60, 0.01);
}

TEST(ParticleSystem, SizeColourAndRotationGoFromStartToFinishOverTheLife) {
  auto system = system_of(document({{"maxParticles", 1},
                                    {"particleLifespan", 2},
                                    {"startParticleSize", 10},
                                    {"finishParticleSize", 30},
                                    {"rotationStart", 0},
                                    {"rotationEnd", 360},
                                    {"startColorRed", 1},
                                    {"startColorGreen", 0},
                                    {"startColorBlue", 0.2},
                                    {"startColorAlpha", 1},
                                    {"finishColorRed", 0},
                                    {"finishColorGreen", 1},
                                    {"finishColorBlue", 0.2},
                                    {"finishColorAlpha", 0}}));
  // At the midpoint every value is the mean of its two ends: size (10 + 30) / 2 = 20, rotation
  // 180. Blue has equal ends and must not move.
  run_frames(system, 60);  // half the life
  const Particle& p = system.particles()[0];
  EXPECT_NEAR(p.size, 20, 1e-3);
  EXPECT_NEAR(p.rotation, 180, 1e-2);
  EXPECT_NEAR(p.color.r, 0.5, 1e-4);
  EXPECT_NEAR(p.color.g, 0.5, 1e-4);
  EXPECT_NEAR(p.color.b, 0.2, 1e-4);
  EXPECT_NEAR(p.color.a, 0.5, 1e-4);

  // A negative finish size keeps the start size.
  auto steady = system_of(document({{"finishParticleSize", -1}, {"startParticleSize", 12}}));
  run_frames(steady, 90);
  // After 1.5 s the oldest particle has lived three quarters of its life, so any drift in size
  // would have shown by now.
  for (const Particle& q : steady.particles()) EXPECT_FLOAT_EQ(q.size, 12);
}

TEST(ParticleSystem, TheSameSeedGivesTheSameParticles) {
  const auto doc = json_read_file(SALON_TEST_DATA "/emitters/sparkle.json");
  ASSERT_TRUE(doc);
  const auto positions = [&](std::uint32_t seed) {
    auto system = system_of(*doc);
    // Replaces the seed set by system_of and has to come before the first frame, when the first
    // random values are drawn.
    system.seed(seed);
    run_frames(system, 30);
    std::vector<std::pair<float, float>> out;
    for (const Particle& p : system.particles()) out.emplace_back(p.x, p.y);
    return out;
  };
  EXPECT_EQ(positions(1), positions(1));
  // Without this, a generator that ignored its seed would pass the line above.
  EXPECT_NE(positions(1), positions(2));
}

TEST(EmitterDrawing, ParticlesShowWhereTheEmitterIsMovedTurnedAndFaded) {
  // One particle 10 units wide, fixed 12 units right of the emitter; its picture is white in
  // the top half and clear below, so that turns show.
  const json still = {{"maxParticles", 1},
                      {"particleLifespan", 10},
                      {"emitterType", 1},
                      {"maxRadius", 12},
                      {"minRadius", 12},
                      {"startParticleSize", 10},
                      {"textureFileName", "half.png"}};
  const json additive = {{"blendFuncSource", 1}, {"blendFuncDestination", 1}};
  const json turned_particle = {{"rotationStart", 90}, {"rotationEnd", 90}};
  // The particle's centre lies 12 right of the emitter. For the first case that is 32, 25,
  // covering 27 to 37 across and 20 to 30 down, with white above 25. So 36, 21 is lit and 38, 25
  // lies just past the right edge.
  struct Case {
    const char* what;
    double x, y, rotation, alpha;
    bool visible;
    json changes;
    // Where something turns, the dark point lies on the particle's clear half. For the turned
    // particle, 29, 22 would be white if the rotation were ignored, and 35, 28 would be clear.
    Point lit, dark;  // content points on the white half and off it
    float brightness;
  } cases[] = {
      {"in place", 20, 25, 0, 1, true, json::object(), {36, 21}, {38, 25}, 1},
      {"moved", 5, 10, 0, 1, true, json::object(), {21, 6}, {17, 16}, 1},
      {"turned clockwise", 20, 25, 90, 1, true, json::object(), {24, 41}, {16, 33}, 1},
      {"faded", 20, 25, 0, 0.5, true, json::object(), {32, 22}, {38, 25}, 0.5f},
      {"faded, additive", 20, 25, 0, 0.5, true, additive, {32, 22}, {38, 25}, 0.5f},
      {"hidden", 20, 25, 0, 1, false, json::object(), {32, 22}, {38, 25}, 0},
      {"particle turned clockwise", 20, 25, 0, 1, true, turned_particle, {35, 28}, {29, 22}, 1},
  };
  for (const auto& c : cases) {
    auto app = testing::make_app();  // 50 x 50 content units at 2 pixels each
    testing::write_png(testing::fresh_folder() / "half.png", 8, 8,
                       [](int, int y) { return y < 4 ? testing::white : testing::transparent; });
    json doc = still;
    // Laid over a copy, so that each case starts from the same still particle.
    doc.update(c.changes);
    auto emitter = make_emitter(doc, Folder::resource);
    ASSERT_TRUE(emitter);
    auto group = std::make_shared<Group>();
    // Position, rotation, alpha and visibility are set on the parent, not on the emitter, so the
    // particle has to take them from above it in the tree.
    group->x = c.x, group->y = c.y, group->rotation = c.rotation, group->alpha = c.alpha;
    group->visible = c.visible;
    group->insert(emitter);
    app->stage().insert(group);
    // 100 ms is enough for the birth in the first frame; after that the particle neither moves nor
    // changes, so the exact time does not matter.
    app->advance(100);

    const auto shot = testing::screen(*app);
    // No case draws near 2, 2; the closest particle starts at 12, 5.
    const Color background = testing::pixel_at_content(shot, *app, 2, 2);
    // Moves a background channel towards white by the expected brightness: 1 gives white, 0.5 goes
    // halfway, and 0 leaves the background, which is how the hidden case is checked.
    const auto mix = [&](float from) { return from + (1 - from) * c.brightness; };
    EXPECT_TRUE(testing::near_colour(
        testing::pixel_at_content(shot, *app, c.lit.x, c.lit.y),
        {mix(background.r), mix(background.g), mix(background.b), background.a}, 0.03f))
        << c.what;
    EXPECT_TRUE(
        testing::near_colour(testing::pixel_at_content(shot, *app, c.dark.x, c.dark.y), background))
        << c.what;
  }
}

TEST(EmitterDrawing, MissingTextureDrawsNothingAndSaysSoOnce) {
  auto app = testing::make_app();
  testing::fresh_folder();
  // The log is kept from before the emitter is made, so a line counts whether it comes at creation
  // or while drawing.
  const auto output = testing::keep_log(*app);
  auto emitter = make_emitter(document({{"textureFileName", "nowhere.png"}}), Folder::resource);
  ASSERT_TRUE(emitter);
  emitter->x = emitter->y = 25;
  app->stage().insert(emitter);
  // Half a second covers many frames, so a complaint repeated in each would show up in the line
  // count.
  app->advance(500);
  const auto shot = testing::screen(*app);
  EXPECT_EQ(std::count(output->begin(), output->end(), '\n'), 1) << *output;
  EXPECT_NE(output->find("nowhere.png"), std::string::npos) << *output;
  // The particles live on without a picture, so the empty screen is not due to there being nothing
  // to draw.
  EXPECT_GT(emitter->particles().size(), 0u);
  EXPECT_TRUE(testing::near_colour(testing::pixel_at_content(shot, *app, 25, 25),
                                   testing::pixel_at_content(shot, *app, 2, 2)));
}

}  // namespace
}  // namespace platform
