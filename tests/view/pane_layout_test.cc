#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "view/pane_layout.h"

namespace zelpan {
namespace {

// The inspector keeps 340 pixels while the tables keep 620; in a narrower pane it gives way to what is
// left over them, but never below its own 332; the sash never goes left of 280.
TEST(PaneLayoutTest, TheInspectorKeepsItsWidthUntilTheTablesNeedTheRoom) {
  struct Case {
    long long paned;
    long long root;
    std::optional<long long> sash;
  };
  const std::vector<Case> cases = {
      {1600, 1660, 1260},     // roomy: 1600 - 340
      {960, 1000, 620},       // exactly 620 + 340
      {955, 1000, 620},       // 335 left over the tables: the inspector takes them
      {952, 1000, 620},       // 332 left over: its minimum
      {951, 1000, 619},       // less than its minimum left: it keeps the minimum, the tables give way
      {600, 700, 280},        // never left of 280
      {100, 1660, 1292},      // a pane not laid out yet: the root's width less 28
      {120, 148, std::nullopt},  // neither measures more than 120
      {1, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_results_sash_target(c.paned, c.root), c.sash) << c.paned << " in " << c.root;
  }
  EXPECT_EQ(_results_sash_target(1000, 1000, {.left_min = 500, .right_pref = 400, .right_min = 300}), 600);
}

// A row that asks for more than the pane gives it widens the pane by the difference, its preferred and its
// minimum width alike; a row that fits changes nothing, nor does a pane not laid out yet.
TEST(PaneLayoutTest, ARowOfTheRightPaneWidensItToWhatTheRowAsks) {
  struct Case {
    long long pane, row, asks;
    int pref, min;
  };
  const std::vector<Case> cases = {
      {340, 310, 330, 360, 360},  // 20 pixels short
      {340, 310, 300, 340, 332},  // fits
      {400, 370, 380, 410, 410},  // short in a pane already wider than the design's
      {1, 1, 500, 340, 332},      // not laid out yet
  };
  for (const Case& c : cases) {
    const ResultsPaneWidths w = _widen_results_pane({}, c.pane, c.row, c.asks);
    EXPECT_EQ(w.right_pref, c.pref) << c.pane << " " << c.row << " " << c.asks;
    EXPECT_EQ(w.right_min, c.min) << c.pane << " " << c.row << " " << c.asks;
    EXPECT_EQ(w.left_min, 620);
  }
  // The wider pane takes its room from the tables.
  EXPECT_EQ(_results_sash_target(1600, 1660, _widen_results_pane({}, 340, 310, 350)), 1600 - 380);
}

}  // namespace
}  // namespace zelpan
