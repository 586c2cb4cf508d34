/*
 * Checks which rows the monitor shows and what each shown row carries. A row must pass the status,
 * search and weight filters together; the kept rows are then sorted if a sort column is set, and
 * get their cells, status tag and stripe. Most tests go through the fixture's prepare, which
 * leaves the order alone, while the sort tests call _prepare_filtered_rows themselves because it
 * can change the sort state they pass. filter_monitor_rows makes the same selection but builds
 * rows by slice on request, and both ways must agree.
 */
#include "view/monitor_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"

namespace zelpan {
namespace {

using testing::fake_item;
using testing::fake_row;
using testing::FakeBomItem;

// The total comes first and the weight of one piece second; both are plain doubles, so swapped
// arguments would still compile.
ItemPtr weights(double total, double per_item) {
  return fake_item({{"total_weight_total", Value(total)}, {"total_weight_per_item", Value(per_item)}});
}

DisplayView view_of(std::vector<std::string> columns) {
  DisplayView view;
  view.columns = std::move(columns);
  return view;
}

// Marks serve as row names in the expectations, so rows within a test need distinct marks.
std::vector<std::string> marks_of(const PreparedRows& rows) {
  std::vector<std::string> out;
  for (const PreparedMonitorRow& r : rows) out.push_back(r.row->mark);
  return out;
}

class MonitorFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }

  // The sort state is a local variable because _prepare_filtered_rows takes it by reference and
  // may reset it. The sort_reset flag is dropped here, so tests that need it must call the
  // function directly.
  PreparedRows prepare(const MonitorRowList& rows, const MonitorFilterValues& filters,
                       const std::vector<std::string>& columns = {"status", "mark"}) {
    MonitorSortState unsorted;
    return _prepare_filtered_rows(rows, filters, unsorted, view_of(columns)).rows;
  }
};

