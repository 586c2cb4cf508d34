/*
 * Checks the search field's small helpers (delay, blank test, height, icon) and the debounce that
 * turns many filter requests into few runs. A request sets a timer and replaces the one still
 * waiting. The debounce tests run on a manual clock: nothing fires until advance() moves the time,
 * so run times can be compared exactly.
 */
#include "view/search_field.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "support/manual_scheduler.h"

namespace zelpan {
namespace {

TEST(SearchFieldTest, DelayIsNeverUnder80AndZeroWhenImmediate) {
  struct Case {
    std::optional<int> configured;
    bool immediate;
    int delay;
  };
  // 0 counts as not configured and gives the default 180, while 50 and -20 are raised to 80. An
  // immediate request gives 0 whatever is configured.
  const std::vector<Case> cases = {
      {180, false, 180}, {50, false, 80}, {0, false, 180}, {std::nullopt, false, 180},
      {500, false, 500}, {-20, false, 80}, {180, true, 0},  {std::nullopt, true, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(search_filter_delay_ms(c.configured, c.immediate), c.delay)
        << c.configured.value_or(-1) << " " << c.immediate;
  }
}

TEST(SearchFieldTest, ClearControlShowsOnlyForTextBeyondBlanks) {
  EXPECT_FALSE(_search_has_value(""));
  EXPECT_FALSE(_search_has_value("   "));
  // The no-break space and the ideographic space count as blanks too.
  EXPECT_FALSE(_search_has_value("\u00a0\t\u3000"));
  EXPECT_TRUE(_search_has_value(" км "));
  EXPECT_EQ(search_entry_height(42), 36);
  EXPECT_EQ(search_entry_height(30), 32);
  EXPECT_EQ(_get_search_icon_spec(true).glyph, "\uE721");
  EXPECT_EQ(_get_search_icon_spec(true).family, "Segoe Fluent Icons");
  EXPECT_NE(_get_search_icon_spec(false).glyph, "\uE721");  // the private-use glyph only means something in its font
}

class SearchDebounceTest : public ::testing::Test {
 protected:
  // Must stand before debounce_, which is constructed with a reference to it and has to be
  // destroyed first.
  testing::ManualScheduler time_;
  SearchDebounce debounce_{time_};
  std::vector<std::int64_t> runs_;
  void request(bool immediate = false) {
    debounce_._schedule_search_callback([this] { runs_.push_back(time_.now_ms()); }, immediate);
  }
};

TEST_F(SearchDebounceTest, ABurstOfRequestsGivesOneRunOneDelayAfterTheLast) {
  // Typing "abc" with 50 ms between keys: each key gives a text change and a key release.
  for (int key = 0; key < 3; ++key) {
    request();
    request();
    time_.advance(50);
  }
  EXPECT_TRUE(runs_.empty());
  EXPECT_EQ(time_.pending(), 1u);
  time_.advance(200);
  // The keys fall at 0, 50 and 100 ms. The last request is made at 100, so the run comes at 280,
  // though the clock is moved on to 350.
  EXPECT_EQ(runs_, (std::vector<std::int64_t>{100 + 180}));
  EXPECT_FALSE(debounce_.pending());
}

TEST_F(SearchDebounceTest, AnImmediateRequestReplacesThePendingOne) {
  // Clearing: the variable's write trace asks for a delayed run, the clear itself for an immediate one.
  request();
  request(true);
  time_.advance(0);
  EXPECT_EQ(runs_, (std::vector<std::int64_t>{0}));
  time_.advance(1000);
  EXPECT_EQ(runs_.size(), 1u);

  // Escape's key release after that run asks once more.
  request();
  // The clock stands at 1000 when this request is made, hence the second run at 1180.
  time_.advance(180);
  EXPECT_EQ(runs_, (std::vector<std::int64_t>{0, 1180}));
}

TEST_F(SearchDebounceTest, AFailingCallbackLeavesTheDebounceUsable) {
  debounce_._schedule_search_callback([] { throw std::runtime_error("фильтр упал"); });
  EXPECT_NO_THROW(time_.advance(180));
  EXPECT_FALSE(debounce_.pending());
  request();
  time_.advance(180);
  EXPECT_EQ(runs_.size(), 1u);
}

TEST_F(SearchDebounceTest, TheCallbackMayRequestAgain) {
  int runs = 0;
  std::function<void()> again = [&] {
    // Runs come at 180, 360 and 540. The finished request has to be cleared before the callback is
    // called, or the one made inside it would be lost.
    if (++runs < 3) debounce_._schedule_search_callback(again);
  };
  debounce_._schedule_search_callback(again);
  time_.advance(1000);
  EXPECT_EQ(runs, 3);
}

TEST_F(SearchDebounceTest, WithoutATimerTheCallbackRunsAtOnce) {
  // No timer can be set, so the callback runs inside the request itself, at time 0 and without
  // advance().
  time_.set_failing(true);
  request();
  EXPECT_EQ(runs_, (std::vector<std::int64_t>{0}));
  EXPECT_FALSE(debounce_.pending());
}

TEST_F(SearchDebounceTest, CancelAndDestructionStopThePendingRun) {
  request();
  debounce_.cancel();
  time_.advance(1000);
  EXPECT_TRUE(runs_.empty());

  int late = 0;
  {
    SearchDebounce scoped(time_, 50);
    scoped._schedule_search_callback([&] { ++late; });
    // A configured 50 is raised to 80 here as well. The scheduler outlives scoped, so the
    // destructor has to withdraw the timer.
    EXPECT_EQ(time_.pending_delays(), (std::vector<std::int64_t>{80}));
  }
  time_.advance(1000);
  EXPECT_EQ(late, 0);
  debounce_._schedule_search_callback(nullptr);
  EXPECT_FALSE(debounce_.pending());
}

}  // namespace
}  // namespace zelpan
