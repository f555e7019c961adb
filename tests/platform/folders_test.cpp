/*
 * Checks which names resolve accepts below a root; "a/.." is refused even though it leads no
 * further than the root itself.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Folders, NamesThatClimbOrAreAbsoluteDoNotResolve) {
  struct Case {
    const char* name;
    bool resolves;
  } cases[] = {
      {"config.json", true},  {"a/b/c.png", true}, {"", false},
      {"/etc/passwd", false}, {"../x", false},     {"a/../../x", false},
      {"a/..", false},        {"..", false},       {"./a.png", true},
  };
  for (const auto& c : cases) {
    auto r = resolve("/data/support", c.name);
    EXPECT_EQ(r.has_value(), c.resolves) << c.name;
    if (r) {
      // Searching backwards from position 0 tests for a prefix. Its closing slash rules out
      // siblings such as /data/support2.
      EXPECT_EQ(r->string().rfind("/data/support/", 0), 0u) << c.name;
    }
  }
}

}  // namespace
}  // namespace platform
