/*
 * Checks how single values are read from a BOM row: its weights, DP, fire resistance and drawing
 * number. The weights come from attributes alone, while the text lookups try an attribute first
 * and then the raw cells, found by header words or by the column's meaning. The first usable value
 * wins, and a null item gives zero or empty text. Most rows are fakes built in place; the last
 * test uses its own row type so that several rows can share one header table.
 */
#include "view/item_lookups.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_bom_item.h"
#include "support/field_semantics_dir.h"
#include "support/value_print.h"

namespace zelpan {
namespace {

using testing::fake_item;
using testing::RawCells;

class ItemLookupsTest : public ::testing::Test {
 protected:
  // Runs before each test, so that lookups by column meaning work from a temporary semantics
  // directory.
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
};

TEST_F(ItemLookupsTest, TotalWeightTakesTheFirstNonZeroAttribute) {
  struct Case {
    FieldMap attributes;
    double total;
  };
  // Zero, an empty value and text that is no number pass on to the next attribute, but a negative
  // weight counts as found: -2 wins over 15. A decimal comma is accepted, so "12,5" reads as 12.5.
  const std::vector<Case> cases = {
      {{{"total_weight_total", Value(0)}, {"weight_total", Value(15)}}, 15.0},
      {{}, 0.0},
      {{{"total_weight_total", Value(-2)}, {"weight_total", Value(15)}}, -2.0},
      {{{"total_weight_total", Value("abc")}, {"weight_total", Value("12,5")}}, 12.5},
      {{{"total_weight_total", Value()}, {"weight_total", Value(3.5)}}, 3.5},
  };
  // The temporary that owns the item lives until the end of the full expression, so the raw
  // pointer stays valid during the call.
  for (const Case& c : cases) EXPECT_EQ(_resolve_weight_total(fake_item(c.attributes).get()), c.total);
  EXPECT_EQ(_resolve_weight_total(nullptr), 0.0);
}

TEST_F(ItemLookupsTest, WeightPerItemFallsBackToTotalOverQuantity) {
  struct Case {
    FieldMap attributes;
    double each;
  };
  // Without a usable weight per item the total is divided by the quantity: 100 over 4 gives 25. A
  // zero, unreadable or missing quantity gives 0 instead of a division, and so does a negative
  // total. In the last case the stored 7 wins over the computed 25.
  const std::vector<Case> cases = {
      {{{"weight_per_item", Value("abc")}, {"total_weight_total", Value(100)}, {"quantity", Value("4")}}, 25.0},
      {{{"weight_per_item", Value("abc")}, {"total_weight_total", Value(100)}, {"quantity", Value(4)}}, 25.0},
      {{{"total_weight_total", Value(100)}, {"quantity", Value(0)}}, 0.0},
      {{{"total_weight_total", Value(100)}, {"quantity", Value("-")}}, 0.0},
      {{{"total_weight_total", Value(100)}}, 0.0},
      {{{"total_weight_total", Value(-100)}, {"quantity", Value(4)}}, 0.0},
      {{{"total_weight_total", Value("120,5")}, {"quantity", Value(2)}}, 60.25},
      {{{"total_weight_per_item", Value(0)}, {"weight_per_item", Value(7)}, {"total_weight_total", Value(100)},
        {"quantity", Value(4)}},
       7.0},
  };
  // The expected values, such as 60.25, are exact in binary, so the doubles can be compared
  // without a tolerance.
  for (const Case& c : cases) EXPECT_EQ(_resolve_weight_per_item(fake_item(c.attributes).get()), c.each);
  EXPECT_EQ(_resolve_weight_per_item(nullptr), 0.0);
}

TEST_F(ItemLookupsTest, RawLookUpStopsAtTheFirstMatchingColumn) {
  const auto item = fake_item({}, RawCells{{"Марка", Value("A-1")},
                                           {"Предел  огнестойкости (мин)", Value(" R60 ")},
                                           {"Огнезащита", Value("краска")}});
  EXPECT_EQ(_get_raw(item.get(), {"предел", "огне"}), "R60");
  // The second and third headers both contain this word; the earlier column wins, so the answer is
  // R60 and not "краска".
  EXPECT_EQ(_get_raw(item.get(), {"огне"}), "R60");
  EXPECT_EQ(_get_raw(item.get(), {}), "A-1");  // no words: the first column
  EXPECT_EQ(_get_raw(item.get(), {"вес"}), "");
  EXPECT_EQ(_get_raw(nullptr, {"марка"}), "");

  // A blank first match hides a later column with a value.
  const auto blank_first = fake_item({}, RawCells{{"Комплект", Value()}, {"Комплект 2", Value("K2")}});
  EXPECT_EQ(_get_raw(blank_first.get(), {"комплект"}), "");
  // Headers are matched in their normalised form: case, "ё" and no-break spaces do not count.
  const auto spelled = fake_item({}, RawCells{{"ЁМКОСТЬ\u00a0БАКА", Value(12.0)}});
  // A floating-point cell keeps its fraction as text: "12.0", not "12".
  EXPECT_EQ(_get_raw(spelled.get(), {"емкость бака"}), "12.0");
}

TEST_F(ItemLookupsTest, DpTriesTheAttributeThenDpThenPosition) {
  // The position column stands before DP, so getting "12" below shows that the whole row is
  // searched for DP before the position column is considered.
  const RawCells cells = {{"Position status", Value("Open")}, {"DP", Value(12)}};
  EXPECT_EQ(_dp(fake_item({{"dp", Value("")}}, cells).get()), "12");
  // A blank DP cell does not end the search; the position column supplies the value.
  EXPECT_EQ(_dp(fake_item({}, RawCells{{"Position status", Value("Open")}, {"DP", Value(" ")}}).get()), "Open");
  EXPECT_EQ(_dp(fake_item({{"dp", Value(0)}}).get()), "");  // zero is no DP
  EXPECT_EQ(_dp(fake_item({{"dp", Value(12.0)}}).get()), "12.0");
  // A usable attribute wins over the cell holding 12, and its blanks are trimmed.
  EXPECT_EQ(_dp(fake_item({{"dp", Value(" 7 ")}}, cells).get()), "7");
  EXPECT_EQ(_dp(nullptr), "");
}

TEST_F(ItemLookupsTest, FireResistanceTriesAttributesWordsThenSemantics) {
  EXPECT_EQ(_fire_resistance(fake_item({{"fire_resistance", Value("")}, {"fire_rating", Value("R60")}}).get()), "R60");
  // Both attributes are filled, so this fixes their order: fire_resistance comes before
  // fire_rating.
  EXPECT_EQ(_fire_resistance(fake_item({{"fire_resistance", Value(" R45 ")}, {"fire_rating", Value("R60")}}).get()),
            "R45");
  EXPECT_EQ(_fire_resistance(fake_item({}, RawCells{{"Предел огнестойкости", Value("R90")}}).get()), "R90");
  // Found only by its meaning ("огз" is an alias of the fire limit), a blank column passed over.
  EXPECT_EQ(_fire_resistance(fake_item({}, RawCells{{"ОГЗ", Value(" ")}, {"Огнестойкость", Value("R120")}}).get()),
            "R120");
  // As with DP, a numeric zero counts as no value.
  EXPECT_EQ(_fire_resistance(fake_item({{"fire_rating", Value(0)}}).get()), "");
  EXPECT_EQ(_fire_resistance(nullptr), "");
}

TEST_F(ItemLookupsTest, DrawingNumberPassesOverBlankColumns) {
  const RawCells cells = {{"Номер чертежа", Value("  ")}, {"Drawing name", Value("КМД-01")}};
  EXPECT_EQ(_drawing_number(fake_item({{"drawing_number", Value("")}}, cells).get()), "КМД-01");
  EXPECT_EQ(_drawing_number(fake_item({{"drawing_number", Value(" КМ-2 ")}}, cells).get()), "КМ-2");
  // Semantics come before the header words: "Чертеж" means the drawing number, "Номер черт." only by words.
  EXPECT_EQ(_drawing_number(fake_item({}, RawCells{{"Номер черт.", Value("W")}, {"Чертеж", Value("S")}}).get()), "S");
  EXPECT_EQ(_drawing_number(fake_item({}, RawCells{{"Номер черт.", Value("W")}}).get()), "W");
  EXPECT_EQ(_drawing_number(nullptr), "");
}

// Rows of one read share their header table, and the columns' meanings are looked up once per table: each
// row must still give its own value, and a notes column keeps being judged by what it holds.
class SharedTableRow : public BomItem {
 public:
  // Values belong to the table's headers by position, so they must be given in header order.
  SharedTableRow(std::shared_ptr<const HeaderTable> table, std::vector<Value> values)
      : raw_(std::move(table), std::move(values)) {}
  // Gives no attribute at all, which forces the lookups on to the raw cells.
  Value get_attribute(std::string_view) const override { return Value(); }
  std::int64_t row_number() const override { return 1; }
  const RawFields& raw_fields() const override { return raw_; }
  const std::vector<std::string>& raw_headers() const override { return raw_.headers(); }
  FieldMap get_significant_fields(const std::vector<std::string>* = nullptr) const override { return {}; }

