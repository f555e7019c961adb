/*
 * Checks that the reachability flag starts as true, changes only when a probe has finished on a
 * later frame, and is left alone on an Apple device without a status facility. The probe goes to a
 * loopback port that either refuses or has a collector listening, and the tests pump frames until
 * the flag follows.
 */
#include "game/lib/net_reachability.h"

#include "tests/game/net_test_support.h"

namespace game {
namespace {

class NetReachabilityTest : public net_testing::NetClientTest {
 protected:
  void start(int probe_port) {
    start_app({{"reachability", {{"probe_host", "127.0.0.1"}, {"probe_port", probe_port}}}});
  }
  static net_reachability& reachability() { return net_reachability::instance(); }

  net_testing::RawCollector listening;
};

TEST_F(NetReachabilityTest, FlagFollowsTheProbeAndStartsReachable) {
  struct Case {
    int port;
    bool reachable;
  };
  // Port 0 is replaced by the collector's port, which is known only at run time.
  for (const Case c : {Case{1, false}, Case{0, true}}) {
    SCOPED_TRACE(c.port);
    const int port = c.port ? c.port : listening.port();
    start(port);
    EXPECT_TRUE(reachability().is_reachable());
    // Sets the flag to the opposite of the expected outcome, so only the probe can bring it there.
    reachability().network_listener(!c.reachable);
    reachability().check_reachability();
    EXPECT_EQ(reachability().is_reachable(), !c.reachable);  // reading never waits on the network
    EXPECT_TRUE(pump_until([&] { return reachability().is_reachable() == c.reachable; }));
    TearDown();
  }
}

TEST_F(NetReachabilityTest, AsyncCheckRunsOnALaterFrame) {
  start(1);
  reachability().check_reachability_async();
  reachability().check_reachability_async();  // the second replaces the first
  EXPECT_TRUE(reachability().is_reachable());
  EXPECT_TRUE(pump_until([&] { return !reachability().is_reachable(); }));
}

TEST_F(NetReachabilityTest, AppleDeviceWithoutStatusFacilityKeepsTheFlag) {
  start(1);
  helper_library::instance().is_apple = true;
  reachability().check_reachability();
  pump_frames(60);
  EXPECT_TRUE(reachability().is_reachable());
}

}  // namespace
}  // namespace game
