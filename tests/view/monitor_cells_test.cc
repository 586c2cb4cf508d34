/*
 * Checks the text that monitor_cell returns for a column id and a row that holds an old item, a
 * new item or both. Rows come from make_row, and the shared items kOld and kNew carry weights
 * whose differences one decimal either shows or hides. Fixed columns, raw columns with the prefix
 * raw:: and the kit columns are read through monitor_cell, while the raw value tests call the
 * formatting, comparison and header look-up functions directly with plain values.
 */
#include "view/monitor_cells.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"
#include "support/value_print.h"

namespace zelpan {
namespace {

using testing::fake_item;
using testing::FakeBomItem;
using testing::RawCells;

// Stores the items as given, null included, and does not check them against the status, so the
// caller pairs them: added goes with a null old item, removed with a null new one. A status other
// than added, removed or changed gets the text of an unchanged row.
MonitorRow make_row(std::string status, ItemPtr old, ItemPtr new_item, std::string mark = "M-1") {
  MonitorRow row;
  row.status = std::move(status);
  // The comparison reads row.status because the parameter has already been moved from.
  row.status_text = row.status == "added"     ? std::string(kStatusTextAdded)
                    : row.status == "removed" ? std::string(kStatusTextRemoved)
                    : row.status == "changed" ? std::string(kStatusTextChanged)
                                              : std::string(kStatusTextUnchanged);
  row.mark = std::move(mark);
  row.item_old = std::move(old);
  row.item_new = std::move(new_item);
  // Rows of other statuses keep the raw_status that MonitorRow starts with.
  if (row.status == "changed") row.raw_status = "changed";
  return row;
}

class MonitorCellsTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

// Rev01 and Rev02 of one steel item: 5 pieces of 12.34 kg (49.36 kg in all), then 7 pieces.
const ItemPtr kOld = fake_item({{"quantity", Value(5)},
                                {"total_weight_per_item", Value(12.34)},
                                {"total_weight_total", Value(49.36)},
                                {"dp", Value("3")},
                                {"drawing_number", Value("КМД-1")},
                                {"element_name", Value("Балка")},
                                {"fire_resistance", Value("R15")}},
                               RawCells{{"Комплект", Value("K1")},
                                        {"Стандарт", Value("ГОСТ 7798")},
                                        {"Класс прочности", Value("8.8")},
                                        {"Покрытие", Value(" Цинк\n горячий ")},
                                        {"Масса", Value("12,5")},
                                        {"Код", Value("'007")}});
// 7 pieces of 12.31 make 86.17. The piece weight rounds to 12.3 just as the old 12.34 does, so a
// comparison at one decimal shows one number for the piece and an arrow for the total. The empty
// element_name and the absent drawing_number and fire_resistance prove that a changed row does not
// fall back to the old item for them.
const ItemPtr kNew = fake_item({{"quantity", Value(7)},
                                {"total_weight_per_item", Value(12.31)},
                                {"total_weight_total", Value(86.17)},
                                {"dp", Value("4")},
                                {"element_name", Value("")}},
                               RawCells{{"Масса", Value(12.5)}, {"Код", Value("079322C")}});

TEST_F(MonitorCellsTest, FixedColumnsByStatus) {
  const MonitorRow added = make_row("added", nullptr, kNew);
  const MonitorRow removed = make_row("removed", kOld, nullptr);
  const MonitorRow changed = make_row("changed", kOld, kNew);
  const MonitorRow unchanged = make_row("unchanged", kOld, kOld);
  struct Case {
    const char* col;
    const MonitorRow* row;
    std::string cell;
  };
  // A hyphen stands for the side an added or removed row lacks, whereas an unchanged row leaves
  // its new cells empty. Totals round to one decimal, 49.36 to 49.4 and 86.17 to 86.2, but wt_each
  // keeps 12.34 and takes the new item's 12.31 once there is one. The lkp cell of kOld is empty
  // although its coating column fills hw_coating. An unknown id gives an empty cell, and so does
  // raw:Масса, because the raw prefix needs two colons.
  const std::vector<Case> cases = {
      {"status", &added, "+  Добавлен"},
      {"qty_old", &added, "-"},
      {"qty_new", &added, "7"},
      {"qty_old", &removed, "5"},
      {"qty_new", &removed, "-"},
      {"qty_old", &changed, "5"},
      {"qty_new", &changed, "7"},
      {"qty_new", &unchanged, ""},
      {"wt_tot_old", &added, "-"},
      {"wt_tot_new", &added, "86.2"},
      {"wt_tot_new", &removed, "-"},
      {"wt_tot_old", &changed, "49.4"},
      {"wt_tot_new", &changed, "86.2"},
      {"wt_tot_new", &unchanged, ""},
      {"wt_full_old", &changed, "12.3/49.4"},
      {"wt_full_new", &changed, "12.3/86.2"},
      {"wt_full_old", &added, "-"},
      {"wt_full_new", &removed, "-"},
      {"wt_full_new", &unchanged, ""},
      {"wt_pi_cmp", &changed, "12.3"},
      {"wt_tot_cmp", &changed, "49.4→86.2"},
      {"wt_tot_cmp", &added, "86.2"},
      {"wt_tot_cmp", &removed, "49.4"},
      {"wt_each", &removed, "12.34"},
      {"wt_each", &changed, "12.31"},
      {"dp", &changed, "4"},
      {"dp", &removed, "3"},
      {"drawing", &removed, "КМД-1"},
      {"drawing", &changed, ""},
      {"element", &removed, "Балка"},
      {"element", &changed, ""},
      {"fire", &removed, "R15"},
      {"fire", &changed, ""},
      {"lkp", &removed, ""},
      {"hw_kit", &removed, "K1"},
      {"hw_standard", &removed, "ГОСТ 7798"},
      {"hw_strength", &removed, "8.8"},
      {"hw_coating", &removed, "Цинк горячий"},
      {"hw_kit", &changed, ""},
      {"changes", &added, "Новая"},
      {"changes", &changed, "Изм."},
      {"made_up", &changed, ""},
      {"raw:Масса", &changed, ""},
  };
  for (const Case& c : cases) {
    // The cases share one EXPECT line, so the trace is what names the column and status that
    // failed.
    SCOPED_TRACE(std::string(c.col) + " on " + c.row->status);
    EXPECT_EQ(monitor_cell(c.col, *c.row), c.cell);
  }
}

TEST_F(MonitorCellsTest, EqualNewValuesLeaveTheNewCellsEmpty) {
  // At one decimal 10.04 and 10.01 both show as 10, and 2.0 and 2.04 both show as 2. Equality is
  // judged on what the user would see, so the new cells stay empty although the stored numbers
  // differ.
  const ItemPtr a = fake_item({{"quantity", Value(5)}, {"total_weight_total", Value(10.04)},
                               {"total_weight_per_item", Value(2.0)}});
  const ItemPtr b = fake_item({{"quantity", Value(5.0)}, {"total_weight_total", Value(10.01)},
                               {"total_weight_per_item", Value(2.04)}});
  const MonitorRow row = make_row("changed", a, b);
  EXPECT_EQ(monitor_cell("qty_old", row), "5");
  EXPECT_EQ(monitor_cell("qty_new", row), "");
  EXPECT_EQ(monitor_cell("wt_tot_new", row), "");
  EXPECT_EQ(monitor_cell("wt_full_new", row), "");
  // Totals that show alike collapse to one number without an arrow.
  EXPECT_EQ(monitor_cell("wt_tot_cmp", row), "10");
  // Only one part of the full weight differs at one decimal: both parts show.
  const ItemPtr c = fake_item({{"quantity", Value(5)}, {"total_weight_total", Value(10.04)},
                               {"total_weight_per_item", Value(2.5)}});
  EXPECT_EQ(monitor_cell("wt_full_new", make_row("changed", a, c)), "2.5/10");
}

// A missing quantity and a missing weight are told apart: the quantity shows a hyphen, while the
// weights read as zero.
TEST_F(MonitorCellsTest, MissingQuantitiesAndWeights) {
  const ItemPtr bare = fake_item({});
  const MonitorRow row = make_row("unchanged", bare, bare);
  EXPECT_EQ(monitor_cell("qty_old", row), "-");  // the item exists, its quantity does not
  EXPECT_EQ(monitor_cell("wt_tot_old", row), "0");
  EXPECT_EQ(monitor_cell("wt_full_old", row), "0/0");
  EXPECT_EQ(monitor_cell("wt_each", row), "0");
  const ItemPtr without = fake_item({{"quantity", Value(3)}});
  // No quantity against 3 counts as a difference, so the new cell is filled.
  EXPECT_EQ(monitor_cell("qty_new", make_row("changed", bare, without)), "3");
}

TEST_F(MonitorCellsTest, MarkIsWhitespaceCleaned) {
  // The line break, the run of blanks and the no-break space count as whitespace: inner runs
  // become one space and the ends are trimmed.
  EXPECT_EQ(monitor_cell("mark", make_row("added", nullptr, kNew, " Балка\r\n  Б-1\u00a0 ")), "Балка Б-1");
  EXPECT_EQ(monitor_cell("mark", make_row("added", nullptr, kNew, "")), "");
}

TEST_F(MonitorCellsTest, RawColumnCells) {
  const MonitorRow added = make_row("added", nullptr, fake_item({}, RawCells{{"Масса", Value(12)}}));
  const MonitorRow removed = make_row("removed", fake_item({}, RawCells{{"Масса", Value(12)}}), nullptr);
  const MonitorRow changed = make_row("changed", kOld, kNew);
  // Raw columns mark the absent side with an em dash and still draw the arrow, unlike the fixed
  // columns with their plain hyphen.
  EXPECT_EQ(monitor_cell("raw::Масса", added), "—→12");
  EXPECT_EQ(monitor_cell("raw::Масса", removed), "12→—");
  EXPECT_EQ(monitor_cell("raw::Масса", changed), "12.5");  // 12,5 against 12.5: equal as numbers
  // The leading apostrophe is dropped and 007 then reads as the number 7. 079322C is no number, so
  // its leading zero survives.
  EXPECT_EQ(monitor_cell("raw::Код", changed), "7→079322C");
  EXPECT_EQ(monitor_cell("raw::Комплект", changed), "K1→—");  // only the old item fills it
  EXPECT_EQ(monitor_cell("raw::Нет такой", changed), "—");
  EXPECT_EQ(monitor_cell("raw::", changed), "—");
  // The row itself holds both items, yet the cell is a dash: the values come from the two item
  // arguments, not from the row.
  EXPECT_EQ(_extract_raw_monitor_cell("Масса", changed, nullptr, nullptr), "—");
}

TEST(MonitorRawValuesTest, DisplayTextAndEquality) {
  // Blank text and a lone apostrophe show as a dash, like an empty value. Text with a grouping
  // blank such as 1 234,5 stays as written, although the comparison below reads it as 1234.5.
  const std::vector<std::pair<Value, std::string>> shown = {
      {Value(), "—"},        {Value("'007"), "7"},     {Value("079322C"), "079322C"}, {Value("   "), "—"},
      {Value(12.50), "12.5"}, {Value(" ' "), "—"},    {Value(" x "), "x"},           {Value(12.0), "12"},
      {Value(true), "True"}, {Value("1 234,5"), "1 234,5"},
  };
  for (const auto& [value, text] : shown) EXPECT_EQ(_format_raw_monitor_scalar(value), text) << to_text(value);

  struct Case {
    Value a;
    Value b;
    bool equal;
  };
  // Numbers are compared with a small tolerance: a gap of 0.0000000005 passes, one of 0.000002
  // does not. Other text is compared without regard to case, dash style or repeated blanks. The
  // pair abc and 0 guards against reading text that is no number as zero.
  const std::vector<Case> cases = {
      {Value("12,5"), Value("12.5"), true},
      {Value("abc"), Value("ABC"), true},
      {Value("1–2"), Value("1-2"), true},
      {Value("a  b"), Value("a b"), true},
      {Value("abc"), Value(0), false},
      {Value("abc"), Value("abd"), false},
      {Value("1 234,5"), Value(1234.5), true},
      {Value(1.0), Value(1.0000000005), true},
      {Value(1.0), Value(1.000002), false},
      {Value(), Value(), true},
      {Value(), Value(""), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_raw_values_equal_for_monitor(c.a, c.b), c.equal) << to_text(c.a) << " / " << to_text(c.b);
  }
}

TEST(MonitorRawValuesTest, HeaderLookUpPrefersTheExactKey) {
  // Both keys have the same form once case and blanks are evened out. The exact spelling wins
  // although it stands second; without an exact match the first key of that form is taken.
  const auto item = fake_item({}, RawCells{{"масса  ИЗДЕЛИЯ", Value(1)}, {"Масса изделия", Value(2)}});
  EXPECT_EQ(_raw_field_value_exact(item.get(), "Масса изделия"), Value(2));
  EXPECT_EQ(_raw_field_value_exact(item.get(), "МАССА изделия"), Value(1));  // first key of the same form
  const auto yo = fake_item({}, RawCells{{"Ёмкость", Value(3)}});
  // The letters ё and е count as the same. An unknown header or a null item gives an empty Value
  // instead of an error.
  EXPECT_EQ(_raw_field_value_exact(yo.get(), "емкость"), Value(3));
  EXPECT_EQ(_raw_field_value_exact(yo.get(), "Объём"), Value());
  EXPECT_EQ(_raw_field_value_exact(nullptr, "Ёмкость"), Value());
}

TEST_F(MonitorCellsTest, HardwareAndGratingColumns) {
  // The plain kit column stands first, yet gr_kit prefers the kit name column, so the choice
  // follows the header and not the column order.
  const ItemPtr grating = fake_item({}, RawCells{{"Комплект", Value("K")}, {"Наименование комплекта", Value("Н  1")}});
  const ItemPtr kit_only = fake_item({}, RawCells{{"Комплект поставки", Value("КП\n2")}});
  const ItemPtr neither = fake_item({}, RawCells{{"Марка", Value("A")}});
  EXPECT_EQ(monitor_cell("gr_kit", make_row("added", nullptr, grating)), "Н 1");
  EXPECT_EQ(monitor_cell("gr_kit", make_row("added", nullptr, kit_only)), "КП 2");
  EXPECT_EQ(monitor_cell("gr_kit", make_row("added", nullptr, neither)), "");
  // An added row without an item is tolerated and gives an empty cell.
  EXPECT_EQ(monitor_cell("gr_kit", make_row("added", nullptr, nullptr)), "");
  EXPECT_EQ(monitor_cell("hw_kit", make_row("added", nullptr, kit_only)), "КП\n2");  // as it comes
}

TEST_F(MonitorCellsTest, ItemReadErrorsReachTheCaller) {
  // The third argument names the fields whose reading throws. monitor_cell lets that exception
  // through, so a caller that must go on after a bad item has to catch it itself.
  const ItemPtr failing = std::make_shared<const FakeBomItem>(FieldMap{}, RawCells{}, std::set<std::string>{"quantity"});
  EXPECT_THROW(monitor_cell("qty_old", make_row("removed", failing, nullptr)), std::runtime_error);
}

}  // namespace
}  // namespace zelpan
