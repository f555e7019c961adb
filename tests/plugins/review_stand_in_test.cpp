#include "platform/alert.h"
#include "plugin_test_support.h"

namespace plugins {
namespace {

struct ReviewStandInTest : testing::PluginTest {};

TEST_F(ReviewStandInTest, ShowsATestCardInPlaceOfTheStoreDialog) {
  set("plugins.review", true);
  auto review = platform::find_plugin<platform::ReviewPlugin>("review");
  ASSERT_NE(review, nullptr);
  review->review_popup();
  const platform::AlertContent* card = app->service<platform::Alerts>().open_alert();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->buttons, (std::vector<std::string>{"Not Now", "Rate"}));
  platform::testing::screen(*app).save(root / "review.png");
}

}  // namespace
}  // namespace plugins
