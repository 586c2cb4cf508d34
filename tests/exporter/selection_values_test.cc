// The cell values of the monitor-selection workbook: reading numbers, cleaning and guarding texts, the
// scalar of one side of a pair, the status words, and the values of a row in every kind of column.

#include "exporter/selection_values.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/field_change.h"
#include "support/field_semantics_dir.h"
#include "support/value_print.h"
#include "view/change_markers.h"
#include "view/monitor_cells.h"

namespace zelpan::excel_selection {
namespace {

using testing::fake_item;
using testing::RawCells;
using Mode = ExcelSelectionValue::Mode;

TEST(SelectionValuesTest, ParseNumber) {
  struct Case {
    const char* name;
    Value value;
    std::optional<double> number;
  };
  // Outer blanks and one leading apostrophe are dropped, blanks and no-break spaces between digits
  // are removed, and a comma is read as the decimal point. What remains must be digits with an
  // optional sign and with digits on both sides of the point. So "1 234,5" gives 1234.5, while
  // "1,234.5" ends up with two points and gives nothing. Values that are not finite, including a
  // text of 401 digits, give no number either.
  const std::vector<Case> cases = {
      {"an integer", Value(3), 3.0},
      {"a double", Value(-2.5), -2.5},
      {"grouped with a blank and a decimal comma", Value("1 234,5"), 1234.5},
      {"grouped with a no-break space", Value("1\u00A0234,5"), 1234.5},
      {"surrounding blanks", Value("  42  "), 42.0},
      {"a leading apostrophe keeps leading zeros out", Value("'0012"), 12.0},
      {"an apostrophe and blanks", Value(" ' 7 "), 7.0},
      {"a plus sign", Value("+5"), 5.0},
      {"a negative decimal comma", Value("-0,5"), -0.5},
      {"Arabic-Indic digits", Value("\u0661\u0662"), 12.0},
      {"a narrow no-break space is no separator", Value("1\u202F234"), std::nullopt},
      {"no digit before the point", Value(".5"), std::nullopt},
      {"no digit after the point", Value("5."), std::nullopt},
      {"an exponent", Value("1e3"), std::nullopt},
      {"a comma and a point", Value("1,234.5"), std::nullopt},
      {"a unit", Value("12 кг"), std::nullopt},
      {"a revision arrow", Value("8→9"), std::nullopt},
      {"the minus sign U+2212", Value("\u22125"), std::nullopt},
      {"an em dash", Value("—"), std::nullopt},
      {"a hyphen", Value("-"), std::nullopt},
      {"the empty text", Value(""), std::nullopt},
      {"none", Value(), std::nullopt},
      {"a boolean", Value(true), std::nullopt},
      {"nan as text", Value("nan"), std::nullopt},
      {"a nan double", Value(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
      {"an infinite double", Value(std::numeric_limits<double>::infinity()), std::nullopt},
      {"too large for a double", Value("1" + std::string(400, '0')), std::nullopt},
      {"a date", Value(DateTime{2025, 1, 2}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_number(c.value), c.number);
  }
}

TEST(SelectionValuesTest, CleanAndSafeText) {
  struct Case {
    Value value;
    std::string clean;
    std::string safe;
  };
  // Cleaning trims, drops one leading apostrophe and turns a lone dash into an empty text. The
  // safe text then puts an apostrophe before a leading "=", so that a spreadsheet shows it as text
  // and does not compute it. Since the old apostrophe is dropped first, "'=x" comes out with one
  // and not two.
  const std::vector<Case> cases = {
      {Value(), "", ""},
      {Value("  'abc  "), "abc", "abc"},
      {Value("'—"), "", ""},
      {Value("-"), "", ""},
      {Value("''x"), "'x", "'x"},
      {Value("=SUM(A1)"), "=SUM(A1)", "'=SUM(A1)"},
      {Value("'=x"), "=x", "'=x"},
      {Value(" =x"), "=x", "'=x"},
      {Value("+1"), "+1", "+1"},
      {Value(12.5), "12.5", "12.5"},
      {Value(false), "False", "False"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value));
    EXPECT_EQ(clean_text(c.value), c.clean);
    EXPECT_EQ(safe_text(c.value), c.safe);
  }
}

TEST(SelectionValuesTest, Scalar) {
  struct Case {
    Value value;
    // One flag sets both options of scalar together; the two checks after the loop set them apart.
    bool numeric;  // both options
    Value cell;
  };
  // An empty value or a dash becomes 0 in a numeric column and an empty text in a plain one. A
  // text that reads as a number becomes a number in both, so "12,5" gives 12.5 even without the
  // options. Other texts pass through the guard against formulas.
  const std::vector<Case> cases = {
      {Value(), true, Value(0)},
      {Value("—"), true, Value(0)},
      {Value("  "), true, Value(0)},
      {Value("12,5"), true, Value(12.5)},
      {Value(7), true, Value(7.0)},
      // A text in a column with a difference stays readable; only the difference counts it as 0.
      {Value("abc"), true, Value("abc")},
      {Value("=x"), true, Value("'=x")},
      {Value(), false, Value("")},
      {Value("abc"), false, Value("abc")},
      {Value("—"), false, Value("")},
      {Value("=x"), false, Value("'=x")},
      {Value("12,5"), false, Value(12.5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.value) + (c.numeric ? " numeric" : " plain"));
    EXPECT_EQ(scalar(c.value, c.numeric, c.numeric), c.cell);
  }
  // The hint alone changes nothing.
  EXPECT_EQ(scalar(Value(), true, false), Value(""));
  EXPECT_EQ(scalar(Value(), false, true), Value(""));
}

// The items may be null, which stands for a position missing from that revision. raw_status and
// the list of changes keep their defaults, so a test that needs them sets them afterwards.
MonitorRow row_of(std::string status, ItemPtr old, ItemPtr new_item, std::string status_text = {}) {
  MonitorRow row;
  row.status = std::move(status);
  row.status_text = std::move(status_text);
  row.mark = "Б-1";
  row.item_old = std::move(old);
  row.item_new = std::move(new_item);
  return row;
}

TEST(SelectionValuesTest, StatusWords) {
  // The sign and the blanks in front of the monitor's text are stripped. A row without that text
  // gets its word from the status, and an empty status without text stays empty.
  EXPECT_EQ(status_for_excel(row_of("added", nullptr, nullptr, "+  Добавлен")), "Добавлен");
  EXPECT_EQ(status_for_excel(row_of("removed", nullptr, nullptr)), "Удален");
  EXPECT_EQ(status_for_excel(row_of("changed", nullptr, nullptr)), "Изменен");
  EXPECT_EQ(status_for_excel(row_of("unchanged", nullptr, nullptr, "=  Без изменений")), "Без изменений");
  EXPECT_EQ(status_for_excel(row_of("", nullptr, nullptr)), "");
  // An unknown status still shows its text, cleaned of blanks and the apostrophe.
  EXPECT_EQ(status_for_excel(row_of("other", nullptr, nullptr, " 'Особый ")), "Особый");
}

class SelectionColumnValuesTest : public ::testing::Test {
 protected:
  // The constant members below are already built when this runs, since the fixture is constructed
  // first; the column values are worked out later, in the test bodies. Each test gets a fixture of
  // its own.
  void SetUp() override { testing::use_temp_field_semantics_dir(); }

  // "Примечание Rev01" is a header of the old revision alone and "Ревизия" of the new one alone,
  // and neither item holds "Ревизия". "Марка" is the key field.
  const SelectionSources sources_{{"Марка", "Кол-во", "Масса, кг", "Примечание Rev01"},
                                  {"Марка", "Кол-во", "Масса, кг", "Ревизия"},
                                  {"Марка"}};
  // The numbers agree with each other: 60 / 5 and 84 / 7 both give 12 per piece, the same as
  // "Масса, кг". The quantity is a text in this item's source cell and a number in its field, so a
  // test can tell which of the two was read.
  const ItemPtr old_ = fake_item({{"quantity", Value(5)}, {"total_weight_total", Value(60.0)}},
                                 RawCells{{"Марка", Value("Б-1")},
                                          {"Кол-во", Value("5")},
                                          {"Масса, кг", Value(12.0)},
                                          {"Примечание Rev01", Value("старое")}});
  // The mark is wrapped in blanks and an apostrophe here, so the key column has to clean it to
  // show "Б-1".
  const ItemPtr new_ = fake_item({{"quantity", Value(7)}, {"total_weight_total", Value(84.0)}},
                                 RawCells{{"Марка", Value(" 'Б-1 ")}, {"Кол-во", Value(7)}, {"Масса, кг", Value(12.0)}});
};

TEST_F(SelectionColumnValuesTest, ValuesOfEveryKindOfColumn) {
  MonitorRow changed = row_of("changed", old_, new_, "✎  Изменен");
  changed.raw_status = "changed";
  // Without a change in the list the marker text could be empty and the case for "changes" would
  // prove little.
  changed.changes.push_back(std::make_shared<FieldChange>(testing::field_change("Кол-во", Value(5), Value(7))));
  // This row has no old item and the next one has no new item, so the missing side of a pair must
  // come out as an empty value and not as 0.
  const MonitorRow added = row_of("added", nullptr, new_);
  const MonitorRow removed = row_of("removed", old_, nullptr);
  struct Case {
    const char* name;
    const char* col;
    const MonitorRow* row;
    // The fields are the mode, the heading, the old value, the new value and whether a difference
    // is wanted. A single column puts its value in the old place and leaves the new one empty.
    ExcelSelectionValue value;
  };
  // Every call passes the heading "Статус". Columns of the quantity and weight groups replace it
  // with their own label, all others hand it back, which shows where a heading comes from. Source
  // pairs carry the cell as it is: the old quantity stays the text "5" here and is not yet turned
  // into a number.
  const std::vector<Case> cases = {
      {"status word", "status", &changed, {Mode::kSingle, "Статус", Value("Изменен"), Value(), false}},
      {"change markers", "changes", &changed,
       {Mode::kSingle, "Статус", Value(_short_change_markers(changed)), Value(), false}},
      {"mark", "mark", &added, {Mode::kSingle, "Статус", Value("Б-1"), Value(), false}},
      {"quantity of an added row", "qty_old", &added, {Mode::kPair, "Количество", Value(), Value(7), true}},
      {"every member of a group gives the same pair", "qty_new", &changed,
       {Mode::kPair, "Количество", Value(5), Value(7), true}},
      {"total weight", "wt_tot_old", &removed, {Mode::kPair, "Вес всего", Value(60.0), Value(), true}},
      {"total weight, compared column", "wt_tot_cmp", &added, {Mode::kPair, "Вес всего", Value(), Value(84.0), true}},
      {"weight of one piece", "wt_each", &changed, {Mode::kPair, "Вес 1 шт.", Value(12.0), Value(12.0), true}},
      {"a key source column as the monitor shows it", "raw::Марка", &added,
       {Mode::kSingle, "Статус", Value("Б-1"), Value(), false}},
      {"a source pair with a difference", "raw::Масса, кг", &changed,
       {Mode::kPair, "Статус", Value(12.0), Value(12.0), true}},
      {"a source pair of a removed row", "raw::Кол-во", &removed, {Mode::kPair, "Статус", Value("5"), Value(), true}},
      {"a column only Rev01 has", "raw::Примечание Rev01", &changed,
       {Mode::kPair, "Статус", Value("старое"), Value(), false}},
      {"a source column the item lacks", "raw::Ревизия", &changed, {Mode::kPair, "Статус", Value(), Value(), false}},
      {"the monitor's own cell", "wt_full_old", &changed,
       {Mode::kSingle, "Статус", Value(monitor_cell("wt_full_old", changed)), Value(), false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pair_for_column(c.col, *c.row, "Статус", sources_), c.value);
  }
  // Two expectations above are computed with the same functions the code may call, so two empty
  // texts would compare equal. These checks make sure there was something to compare.
  EXPECT_NE(_short_change_markers(changed), "");
  EXPECT_NE(monitor_cell("wt_full_old", changed), "");
}

TEST_F(SelectionColumnValuesTest, KeyColumnsFollowTheirOrigin) {
  const MonitorRow changed = row_of("changed", old_, new_);
  // A key the base item does not hold shows the monitor's dash, which the safe text empties.
  const SelectionSources missing{{}, {"Позиция"}, {"Позиция"}};
  const ExcelSelectionValue v = pair_for_column("raw::Позиция", changed, "Позиция", missing);
  // The dash is kept in the value itself and disappears just when the text is made safe for the
  // cell, so the two steps must both run.
  EXPECT_EQ(v, (ExcelSelectionValue{Mode::kSingle, "Позиция", Value("—"), Value(), false}));
  EXPECT_EQ(safe_text(v.old_value), "");
  // A key field that only Rev01 has is a pair; the key comparison is exact.
  const SelectionSources rev01_only{{"Марка"}, {}, {"Марка"}};
  // Rev02's header list is empty here, so "Марка" counts as a Rev01 column although the new item
  // holds it.
  EXPECT_EQ(pair_for_column("raw::Марка", changed, "Марка", rev01_only).mode, Mode::kPair);
  const SelectionSources lower{{}, {"Марка"}, {"марка"}};
  EXPECT_EQ(pair_for_column("raw::Марка", changed, "Марка", lower).mode, Mode::kPair);
}

// The writer's form, from a planned column, answers as the look-up by id does.
TEST_F(SelectionColumnValuesTest, PlannedColumnsAnswerAsTheirIds) {
  const MonitorRow changed = row_of("changed", old_, new_);
  OrderedMap<std::string, std::string> headings;
  headings.set("status", "Статус");
  // The ids cover a status word, a key column, source pairs from both revisions and from Rev01
  // alone, two group members and a plain monitor cell.
  const std::vector<std::string> ids = {"status", "raw::Марка", "raw::Кол-во", "raw::Примечание Rev01",
                                        "qty_new", "wt_each", "dp"};
  // Planning renames group members: "qty_new" arrives as "qty_old" and "wt_each" as "wt_pi_cmp".
  // Both forms are therefore asked with the planned id and label, not with those from the list.
  for (const ExcelSelectionColumn& column : build_columns(ids, headings, sources_)) {
    SCOPED_TRACE(column.id);
    EXPECT_EQ(pair_for_column(column, changed), pair_for_column(column.id, changed, column.label, sources_));
  }
}

}  // namespace
}  // namespace zelpan::excel_selection