TEST_F(MonitorFilterTest, StatusBoxesNarrowTheRowsOnlyWhileAnyIsOn) {
  const MonitorRowList rows = {
      fake_row("changed", fake_item(), fake_item(), "c1"),  fake_row("added", nullptr, fake_item(), "a1"),
      fake_row("removed", fake_item(), nullptr, "r1"),      fake_row("unchanged", fake_item(), fake_item(), "u1"),
      fake_row("added", nullptr, fake_item(), "a2"),
  };
  struct Case {
    std::set<std::string> statuses;
    std::vector<std::string> marks;
  };
  // An empty set means no status filter, but a set with a status that no row has gives an empty
  // table.
  const std::vector<Case> cases = {
      {{}, {"c1", "a1", "r1", "u1", "a2"}},
      {{"added"}, {"a1", "a2"}},
      {{"removed", "changed"}, {"c1", "r1"}},
      {{"unknown"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(marks_of(prepare(rows, {c.statuses, "", false})), c.marks) << c.statuses.size();
  }
  // The radio value is all just while no status is ticked; a single ticked status already makes it
  // custom.
  EXPECT_EQ(status_radio_value({}), "all");
  EXPECT_EQ(status_radio_value({"added"}), "custom");
}

TEST_F(MonitorFilterTest, SearchLooksAtDpMarkAndDrawingOfTheNewItemElseTheOldOne) {
  const MonitorRowList rows = {
      fake_row("changed", fake_item({{"dp", Value("DP-OLD")}, {"drawing_number", Value("KM-1")}}),
               fake_item({{"dp", Value("DP-NEW")}, {"drawing_number", Value("KM-2")}}), "Б-101"),
      fake_row("removed", fake_item({{"dp", Value("DP-GONE")}, {"drawing_number", Value("KM-9")}}), nullptr,
               "Б-202"),
  };
  // The parts are joined by single blanks in the order dp, mark, drawing, with dp and drawing both
  // taken from the same item.
  EXPECT_EQ(monitor_search_haystack(*rows[0]), "DP-NEW Б-101 KM-2");
  EXPECT_EQ(monitor_search_haystack(*rows[1]), "DP-GONE Б-202 KM-9");

  struct Case {
    const char* search;
    std::vector<std::string> marks;
  };
  // Semicolons and bars split the search into terms, and one matching term is enough: KM-2 finds
  // the first row although nothing and zz match no row. Case is ignored in Latin and Cyrillic, and
  // a search of blanks filters nothing.
  const std::vector<Case> cases = {
      {"", {"Б-101", "Б-202"}},
      {"   ", {"Б-101", "Б-202"}},
      {"dp-old", {}},  // the old item of a changed row is not searched
      {"dp-new", {"Б-101"}},
      {"km-9", {"Б-202"}},
      {"б-101", {"Б-101"}},
      {"б–202", {"Б-202"}},  // an en dash reads as a hyphen
      {"nothing; KM-2 | zz", {"Б-101"}},
      {"km", {"Б-101", "Б-202"}},
  };
  for (const Case& c : cases) EXPECT_EQ(marks_of(prepare(rows, {{}, c.search, false})), c.marks) << c.search;
}

TEST_F(MonitorFilterTest, WeightOnlyKeepsChangedRowsWhoseWeightMovedByMoreThanAGram) {
  // The limit is 0.001 on either weight: 120.0005 moves the total by 0.0005 and is dropped, while
  // 10.002 moves the piece by 0.002 and is kept. A missing old item counts as zero weight, so 5.0
  // passes and 0.0005 does not. The row whose total throws when read is dropped without failing
  // the filter.
  const MonitorRowList rows = {
      fake_row("changed", weights(120.0, 10.0), weights(120.0005, 10.0), "total within tolerance"),
      fake_row("changed", weights(120.0, 10.0), weights(120.0, 10.002), "piece moved"),
      fake_row("changed", weights(120.0, 10.0), weights(121.0, 10.0), "total moved"),
      fake_row("changed", nullptr, weights(5.0, 5.0), "no old item"),
      fake_row("changed", nullptr, weights(0.0005, 0.0), "no old item, light"),
      fake_row("added", nullptr, weights(50.0, 50.0), "added"),
      fake_row("removed", weights(50.0, 50.0), nullptr, "removed"),
      fake_row("unchanged", weights(1.0, 1.0), weights(2.0, 2.0), "unchanged"),
      fake_row("changed",
               std::make_shared<const FakeBomItem>(FieldMap{}, testing::RawCells{},
                                                   std::set<std::string>{"total_weight_total"}),
               weights(9.0, 9.0), "unreadable"),
  };
  EXPECT_EQ(marks_of(prepare(rows, {{}, "", true})),
            (std::vector<std::string>{"piece moved", "total moved", "no old item"}));
  // With the weight filter off, the row that cannot be read stays in the table.
  EXPECT_EQ(prepare(rows, {{}, "", false}).size(), rows.size());
}

TEST_F(MonitorFilterTest, TheFiltersCombine) {
  const MonitorRowList rows = {
      fake_row("changed", weights(1.0, 1.0), weights(2.0, 2.0), "A-1"),
      fake_row("changed", weights(1.0, 1.0), weights(2.0, 2.0), "B-1"),
      fake_row("changed", weights(1.0, 1.0), weights(1.0, 1.0), "A-2"),
      fake_row("added", nullptr, weights(2.0, 2.0), "A-3"),
  };
  // Each of the other rows fails one test: B-1 the search, A-2 the weight change, and A-3 the
  // weight filter, which refuses added rows although their status is ticked.
  EXPECT_EQ(marks_of(prepare(rows, {{"changed", "added"}, "a-", true})), (std::vector<std::string>{"A-1"}));
}

TEST_F(MonitorFilterTest, RowsCarryTheirCellsStatusAndStripesByShownPosition) {
  const MonitorRowList rows = {
      fake_row("changed", fake_item(), fake_item(), "m1"), fake_row("removed", fake_item(), nullptr, "m2"),
      fake_row("changed", fake_item(), fake_item(), "m3"), fake_row("added", nullptr, fake_item(), "m4"),
      fake_row("removed", fake_item(), nullptr, "m5"),
  };
  // Cells follow the column order of the view, and a column id nobody knows gives an empty cell,
  // so the cells still line up with the columns.
  const PreparedRows shown = prepare(rows, {{"removed"}, "", false}, {"mark", "status", "no_such_column"});
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].row, rows[1]);  // the same row, not a copy
  EXPECT_EQ(shown[1].row, rows[4]);
  EXPECT_EQ(shown[0].cells, (std::vector<std::string>{"m2", "removed", ""}));
  EXPECT_EQ(shown[0].status_tag, "removed");
  // Stripes go by the position among shown rows: these two stand at 1 and 4 in the list but at 0
  // and 1 on screen, hence even and then odd.
  EXPECT_EQ(shown[0].stripe_tag, "evenrow");
  EXPECT_EQ(shown[1].stripe_tag, "oddrow");

  const PreparedRows all = prepare(rows, {});
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].stripe_tag, i % 2 == 0 ? "evenrow" : "oddrow");
    EXPECT_EQ(all[i].status_tag, all[i].row->status);
  }
  EXPECT_TRUE(prepare({}, {}).empty());
  // A null row is skipped before its fields are read.
  EXPECT_EQ(prepare({nullptr, rows[0]}, {}).size(), 1u);
}

