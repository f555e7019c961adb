/*
 * Checks how named events travel from dispatch_event to the listeners. A listener registers under
 * a name together with an owner, and is called in order of registration, before dispatch_event
 * returns, with a JSON record made of the payload and the name. Once the owner is gone the
 * listener stays silent. Most tests append a word to the shared vector heard from inside the
 * listeners, so one comparison proves both who was called and in what order.
 */
#include "game/lib/global_events.h"

#include <gtest/gtest.h>

#include "platform/display.h"
#include "tests/game/test_app.h"

namespace game {
namespace {

using nlohmann::json;

class GlobalEventsTest : public ::testing::Test {
 protected:
  // Has to stay the first member: members are initialised in order of declaration, and app below
  // refers into the fixture.
  testing::test_app fixture;
  platform::App& app = *fixture.app;
  global_events& events = global_events::instance();
  std::vector<std::string> heard;
};

TEST_F(GlobalEventsTest, RecordCarriesNameAndPayloadToEveryListenerOfThatName) {
  std::vector<json> records;
  events.register_event("on_resource_downloaded", app.stage(),
                        [&](const json& e) { records.push_back(e); });
  events.register_event("on_resource_downloaded", app.stage(),
                        [&](const json& e) { records.push_back(e); });
  events.register_event("on_config_downloaded", app.stage(),
                        [&](const json& e) { records.push_back(e); });

  events.dispatch_event("on_resource_downloaded", {{"file_name", "ad.png"}, {"result", "success"}});
  const json expected = {
      {"name", "on_resource_downloaded"}, {"file_name", "ad.png"}, {"result", "success"}};
  EXPECT_EQ(records, (std::vector<json>{expected, expected}));

  records.clear();
  events.dispatch_event("on_config_downloaded");
  EXPECT_EQ(records, (std::vector<json>{{{"name", "on_config_downloaded"}}}));

  records.clear();
  events.dispatch_event("on_nobody_listens", {{"x", 1}});
  EXPECT_TRUE(records.empty());
}

TEST_F(GlobalEventsTest, ListenersMayRemoveAndRegisterDuringDispatch) {
  global_events::listener_id self_id = 0, second_id = 0;
  // The id exists only after register_event returns, so the listener captures the variable by
  // reference and reads it when the event arrives.
  self_id = events.register_event("e", app.stage(), [&](const json&) {
    heard.push_back("first");
    EXPECT_TRUE(events.remove_event("e", self_id));
    EXPECT_TRUE(events.remove_event("e", second_id));
    // Added in the middle of a dispatch, so it waits for the next one. The removal of "second"
    // counts at once: the first dispatch gives first, third and the next gives third, late.
    events.register_event("e", app.stage(), [&](const json&) { heard.push_back("late"); });
  });
  second_id =
      events.register_event("e", app.stage(), [&](const json&) { heard.push_back("second"); });
  events.register_event("e", app.stage(), [&](const json&) { heard.push_back("third"); });

  events.dispatch_event("e");
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "third"}));
  heard.clear();
  events.dispatch_event("e");
  EXPECT_EQ(heard, (std::vector<std::string>{"third", "late"}));
  // The listener already removed itself, and nothing was registered under "other"; both cases give
  // false.
  EXPECT_FALSE(events.remove_event("e", self_id));
  EXPECT_FALSE(events.remove_event("other", 1));
}

TEST_F(GlobalEventsTest, ListenersWhoseOwnerIsGoneHearNothing) {
  auto bar = std::make_shared<platform::Rect>(10, 10);
  app.stage().insert(bar);
  auto scene_state = std::make_shared<int>();
  // First to hear, it takes the bar off the stage before the bar's turn comes.
  events.register_event("e", app.stage(), [&](const json&) {
    heard.push_back("stage");
    // The test still holds the bar through its shared_ptr, so leaving the stage is enough to
    // silence it. The second dispatch calls this again on a bar that is already off.
    bar->remove_self();
  });
  events.register_event("e", bar, [&](const json&) { heard.push_back("bar"); });
  events.register_event("e", std::weak_ptr<int>(scene_state),
                        [&](const json&) { heard.push_back("scene"); });
  // This was the last strong reference, so the weak owner has expired before the first dispatch.
  scene_state.reset();
  events.dispatch_event("e");
  events.dispatch_event("e");
  EXPECT_EQ(heard, (std::vector<std::string>{"stage", "stage"}));
}

TEST_F(GlobalEventsTest, EventSentByAListenerIsDeliveredFirst) {
  events.register_event("outer", app.stage(), [&](const json&) {
    heard.push_back("outer begins");
    // Runs to its end inside the outer listener, which is why "inner 7" lands between the two
    // outer lines instead of after them.
    events.dispatch_event("inner", {{"bar_id", 7}});
    heard.push_back("outer ends");
  });
  events.register_event("inner", app.stage(), [&](const json& e) {
    heard.push_back("inner " + std::to_string(e["bar_id"].get<int>()));
  });
  events.dispatch_event("outer");
  EXPECT_EQ(heard, (std::vector<std::string>{"outer begins", "inner 7", "outer ends"}));
}

}  // namespace
}  // namespace game
