#include "view/table_fill.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/manual_scheduler.h"

namespace zelpan {
namespace {

// A table per mode as plain lists of item ids, and what the window was told. Like Tk's table, an item
// taken out of view keeps its id until it is deleted: inserting that id again fails, and so does deleting
// an id the table does not hold.
class FakeTables : public MonitorTableSink {
 public:
  bool has_table(const std::string& mode) const override { return alive.count(mode) > 0; }
  void clear(const std::string& mode) override { items[mode].clear(); }
  void delete_rows(const std::string& mode, const std::vector<std::string>& ids) override {
    for (const std::string& id : ids) {
      if (ids_held[mode].erase(id) == 0) throw std::runtime_error("нет строки " + id);
    }
    deletions.push_back(ids.size());
  }
  void insert(const std::string& mode, const std::string& id, const PreparedMonitorRow& row) override {
    if (fail_insert_at >= 0 && static_cast<int>(items[mode].size()) == fail_insert_at) {
      throw std::runtime_error("вставка не удалась");
    }
    if (!ids_held[mode].insert(id).second) throw std::runtime_error("строка " + id + " уже есть");
    items[mode].push_back(id + "=" + row.cells.front());
  }
  void set_controls_enabled(bool enabled) override { controls.push_back(enabled); }
  void refill_completed(const std::string& mode) override { completed.push_back(mode); }