// A large table is filtered and prepared on several threads: the rows kept, their order, cells and stripes
// are those of the row-by-row reading.
TEST_F(MonitorFilterTest, ALargeTableKeepsTheOrderCellsAndStripesOfTheRows) {
  const std::vector<std::string> statuses = {"changed", "added", "removed", "unchanged"};
  MonitorRowList rows;
  for (int i = 0; i < 9000; ++i) {
    // The product i * 7 % 4 runs through 0, 3, 2, 1, so neighbouring rows differ in status.
    // Changed and removed fall on even i and the A- marks on multiples of 3, so 9000 / 6 = 1500
    // rows pass both filters.
    const std::string& status = statuses[static_cast<std::size_t>(i * 7 % 4)];
    rows.push_back(fake_row(status, status == "added" ? nullptr : fake_item(),
                            status == "removed" ? nullptr : fake_item(), (i % 3 == 0 ? "A-" : "B-") + std::to_string(i)));
  }
  const PreparedRows shown = prepare(rows, {{"changed", "removed"}, "a-", false});
  std::vector<std::string> expected;
  for (const MonitorRowPtr& row : rows) {
    // The expected list repeats the filter by hand in one plain loop. rfind with position 0 tests
    // for a prefix, which suffices because the empty items leave the mark as the one text to
    // search.
    if ((row->status == "changed" || row->status == "removed") && row->mark.rfind("A-", 0) == 0) {
      expected.push_back(row->mark);
    }
  }
  ASSERT_GT(expected.size(), 1000u);
  EXPECT_EQ(marks_of(shown), expected);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // ASSERT ends the test at the first wrong row instead of reporting hundreds of them.
    ASSERT_EQ(shown[i].cells, (std::vector<std::string>{shown[i].row->status, shown[i].row->mark})) << i;
    ASSERT_EQ(shown[i].stripe_tag, i % 2 == 0 ? "evenrow" : "oddrow") << i;
  }

  // The table fill makes the rows a slice at a time: any run of slices gives the same rows, cells and
  // stripes as preparing them all at once.
  MonitorSortState unsorted;
  const FilteredRowOrder order =
      filter_monitor_rows(rows, {{"changed", "removed"}, "a-", false}, unsorted, view_of({"status", "mark"}));
  ASSERT_EQ(order.size(), shown.size());
  PreparedRows sliced;
  // 1500 rows in steps of 221 take seven slices. The odd step makes the second slice start on an
  // odd position, which would expose stripes counted from the start of a slice. The last one asks
  // for 1326 to 1547, so prepare has to cut the range at the end.
  for (std::size_t begin = 0; begin < order.size(); begin += 221) {
    for (PreparedMonitorRow& row : order.prepare(begin, begin + 221)) sliced.push_back(std::move(row));
  }
  ASSERT_EQ(sliced.size(), shown.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    ASSERT_EQ(sliced[i].row, shown[i].row) << i;
    ASSERT_EQ(sliced[i].cells, shown[i].cells) << i;
    ASSERT_EQ(sliced[i].stripe_tag, shown[i].stripe_tag) << i;
  }
  // A slice that starts at the end is empty, not an error.
  EXPECT_TRUE(order.prepare(order.size(), order.size() + 5).empty());
}

TEST_F(MonitorFilterTest, TheSortColumnOrdersStablyAndMarksItsCells) {
  const MonitorRowList rows = {
      fake_row("added", nullptr, fake_item(), "b"),
      fake_row("changed", fake_item(), fake_item(), "c"),
      fake_row("added", nullptr, fake_item(), "a"),
  };
  // The second field means descending. By status, changed comes before added, while b and a share
  // a key and keep their list order.
  MonitorSortState sort{"status", true};
  const FilteredMonitorRows desc = _prepare_filtered_rows(rows, {}, sort, view_of({"mark", "status"}));
  EXPECT_FALSE(desc.sort_reset);
  // Equal keys keep the list's order in a descending sort too.
  EXPECT_EQ(marks_of(desc.rows), (std::vector<std::string>{"c", "b", "a"}));
  // Only the cell of the sort column gets the bar in front; the stripe is given after sorting, so
  // the new first row is even.
  EXPECT_EQ(desc.rows[0].cells, (std::vector<std::string>{"c", "┃ changed"}));
  EXPECT_EQ(desc.rows[0].stripe_tag, "evenrow");

  sort = MonitorSortState{"mark", false};
  EXPECT_EQ(marks_of(_prepare_filtered_rows(rows, {}, sort, view_of({"mark"})).rows),
            (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(MonitorFilterTest, ASortColumnTheViewLacksIsDropped) {
  const MonitorRowList rows = {
      fake_row("changed", fake_item(), fake_item(), "b"),
      fake_row("added", nullptr, fake_item(), "a"),
  };
  // The view has no lkp column, so the sort is cancelled: the rows keep their list order, no cell
  // is marked, and the caller's state is cleared as well as the flag set.
  MonitorSortState sort{"lkp", true};
  const FilteredMonitorRows out = _prepare_filtered_rows(rows, {}, sort, view_of({"mark", "status"}));
  EXPECT_TRUE(out.sort_reset);
  EXPECT_EQ(sort, MonitorSortState{});
  EXPECT_EQ(marks_of(out.rows), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(out.rows[0].cells, (std::vector<std::string>{"b", "changed"}));

  // The next fill finds nothing to drop.
  EXPECT_FALSE(_prepare_filtered_rows(rows, {}, sort, view_of({"mark"})).sort_reset);
}

TEST_F(MonitorFilterTest, FiltersAreActiveWhenTheyNarrowTheMonitor) {
  struct Case {
    MonitorFilterValues filters;
    bool active;
  };
  // A search made of separators and blanks holds no term, so it does not count as active.
  const std::vector<Case> cases = {
      {{}, false},
      {{{}, " ;, | ", false}, false},
      {{{}, "км", false}, true},
      {{{"added"}, "", false}, true},
      {{{}, "", true}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(monitor_filters_active(c.filters), c.active) << c.filters.search;
}

}  // namespace
}  // namespace zelpan
