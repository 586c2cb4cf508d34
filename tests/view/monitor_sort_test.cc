/*
 * Checks how monitor rows are ordered, from the key of one cell up to whole rows. A key compares
 * by group first (0 numbers, 1 text, 2 empty), then by number, then by text. The sort state holds
 * a column and a direction, heading clicks change it, and the row sort and the cell marker follow
 * it. Row tests compare the marks of the rows, which stand for the rows' identity.
 */
#include "view/monitor_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"
#include "support/value_print.h"

namespace zelpan {
namespace {

using testing::fake_item;
using testing::fake_row;
using testing::FakeBomItem;
using testing::RawCells;

std::vector<std::string> marks_of(const MonitorRowList& rows) {
  std::vector<std::string> out;
  for (const MonitorRowPtr& r : rows) out.push_back(r->mark);
  return out;
}

// Tests that build rows from items use this fixture, which sets up a temporary field semantics
// directory before each of them. Tests of keys and states work on bare values and do without it.
class MonitorSortTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

// An arrow cell sorts by its right part, and by its left part when the right one is only a dash:
// "5→7" gives 7, "5→—" gives 5. A number followed by a unit that is not accepted, as in "12,5
// кг/м", is text as a whole. A small ё folds to е while a capital Ё only becomes ё, so "ёлка" and
// "Ёлка" get different keys.
TEST(MonitorSortKeysTest, CellTextsSortInThisOrder) {
  struct Case {
    const char* text;
    MonitorSortKey key;
  };
  // Listed in ascending order.
  const std::vector<Case> cases = {
      {"-5", {0, -5.0, ""}},
      {"2,5 т", {0, 2.5, ""}},
      {"3 шт.", {0, 3.0, ""}},
      {"5→—", {0, 5.0, ""}},
      {"5→7", {0, 7.0, ""}},
      {"12 кг", {0, 12.0, ""}},
      {"12 м²", {0, 12.0, ""}},
      {"100%", {0, 100.0, ""}},
      {"1 234,5", {0, 1234.5, ""}},
      {"079322C", {1, 0.0, "079322c"}},
      {"1.234.567", {1, 0.0, "1.234.567"}},
      {"12 34", {1, 0.0, "12 34"}},
      {"12,5 кг/м", {1, 0.0, "12,5 кг/м"}},
      {"1e-05", {1, 0.0, "1e-05"}},
      {"Balka", {1, 0.0, "balka"}},
      {"ёлка", {1, 0.0, "елка"}},
      {"Ёлка", {1, 0.0, "ёлка"}},
      {"—", {2, 0.0, ""}},
      {"", {2, 0.0, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(_sort_key_from_value(Value(c.text)), c.key) << c.text;
  // Neighbours are tested as "the later one is not less" because some share a key: "12 кг" and "12
  // м²" are both {0, 12.0, ""}, and a strict comparison would fail on them.
  for (std::size_t i = 1; i < cases.size(); ++i) {
    EXPECT_FALSE(_sort_key_from_value(Value(cases[i].text)) < _sort_key_from_value(Value(cases[i - 1].text)))
        << cases[i - 1].text << " before " << cases[i].text;
  }
}

TEST(MonitorSortKeysTest, NumbersOfCellTexts) {
  // The type of a zero matters: the number 0 gives no sort number, the text "0" gives 0.0. With
  // nothing after the arrow the left part counts, so "5 →" is 5, while "abc→-" falls back to
  // "abc", which is no number.
  const std::vector<std::pair<Value, std::optional<double>>> cases = {
      {Value(" 7 тонны "), 7.0},  {Value("7 тонн"), 7.0},        {Value("8 KG."), 8.0},
      {Value("4 pcs"), 4.0},      {Value("+3"), 3.0},            {Value("1 234 567,25"), 1234567.25},
      {Value("1\u00a0234"), std::nullopt},  // a group led by a no-break space matches but does not convert
      {Value("1\t234"), std::nullopt},
      {Value("шт"), std::nullopt},          {Value("кг 5"), std::nullopt}, {Value("5 →"), 5.0},
      {Value("abc→-"), std::nullopt},       {Value("-"), std::nullopt},    {Value(0), std::nullopt},
      {Value("0"), 0.0},                    {Value(12.0), 12.0},           {Value("1_000"), std::nullopt},
      {Value("١٢"), std::nullopt},  // digits other than 0-9 are no number
      {Value("99999999999999999999999999999999"), 1e32},
  };
  for (const auto& [value, number] : cases) EXPECT_EQ(_sort_number_from_text(value), number) << to_text(value);
}

TEST(MonitorSortKeysTest, ZeroValuesSortWithTheEmptyCells) {
  EXPECT_EQ(_sort_key_from_value(Value(0)).group, 2);
  EXPECT_EQ(_sort_key_from_value(Value(0.0)).group, 2);
  EXPECT_EQ(_sort_key_from_value(Value(false)).group, 2);
  // Only zero as a value counts as empty. The text "0" is a number and sorts in group 0, ahead of
  // text and empty cells.
  EXPECT_EQ(_sort_key_from_value(Value("0")), (MonitorSortKey{0, 0.0, ""}));
  EXPECT_EQ(_sort_key_from_value(Value("a → b ")).text, "b");
  EXPECT_EQ(_sort_key_from_value(Value("a→ - ")).text, "a");
  EXPECT_EQ(_sort_text_token(Value("  Ёж\u00a0 И  ЁЛКА ")), "ёж и ёлка");
}

// Clicks on one heading go from ascending to descending to unsorted, and the third click restores
// the default state. The return value tells whether the state changed.
TEST(MonitorSortStateTest, ClickCycleAndHeadings) {
  MonitorSortState state;
  EXPECT_FALSE(_on_monitor_heading_click(state, "mark", false));  // no rows: nothing changes
  EXPECT_EQ(state, MonitorSortState{});

  EXPECT_TRUE(_on_monitor_heading_click(state, "mark", true));
  EXPECT_EQ(state, (MonitorSortState{"mark", false}));
  EXPECT_EQ(_sort_heading_text(state, "mark", "Марка"), "Марка ▲");
  EXPECT_EQ(_sort_heading_text(state, "dp", "DP"), "DP ↕");
  EXPECT_TRUE(_on_monitor_heading_click(state, "mark", true));
  EXPECT_EQ(state, (MonitorSortState{"mark", true}));
  EXPECT_EQ(_sort_heading_text(state, "mark", "Марка"), "Марка ▼");
  EXPECT_TRUE(_on_monitor_heading_click(state, "mark", true));
  EXPECT_EQ(state, MonitorSortState{});
  EXPECT_EQ(_sort_heading_text(state, "mark", "Марка"), "Марка ↕");

  // From descending, another column starts ascending.
  state = MonitorSortState{"mark", true};
  _on_monitor_heading_click(state, "dp", true);
  EXPECT_EQ(state, (MonitorSortState{"dp", false}));

  DisplayView view;
  // "odd" gets no entry in the headings, so its column name is shown in place of a title.
  view.columns = {"status", "dp", "odd"};
  view.headings.set("status", "Статус");
  view.headings.set("dp", "DP");
  EXPECT_EQ(monitor_heading_texts(view, state), (std::vector<std::string>{"Статус ↕", "DP ▲", "odd ↕"}));
}

TEST(MonitorSortStateTest, SortedColumnMustBeShown) {
  MonitorSortState state{"raw::Масса", true};
  const std::vector<std::string> columns = {"status", "mark"};
  // Without a column list the check for visibility is skipped and the sorted column is returned as
  // it is.
  EXPECT_EQ(_active_sort_column(state, nullptr), "raw::Масса");
  EXPECT_EQ(_active_sort_column(state, &columns), std::nullopt);
  // Dropping resets the direction along with the column and returns true only when something was
  // dropped, so a second call returns false.
  EXPECT_TRUE(_drop_sort_column_not_shown(state, columns));
  EXPECT_EQ(state, MonitorSortState{});
  EXPECT_FALSE(_drop_sort_column_not_shown(state, columns));
  state = MonitorSortState{"mark", false};
  EXPECT_FALSE(_drop_sort_column_not_shown(state, columns));
  EXPECT_EQ(_active_sort_column(state, &columns), "mark");
}

// A blank cell shows a dash after the marker, a cell that already holds "-" keeps its own, and
// blanks around the text are trimmed.
TEST(MonitorSortStateTest, CellMarker) {
  EXPECT_EQ(_decorate_active_sort_cell("12"), "┃ 12");
  EXPECT_EQ(_decorate_active_sort_cell(""), "┃ —");
  EXPECT_EQ(_decorate_active_sort_cell("-"), "┃ -");
  EXPECT_EQ(_decorate_active_sort_cell("  x  "), "┃ x");
}

// Statuses rank added, removed, changed, unchanged, not alphabetically. Descending must not be a
// plain reversal of the ascending result, which would put a2 before a1 and c2 before c1. An empty
// sort state returns the rows in the order they came.
TEST_F(MonitorSortTest, StatusOrderAndStableDescending) {
  const ItemPtr item = fake_item({});
  const MonitorRowList rows = {fake_row("changed", item, item, "c1"),   fake_row("added", nullptr, item, "a1"),
                               fake_row("unchanged", item, item, "u1"), fake_row("removed", item, nullptr, "r1"),
                               fake_row("added", nullptr, item, "a2"),  fake_row("changed", item, item, "c2")};
  EXPECT_EQ(marks_of(sort_monitor_rows(rows, {"status", false})),
            (std::vector<std::string>{"a1", "a2", "r1", "c1", "c2", "u1"}));
  // Rows with equal keys keep their order when descending too.
  EXPECT_EQ(marks_of(sort_monitor_rows(rows, {"status", true})),
            (std::vector<std::string>{"u1", "c1", "c2", "r1", "a1", "a2"}));
  EXPECT_EQ(marks_of(sort_monitor_rows(rows, {})), marks_of(rows));
}

// The comparison weight of a removed row comes from its old item, so "gone" sorts as 2.0, ahead of
// "five" with 10.0. In the new weight column the same row has no value. Descending puts the empty
// group first, so "gone" and "three" lead there, in their input order.
TEST_F(MonitorSortTest, ValuesSortEvenWhereTheCellIsEmpty) {
  const ItemPtr q5 = fake_item({{"quantity", Value(5)}, {"total_weight_total", Value(10.0)}});
  const ItemPtr q3 = fake_item({{"quantity", Value(3)}, {"total_weight_total", Value(0.0)}});
  const ItemPtr q9 = fake_item({{"quantity", Value(9)}, {"total_weight_total", Value(2.0)}});
  const MonitorRowList rows = {fake_row("unchanged", q5, q5, "five"),   // empty qty_new cell, sorts as 5
                               fake_row("removed", q9, nullptr, "gone"),  // no new item: empty
                               fake_row("added", nullptr, q3, "three")};
  EXPECT_EQ(marks_of(sort_monitor_rows(rows, {"qty_new", false})), (std::vector<std::string>{"three", "five", "gone"}));
  // A zero weight sorts with the empty cells.
  EXPECT_EQ(marks_of(sort_monitor_rows(rows, {"wt_tot_cmp", false})),
            (std::vector<std::string>{"gone", "five", "three"}));
  EXPECT_EQ(marks_of(sort_monitor_rows(rows, {"wt_tot_new", true})),
            (std::vector<std::string>{"gone", "three", "five"}));
}

// The base item is the new one, or the old one for a removed row: the changed row sorts as 30, not
// as 1. A leading apostrophe does not make a number text, so "'20" sorts as 20, before 30, and
// "abc" follows the numbers.
TEST_F(MonitorSortTest, RawColumnsSortByTheBaseItemsValue) {
  const MonitorRowList rows = {
      fake_row("changed", fake_item({}, RawCells{{"Масса", Value(1)}}), fake_item({}, RawCells{{"Масса", Value(30)}}),
               "new 30"),
      fake_row("removed", fake_item({}, RawCells{{"Масса", Value("'20")}}), nullptr, "old 20"),
      fake_row("added", nullptr, fake_item({}, RawCells{{"Масса", Value("abc")}}), "text")};
  EXPECT_EQ(marks_of(sort_monitor_rows(rows, {"raw::Масса", false})),
            (std::vector<std::string>{"old 20", "new 30", "text"}));
  EXPECT_EQ(marks_of(sort_monitor_rows(rows, {"mark", true})), (std::vector<std::string>{"text", "old 20", "new 30"}));
}

TEST_F(MonitorSortTest, FailingReadsFallBackToTheCellTextThenTheEmptyKey) {
  // Reading "quantity" from this item fails while "dp" can be read. The failure must stay within
  // the key of its own column and not stop the whole sort.
  const auto failing = std::make_shared<const FakeBomItem>(FieldMap{{"dp", Value("7")}}, RawCells{},
                                                           std::set<std::string>{"quantity"});
  const MonitorRowPtr row = fake_row("removed", failing, nullptr);
  EXPECT_EQ(_sort_key_for_column(*row, "qty_old"), MonitorSortKey{});
  EXPECT_EQ(_sort_key_for_column(*row, "dp"), (MonitorSortKey{0, 7.0, ""}));
}

// Only the cell of the sorted column gets the marker, and an empty one shows a dash behind it.
// With no sorted column the cells come back plain.
TEST_F(MonitorSortTest, RowCellsDecorateTheSortedColumn) {
  const MonitorRowPtr row = fake_row("added", nullptr, fake_item({{"quantity", Value(4)}, {"dp", Value("")}}), "A");
  EXPECT_EQ(monitor_row_cells(*row, {"mark", "qty_new", "dp"}, std::string("dp")),
            (std::vector<std::string>{"A", "4", "┃ —"}));
  EXPECT_EQ(monitor_row_cells(*row, {"mark", "qty_new"}, std::nullopt), (std::vector<std::string>{"A", "4"}));
}

}  // namespace
}  // namespace zelpan