 private:
  // raw_fields() and raw_headers() hand out references that depend on this member, so they must
  // not outlive the row.
  RawFields raw_;
};

TEST_F(ItemLookupsTest, RowsSharingAHeaderTableGiveTheirOwnValues) {
  const auto table = std::make_shared<const HeaderTable>(
      std::vector<std::string>{"Примечание", "Предел огнестойкости", "Чертеж"});
  const SharedTableRow first(table, {Value("S355"), Value("R90"), Value("КМД-1")});
  const SharedTableRow second(table, {Value(""), Value(" "), Value("КМД-2")});
  const SharedTableRow third(table, {Value("C245"), Value("R15"), Value("")});
  // The second pass asks again once the meanings of the table's columns have been looked up, so
  // first and repeated lookups must agree.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(_drawing_number(&first), "КМД-1");
    EXPECT_EQ(_drawing_number(&second), "КМД-2");
    EXPECT_EQ(_drawing_number(&third), "");
    EXPECT_EQ(_fire_resistance(&first), "R90");
    // The R90 and R15 of the neighbouring rows must not show up in a row whose own cell is blank.
    EXPECT_EQ(_fire_resistance(&second), "");
    EXPECT_EQ(_fire_resistance(&third), "R15");
  }
}

}  // namespace
}  // namespace zelpan
