/*
 * Tests a progress bar on a clock that the tests move themselves: its percent label, its placement
 * and width, the length of its animations and the event it raises when full. The fixture puts one
 * bar 200 units wide on the stage and collects the bar id from each completion event in
 * completions. Tests move time on with advance_to, so animated widths can be read before and at
 * arrival.
 */
#include "game/lib/progress_bar.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/lib/global_events.h"
#include "tests/game/effects_test_app.h"

namespace game {
namespace {

using testing::effects_app;

constexpr const char* font = "shared/fonts/fredokaone-regular.ttf";

class ProgressBarTest : public ::testing::Test {
 protected:
  ProgressBarTest() {
    bar->create_bar("download", 200, 300, 200, 20, 8, font, 12);
    fixture.app->stage().insert(bar);
    global_events::instance().register_event(
        progress_bar::complete_event, fixture.app->stage(),
        [this](const nlohmann::json& event) { completions.push_back(event.value("bar_id", "")); });
  }

  // Declared ahead of bar, so the app exists before get_instance runs; members are built in this
  // order.
  effects_app fixture;
  std::shared_ptr<progress_bar> bar = progress_bar::get_instance();
  std::vector<std::string> completions;
};

TEST_F(ProgressBarTest, PercentTextIsAWholeNumberInThreeCharactersAndASign) {
  EXPECT_EQ(bar->bar_text->text(), "  0%");
  struct Case {
    double value;
    const char* label;
  } cases[] = {{5, "  5%"}, {42.4, " 42%"}, {99.6, "100%"}, {100, "100%"}};
  for (const Case& c : cases) {
    // The label is rounded but the stored percentage is not: 99.6 shows as 100% and stays 99.6.
    bar->set_percent_text(c.value);
    EXPECT_EQ(bar->bar_text->text(), c.label) << c.value;
    EXPECT_EQ(bar->get_current_percent(), c.value);
  }
  EXPECT_EQ(progress_bar::fix_percent(-3), 0);
  EXPECT_EQ(progress_bar::fix_percent(150), 100);
  EXPECT_EQ(progress_bar::fix_percent(37.5), 37.5);
}

TEST_F(ProgressBarTest, BarSitsOnTheOutlinesLeftEdgeAndGrowsFromNothing) {
  EXPECT_EQ(bar->x, 200);
  EXPECT_EQ(bar->y, 300);
  EXPECT_EQ(bar->outline->width(), 200);
  EXPECT_EQ(bar->bar->width(), 0);
  EXPECT_EQ(bar->bar->anchor_x, 0);
  EXPECT_EQ(bar->bar->x, -100);
  bar->refresh_instant(25);
  EXPECT_EQ(bar->bar->width(), 50);
  EXPECT_EQ(bar->bar_text->text(), " 25%");
}

TEST_F(ProgressBarTest, RefreshesAnimateOverTheRunningAverageOfHalfIntervals) {
  // Refreshes come 400 ms apart and add half of that, 200, to a first sample of 100: 100, then 300
  // / 2 = 150, then 500 / 3.
  const double expected_ms[] = {100, 150, 500.0 / 3};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const double start = i * 400.0;
    fixture.advance_to(start);
    const double target = 20.0 * (i + 1);
    const double width_before = bar->bar->width();
    bar->refresh(target / 2);
    EXPECT_NEAR(bar->average_time, expected_ms[i], 1e-9);
    EXPECT_EQ(bar->num_refreshes, i + 1);
    // The label follows once the bar has arrived.
    fixture.advance_to(start + expected_ms[i] - 20);
    EXPECT_LT(bar->bar->width(), target);
    EXPECT_GT(bar->bar->width(), width_before);
    fixture.advance_to(start + expected_ms[i]);
    EXPECT_DOUBLE_EQ(bar->bar->width(), target);
    EXPECT_DOUBLE_EQ(bar->current_percent, target / 2);
  }
  EXPECT_TRUE(completions.empty());

  // The count starts again after a reset, but the pace comes from the refresh before it.
  bar->reset();
  EXPECT_EQ(bar->num_refreshes, 0);
  EXPECT_EQ(bar->bar_text->text(), "  0%");
  fixture.advance_to(1600);
  bar->refresh(50);
  // The refresh before the reset was at 800, so the interval is 800 ms and its half, 400, is the
  // sole sample.
  EXPECT_NEAR(bar->average_time, 400, 1e-9);
}

TEST_F(ProgressBarTest, AnAnimatedRefreshThatReachesTheEndAnnouncesItOnArrival) {
  bar->refresh(150);
  EXPECT_EQ(bar->current_percent, 100);
  EXPECT_TRUE(completions.empty());
  fixture.advance_to(100);
  EXPECT_EQ(completions, std::vector<std::string>{"download"});
  EXPECT_EQ(bar->bar_text->text(), "100%");
  EXPECT_DOUBLE_EQ(bar->bar->width(), 200);

  // Neither the instant jump to 100 nor the cancelled refresh raises a second event.
  bar->refresh_instant(100);
  bar->refresh(90);
  bar->cancel_update();
  fixture.advance_to(1000);
  EXPECT_EQ(completions.size(), 1u);
}

}  // namespace
}  // namespace game
