/*
 * Exercises a registry that builds named modules on first use through registered factories and
 * then hands out the same instance until it is unloaded. The tests register factories for small
 * recording objects, look modules up, unload them by name or wildcard pattern, and compare the
 * creation log and the recorded deaths with the expected order. Lookups that must be refused end
 * the process, so they run as death tests that match the printed line.
 */
#include "platform/modules.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Records its own end, so tests see when and in which order instances die.
struct Probe {
  std::string name;
  std::vector<std::string>* ended;
  Probe(std::string n, std::vector<std::string>* e) : name(std::move(n)), ended(e) {}
  ~Probe() { ended->push_back(name); }
};

// Members die in reverse order of declaration, so ended has to stand before registry: the
// registry's destructor still ends Probes, and they write into that vector.
class Modules : public ::testing::Test {
 protected:
  // Registers a factory only; no Probe exists until module() asks for the name. The lambda copies
  // name because it runs after add() has returned.
  void add(const std::string& name) {
    registry.register_module<Probe>(name,
                                    [this, name] { return std::make_shared<Probe>(name, &ended); });
  }
  std::vector<std::string> ended;
  ModuleRegistry registry;
};

TEST_F(Modules, MadeOnFirstUseAndGivenAgainAfterwards) {
  add("game_config");
  EXPECT_FALSE(registry.is_loaded("game_config"));
  auto first = registry.module<Probe>("game_config");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(registry.is_loaded("game_config"));
  EXPECT_EQ(registry.module<Probe>("game_config"), first);
  EXPECT_EQ(registry.creation_log(), std::vector<std::string>{"game_config"});
}

TEST_F(Modules, RefusedLookupsEndTheAppWithALineNamingTheModule) {
  // In this style each death test's child process starts the test again from its beginning, rather
  // than going on from a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  add("game_config");
  // The factory asks for the module it is making, which would recurse without end if the registry
  // did not notice.
  registry.register_module<int>("loop", [this] { return registry.module<int>("loop"); });
  registry.register_module<int>("empty", [] { return std::shared_ptr<int>(); });
  EXPECT_DEATH(registry.module<Probe>("game_main"), "Module not registered: game_main");
  EXPECT_DEATH(registry.module<int>("game_config"),
               "Module asked for with another type: game_config");
  EXPECT_DEATH(registry.module<int>("loop"), "Module needs itself while being made: loop");
  EXPECT_DEATH(registry.module<int>("empty"), "Module factory made nothing: empty");
  // The deaths happened in child processes, so this process's registry has still made nothing.
  EXPECT_FALSE(registry.is_loaded("game_config"));
}

// A module whose construction reaches for its own instance, as a module calling its own
// instance() from its constructor would.
struct SelfNeeding {
  static constexpr const char* module_name = "lib.self_needing";
  SelfNeeding() { module_instance<SelfNeeding>(module_name); }
};

TEST(ModuleInstance, MadeOnceOnTheCurrentAppAndAModuleThatNeedsItselfEndsTheApp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  App app(AppOptions{.headless = true});
  // The reference points at the stored int, so the increment shows up in the next lookup: it
  // starts at 0 and reads 1.
  int& counter = module_instance<int>("counter");
  ++counter;
  EXPECT_EQ(module_instance<int>("counter"), 1);
  EXPECT_DEATH(module_instance<SelfNeeding>(SelfNeeding::module_name),
               "Module needs itself while being made: lib.self_needing");
}

TEST_F(Modules, HostCleanUpPatternUnloadsGameModulesNewestFirstAndTheyComeBackFresh) {
  const std::vector<std::string> names = {"lib.helper_library", "scenes.home",      "scenes.shared",
                                          "objects.creature",   "scenes.show_more", "lib.cutscene",
                                          "scenesXspa"};
  for (const auto& n : names) {
    add(n);
    registry.module<Probe>(n);
  }
  auto old_home = registry.module<Probe>("scenes.home");
  std::weak_ptr<Probe> weak_home = old_home;
  // Drops the test's own strong reference. With it held, unloading could not end the Probe, and
  // both ended and weak_home would disagree with the checks below.
  old_home.reset();

  // The ? stands for exactly one character, not just a dot, so scenesXspa goes too. lib.cutscene
  // stays because it has no "scenes" in it.
  auto unloaded = registry.unload_matching("*scenes?*");
  EXPECT_EQ(unloaded, (std::vector<std::string>{"scenesXspa", "scenes.show_more", "scenes.shared",
                                                "scenes.home"}));
  EXPECT_EQ(registry.unload_matching("*objects?*"), std::vector<std::string>{"objects.creature"});
  unloaded.push_back("objects.creature");
  EXPECT_EQ(ended, unloaded);
  EXPECT_TRUE(weak_home.expired());
  EXPECT_TRUE(registry.is_loaded("lib.helper_library"));
  EXPECT_TRUE(registry.is_loaded("lib.cutscene"));

  auto fresh = registry.module<Probe>("scenes.home");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(registry.creation_log().back(), "scenes.home");
  // The log keeps entries of unloaded modules: seven first creations plus the second scenes.home
  // make eight.
  EXPECT_EQ(registry.creation_log().size(), names.size() + 1);
}

TEST_F(Modules, PatternsMatchTheWholeName) {
  struct Case {
    const char* pattern;
    // True when the pattern covers the name from end to end. "game." fails on the rest left over,
    // "*.*.*" needs two dots where there is one, and a final ? needs one more character.
    bool matches;
  } cases[] = {
      {"game.*", true},  {"game.", false},
      {"*config", true}, {"game?game_config", true},
      {"*.*_*", true},   {"*.*.*", false},
      {"g*e*g*", true},  {"game.game_config", true},
      {"*x*", false},    {"game.game_config?", false},
  };
  for (const auto& c : cases) {
    add("game.game_config");
    registry.module<Probe>("game.game_config");
    EXPECT_EQ(registry.unload_matching(c.pattern).size(), c.matches ? 1u : 0u) << c.pattern;
    // Clears the instance that a non-matching pattern left loaded, so the next case starts with a
    // newly made one.
    registry.unload("game.game_config");
  }
}

TEST_F(Modules, AFactoryMayUseOtherModulesWhichAreMadeFirst) {
  add("lib.analytics_library");
  // The module is itself a shared_ptr to the other one, so the test can check that the factory
  // received the registry's own instance. The inner module is finished first and therefore comes
  // first in the log.
  registry.register_module<std::shared_ptr<Probe>>("game_main", [this] {
    return std::make_shared<std::shared_ptr<Probe>>(
        registry.module<Probe>("lib.analytics_library"));
  });
  auto main = registry.module<std::shared_ptr<Probe>>("game_main");
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(*main, registry.module<Probe>("lib.analytics_library"));
  EXPECT_EQ(registry.creation_log(),
            (std::vector<std::string>{"lib.analytics_library", "game_main"}));
  EXPECT_TRUE(registry.unload("game_main"));
  EXPECT_FALSE(registry.unload("game_main"));
}

TEST(ModuleRegistryEnd, UnloadsNewestFirst) {
  // Declared outside the inner block because the registry's destructor, which runs at the block's
  // end, fills it.
  std::vector<std::string> ended;
  {
    ModuleRegistry registry;
    for (const char* n : {"a", "b", "c"}) {
      registry.register_module<Probe>(n,
                                      [&ended, n] { return std::make_shared<Probe>(n, &ended); });
      registry.module<Probe>(n);
    }
  }
  EXPECT_EQ(ended, (std::vector<std::string>{"c", "b", "a"}));
}

}  // namespace
}  // namespace platform
