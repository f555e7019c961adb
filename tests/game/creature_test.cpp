/*
 * Checks the animated pet that creature puts into a group: its frames, its replacement and the
 * ways it stops. Time moves only when a test advances the app, so a frame is expected after an
 * exact number of milliseconds. The length of the timer queue, compared with its length before the
 * pet was made, shows whether a stopped pet left a timer behind.
 */
#include "game/objects/creature.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "game/lib/render.h"
#include "platform/app.h"
#include "platform/modules.h"
#include "platform/timer.h"
#include "tests/game/salon_test_app.h"

namespace game {
namespace {

class CreatureTest : public ::testing::Test {
 protected:
  CreatureTest() {
    salon.start();
    // Past the home scene's own start, so that only repeating timers are left.
    app.advance(3000);
    app.stage().insert(group);
  }

  // The layout key the group shows, or "" when it shows nothing.
  std::string shown() const {
    if (group->num_children() != 1) return group->num_children() ? "several" : "";
    return layout_key_of(*group->children().front());
  }
  std::size_t timers() { return app.service<platform::TimerService>().queue().size(); }

  // Must stay ahead of app, which is bound to *salon.app while the members are being built.
  testing::salon_app salon;
  platform::App& app = *salon.app;
  std::shared_ptr<platform::Group> group = std::make_shared<platform::Group>();
};

TEST_F(CreatureTest, ShowsTheFiveFramesInTurnAtTheirLayoutPlaceForEver) {
  auto pet = creature::instance().create_creature("show", "creature", group, 100);
  ASSERT_TRUE(pet);
  EXPECT_EQ(creature::instance().pet_of(*group), pet);
  EXPECT_EQ(shown(), "");
  // Nothing shows until the first 100 ms have passed; after the fifth frame the first one returns.
  for (const char* frame : {"creature_1", "creature_2", "creature_3", "creature_4", "creature_5",
                            "creature_1", "creature_2"}) {
    app.advance(100);
    EXPECT_EQ(shown(), frame);
  }
  const std::optional<nlohmann::json> place =
      render::instance().get_image_info("show", "creature_2");
  ASSERT_TRUE(place);
  EXPECT_DOUBLE_EQ(group->children().front()->x, (*place)["center_x"].get<double>());
  EXPECT_DOUBLE_EQ(group->children().front()->y, (*place)["center_y"].get<double>());
}

TEST_F(CreatureTest, ANewPetReplacesTheOneShownAndARemovedOneLeavesTheGroupEmpty) {
  const std::size_t before = timers();
  auto first = creature::instance().create_creature("show", "creature", group, 100);
  app.advance(250);
  auto second = creature::instance().create_creature("show", "creature", group, 40);
  app.step();
  EXPECT_FALSE(first->is_running());
  EXPECT_TRUE(second->is_running());
  // One timer more than before, not two: the first pet's timer went when the second took over the
  // group.
  EXPECT_EQ(timers(), before + 1);
  EXPECT_EQ(creature::instance().pet_of(*group), second);
  // The new pet starts again from the first frame and at its own pace of 40 ms.
  app.advance(40);
  EXPECT_EQ(shown(), "creature_1");

  second->remove_creature();
  EXPECT_FALSE(second->is_running());
  EXPECT_EQ(shown(), "");
  EXPECT_FALSE(creature::instance().pet_of(*group));
  // Ten periods of 40 ms, time enough for a leftover timer to put a frame back.
  app.advance(400);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(timers(), before);
  // Removing twice is harmless.
  second->remove_creature();
}

TEST_F(CreatureTest, FramesStopWithTheirGroup) {
  const std::size_t before = timers();
  auto pet = creature::instance().create_creature("show", "creature", group, 100);
  app.advance(100);
  // The fixture still holds the group after it leaves the stage, so its last frame can be read;
  // 300 ms more would have brought creature_4.
  group->remove_self();
  app.advance(300);
  EXPECT_EQ(shown(), "creature_1");
  EXPECT_FALSE(pet->is_running());
  EXPECT_EQ(timers(), before);
  EXPECT_FALSE(creature::instance().create_creature("show", "creature", nullptr, 100));
}

TEST_F(CreatureTest, FramesStopWithThePetThoughItsGroupStays) {
  const std::size_t before = timers();
  // The returned pet is dropped on purpose: a pointer kept here would hold it alive after the
  // module is unloaded.
  creature::instance().create_creature("show", "creature", group, 100);
  app.advance(100);
  // Its module unloaded, no one holds the pet any longer.
  ASSERT_TRUE(platform::modules().unload(creature::module_name));
  app.advance(300);
  EXPECT_EQ(shown(), "creature_1");
  EXPECT_EQ(timers(), before);
}

}  // namespace
}  // namespace game