  std::set<std::string> alive = {"control", "full"};
  std::map<std::string, std::vector<std::string>> items;      // in view, in order
  std::map<std::string, std::set<std::string>> ids_held;        // in view or taken out, not deleted
  std::vector<std::size_t> deletions;                           // the size of each delete call
  std::vector<bool> controls;
  std::vector<std::string> completed;
  int fail_insert_at = -1;
};

PreparedRows rows(std::size_t n, const std::string& tag = "r") {
  PreparedRows out;
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back({std::make_shared<MonitorRow>(), {tag + std::to_string(i)}, "changed", i % 2 ? "oddrow" : "evenrow"});
  }
  return out;
}

class TableFillTest : public ::testing::Test {
 protected:
  testing::ManualScheduler time_;
  FakeTables tables_;
  testing::LogCapture log_;
  std::map<std::string, PreparedRows> prepared_;
  bool fail_prepare_ = false;
  // The cells of the rows from this index on cannot be made.
  std::size_t fail_cells_from_ = SIZE_MAX;
  TableFill fill_{time_, tables_,
                  [this](const std::string& mode) {
                    if (fail_prepare_) throw std::runtime_error("строки не готовы");
                    PreparedRows all = prepared_[mode];
                    const std::size_t count = all.size();
                    return FillRows{count, [this, all = std::move(all)](std::size_t begin, std::size_t end) {
                                      if (end > fail_cells_from_) throw std::runtime_error("ячейки не готовы");
                                      end = std::min(end, all.size());
                                      return PreparedRows(all.begin() + static_cast<std::ptrdiff_t>(begin),
                                                          all.begin() + static_cast<std::ptrdiff_t>(end));
                                    }};
                  },
                  log_.logger()};
};

TEST_F(TableFillTest, UpTo320RowsGoInAtOnce) {
  prepared_["control"] = rows(320);
  int done = 0;
  fill_._apply_filters("control", [&] { ++done; });
  EXPECT_EQ(done, 1);
  ASSERT_EQ(tables_.items["control"].size(), 320u);
  EXPECT_EQ(tables_.items["control"].front(), "control:0=r0");
  EXPECT_EQ(tables_.items["control"].back(), "control:319=r319");
  EXPECT_EQ(fill_.visible_rows("control").size(), 320u);
  EXPECT_EQ(fill_.visible_rows("control")[7], prepared_["control"][7].row);
  EXPECT_EQ(tables_.controls, (std::vector<bool>{false, true}));
  EXPECT_FALSE(fill_.in_progress());
  EXPECT_EQ(time_.pending(), 0u);
}

TEST_F(TableFillTest, LargerListsFillInSlicesOnTheEventLoop) {
  prepared_["full"] = rows(1000);
  int done = 0;
  fill_._apply_filters("full", [&] { ++done; }, true);
  EXPECT_TRUE(tables_.items["full"].empty());  // nothing during the call
  EXPECT_TRUE(fill_.in_progress());
  EXPECT_EQ(time_.pending_delays(), (std::vector<std::int64_t>{0}));
  time_.advance(0);
  EXPECT_EQ(tables_.items["full"].size(), 220u);
  EXPECT_EQ(time_.pending_delays(), (std::vector<std::int64_t>{1}));
  for (std::size_t expected : {440u, 660u, 880u}) {
    time_.advance(1);
    EXPECT_EQ(tables_.items["full"].size(), expected);
    EXPECT_EQ(done, 0);
  }
  time_.advance(1);
  EXPECT_EQ(tables_.items["full"].size(), 1000u);
  EXPECT_EQ(tables_.items["full"][999], "full:999=r999");
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(fill_.in_progress());
  EXPECT_EQ(tables_.completed, std::vector<std::string>{"full"});
  EXPECT_EQ(time_.pending(), 0u);
}

TEST_F(TableFillTest, EmptyListsAndMissingTablesCompleteAtOnce) {
  tables_.items["control"] = {"old"};
  int done = 0;
  fill_._apply_filters("control", [&] { ++done; });
  EXPECT_TRUE(tables_.items["control"].empty());
  EXPECT_EQ(done, 1);
  EXPECT_EQ(tables_.completed, std::vector<std::string>{"control"});
  tables_.alive.erase("full");
  fill_._apply_filters("full", [&] { ++done; });
  EXPECT_EQ(done, 2);
  EXPECT_FALSE(fill_.in_progress());
}

// A heading click during the first sliced fill after a comparison: the fill starts again in the new
// order, and the comparison's completion (which ends the busy state) runs once, after the new fill.
TEST_F(TableFillTest, AForcedRefillTakesOverTheCompletionOfTheOneItAbandons) {
  prepared_["control"] = rows(700, "a");
  std::vector<std::string> done;
  fill_._apply_filters("control", [&] { done.push_back("comparison"); }, true);
  time_.advance(0);
  EXPECT_EQ(tables_.items["control"].size(), 220u);
  prepared_["control"] = rows(700, "b");
  fill_._apply_filters("control", [&] { done.push_back("heading"); }, true);
  EXPECT_TRUE(tables_.items["control"].empty());
  time_.advance(50);
  ASSERT_EQ(tables_.items["control"].size(), 700u);
  EXPECT_EQ(tables_.items["control"][0], "control:0=b0");
  EXPECT_EQ(done, (std::vector<std::string>{"comparison", "heading"}));
  EXPECT_EQ(fill_.visible_rows("control").size(), 700u);
}

// A refill without force that arrives during a fill (the search field's delayed refill) waits, and the
// table ends showing it.
TEST_F(TableFillTest, ARefillDuringAFillRunsWhenItCompletes) {
  prepared_["control"] = rows(500, "a");
  fill_._apply_filters("control", nullptr, true);
  prepared_["control"] = rows(3, "b");
  fill_._apply_filters("control");
  fill_._apply_filters("control");
  time_.advance(10);
  EXPECT_EQ(tables_.items["control"], (std::vector<std::string>{"control:0=b0", "control:1=b1", "control:2=b2"}));
  EXPECT_EQ(tables_.completed.size(), 2u);  // the first fill and one waiting refill
  EXPECT_FALSE(fill_.in_progress());
}

TEST_F(TableFillTest, FailuresEndTheRefillWithItsCompletionExactlyOnce) {
  int done = 0;
  fail_prepare_ = true;
  fill_._apply_filters("control", [&] { ++done; }, true);
  EXPECT_EQ(done, 1);
  EXPECT_FALSE(fill_.in_progress());
  EXPECT_EQ(tables_.controls.back(), true);
  EXPECT_EQ(log_.find(spdlog::level::err, "Ошибка при подготовке строк монитора").size(), 1u);

  fail_prepare_ = false;
  prepared_["full"] = rows(600);
  tables_.fail_insert_at = 300;
  fill_._apply_filters("full", [&] { ++done; }, true);
  time_.advance(10);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(tables_.items["full"].size(), 300u);
  EXPECT_FALSE(fill_.in_progress());
  EXPECT_EQ(time_.pending(), 0u);

  // The cells of a later slice cannot be made: the rows made so far stay.
  tables_.fail_insert_at = -1;
  fail_cells_from_ = 500;
  fill_._apply_filters("full", [&] { ++done; }, true);
  time_.advance(10);
  EXPECT_EQ(done, 3);
  EXPECT_EQ(tables_.items["full"].size(), 440u);
  EXPECT_FALSE(fill_.in_progress());
  EXPECT_EQ(log_.find(spdlog::level::err, "Ошибка при заполнении таблицы монитора").size(), 2u);
  fail_cells_from_ = SIZE_MAX;

  // A table destroyed before its next slice: no more rows, the completion has run.
  tables_.fail_insert_at = -1;
  fill_._apply_filters("full", [&] { ++done; }, true);
  time_.advance(0);
  tables_.alive.erase("full");
  time_.advance(10);
  EXPECT_EQ(done, 4);
  EXPECT_EQ(tables_.items["full"].size(), 220u);
  EXPECT_FALSE(fill_.slice_pending("full"));
}

// A refill takes the old rows out of view at once and deletes them later: each slice of the new fill first
// deletes the old rows whose ids it reuses, and the rows left over go from the top in runs once no fill
// runs, so that no turn of the event loop deletes a whole large table.
TEST_F(TableFillTest, OldRowsAreDeletedInRunsAndTheirIdsReused) {
  prepared_["control"] = rows(7000, "a");
  fill_._apply_filters("control", nullptr, true);
  time_.advance(100);
  ASSERT_EQ(tables_.items["control"].size(), 7000u);
  EXPECT_TRUE(tables_.deletions.empty());

  // Narrowed to 10 rows: filled at once over the first ten old ids; 6,990 old rows left over.
  prepared_["control"] = rows(10, "b");
  fill_._apply_filters("control");
  EXPECT_EQ(tables_.items["control"].front(), "control:0=b0");
  EXPECT_EQ(tables_.items["control"].size(), 10u);
  EXPECT_EQ(fill_.old_rows("control"), 6990u);
  EXPECT_EQ(tables_.deletions, std::vector<std::size_t>{10});
  time_.advance(TableFill::kDeleteDelayMs);
  EXPECT_EQ(tables_.deletions.back(), TableFill::kDeleteRun);
  EXPECT_EQ(fill_.old_rows("control"), 6990u - TableFill::kDeleteRun);
  EXPECT_FALSE(tables_.ids_held["control"].count("control:6999"));
  EXPECT_TRUE(tables_.ids_held["control"].count("control:3999"));

  // A sliced fill meanwhile: the old rows wait while it runs, except those whose ids it reuses.
  prepared_["full"] = rows(700, "f");
  fill_._apply_filters("full", nullptr, true);
  const std::size_t runs_before = tables_.deletions.size();
  time_.advance(3);
  EXPECT_EQ(tables_.deletions.size(), runs_before);
  time_.advance(1000);
  EXPECT_EQ(fill_.old_rows("control"), 0u);
  EXPECT_EQ(tables_.ids_held["control"].size(), 10u);
  EXPECT_EQ(tables_.ids_held["full"].size(), 700u);
  for (std::size_t run : tables_.deletions) EXPECT_LE(run, TableFill::kDeleteRun);
  EXPECT_EQ(time_.pending(), 0u);

  // Back to the whole list: its slices reuse the ten ids left and then fresh ones.
  prepared_["control"] = rows(7000, "c");
  fill_._apply_filters("control");
  time_.advance(100);
  EXPECT_EQ(tables_.items["control"].size(), 7000u);
  EXPECT_EQ(tables_.items["control"][6999], "control:6999=c6999");
  EXPECT_EQ(time_.pending(), 0u);
}

// Emptying a table (the inactive mode after a comparison) takes its rows out of view and deletes them in
// runs; a table destroyed meanwhile is simply forgotten.
TEST_F(TableFillTest, ClearingATableDeletesItsRowsLater) {
  prepared_["full"] = rows(5000);
  fill_._apply_filters("full", nullptr, true);
  time_.advance(100);
  fill_.clear_table("full");
  EXPECT_TRUE(tables_.items["full"].empty());
  EXPECT_TRUE(fill_.visible_rows("full").empty());
  EXPECT_EQ(fill_.old_rows("full"), 5000u);
  time_.advance(TableFill::kDeleteDelayMs);
  EXPECT_EQ(fill_.old_rows("full"), 5000u - TableFill::kDeleteRun);
  tables_.alive.erase("full");
  time_.advance(100);
  EXPECT_EQ(fill_.old_rows("full"), 0u);
  EXPECT_EQ(time_.pending(), 0u);
}

TEST_F(TableFillTest, CancellingStopsTheSlicesOfOneOrEveryMode) {
  prepared_["control"] = rows(400);
  prepared_["full"] = rows(400);
  fill_._apply_filters("control", nullptr, true);
  fill_._apply_filters("full", nullptr, true);
  EXPECT_TRUE(fill_.slice_pending("control") && fill_.slice_pending("full"));
  fill_._cancel_tree_fill("full");
  EXPECT_TRUE(fill_.slice_pending("control"));
  EXPECT_FALSE(fill_.slice_pending("full"));
  fill_._cancel_tree_fill();
  EXPECT_FALSE(fill_.slice_pending("control"));
  EXPECT_EQ(time_.pending(), 0u);
}

}  // namespace
}  // namespace zelpan
