// Row fields and computed fields of the profile-driven reader.

#include <gtest/gtest.h>

#include "parser/builtin_profiles.h"
#include "parser/excel_parser_v2.h"
#include "support/value_print.h"

namespace zelpan {
namespace {

using P = UniversalExcelParser;

const Value e;

// No search keywords are set, because the tests of this file hand in a finished ColumnMap and skip
// the header search.
ColumnDef column(std::string name, std::string role = "identity", std::string data_type = "str") {
  ColumnDef c;
  c.name = std::move(name);
  c.role = std::move(role);
  c.data_type = std::move(data_type);
  return c;
}

ComputedField computed(std::string name, std::string expression, std::string fallback = {}) {
  ComputedField f;
  f.name = std::move(name);
  f.expression = std::move(expression);
  f.fallback_expression = std::move(fallback);
  return f;
}

// One profile and one map serve all rows. The profile has seven definitions, but "dp" stands there
// twice, so six fields come out.
TEST(UniversalFieldsTest, ExtractionPerColumnDefinition) {
  BOMProfile p;
  p.key_normalization = "alpha_num";
  p.columns = {column("mark", "key"), column("dp"), column("weight", "weight", "float"),
               column("akz_area_total_all", "area", "float"), column("far"), column("lost", "key"),
               column("dp")};
  // Column numbers count from 1. The area takes the sum of columns 4 and 5, column 9 lies beyond
  // the rows used here, and the monostate of "lost" stands for a column the search did not find.
  ColumnMap map;
  map.set("mark", std::int64_t{1});
  map.set("dp", std::int64_t{2});
  map.set("weight", std::int64_t{3});
  map.set("akz_area_total_all", std::vector<std::int64_t>{4, 5});
  map.set("far", std::int64_t{9});
  map.set("lost", std::monostate());

  struct Case {
    const char* what;
    SheetRow row;
    const char* field;
    Value expected;
  };
  // A key that was resolved but has an empty cell gives an empty text, while an unresolved key
  // gives none. Only the list of two columns is turned into a number: "1,5" and 2 make 3.5, and
  // "abc" counts as 0.0 and leaves 2.0.
  const Case cases[] = {
      {"the key normalised", {Value("  ab-12 ")}, "mark", Value("AB12")},
      {"an empty key cell", {e}, "mark", Value("")},
      {"a key column not found is none", {Value("x")}, "lost", Value()},
      {"a float column keeps a text", {e, e, Value("12,5")}, "weight", Value("12,5")},
      {"a float column keeps a number", {e, e, Value(12.5)}, "weight", Value(12.5)},
      {"a sum of two columns", {e, e, e, Value("1,5"), Value(2)}, "akz_area_total_all", Value(3.5)},
      {"a sum of empty cells", {e, e, e, e, e}, "akz_area_total_all", Value(0.0)},
      {"a text that is no number adds nothing", {e, e, e, Value("abc"), Value(2)}, "akz_area_total_all", Value(2.0)},
      {"beyond the row", {Value("a")}, "far", Value()},
      {"a repeated definition keeps one entry", {Value("a"), Value("DP-1")}, "dp", Value("DP-1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FieldMap fields = P::extract_fields_from_values(c.row, map, p);
    EXPECT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields.at(c.field), c.expected);
  }
  // With no cells at all the key is still the empty text, because its column is resolved.
  EXPECT_EQ(P::extract_fields_from_values(RowView(), map, p).at("mark"), Value(""));

  ColumnMap single;
  single.set("akz_area_total_all", std::int64_t{20});
  // Nineteen blanks put the next cell into column 20, where the map points.
  SheetRow row(19, e);
  row.push_back(Value("1,5"));
  // The same area read from a single column is not summed, so the cell passes through as the text
  // "1,5" and not as 1.5.
  EXPECT_EQ(P::extract_fields_from_values(row, single, p).at("akz_area_total_all"), Value("1,5"));
}

TEST(UniversalFieldsTest, ExpressionsNameOneFieldOrJoinTwo) {
  const FieldMap fields = {{"weight_total_1", Value("12,5")},
                           {"quantity", Value(2)},
                           {"zero", Value(0)},
                           {"empty", Value("")},
                           {"text", Value("н/д")},
                           {"a/b", Value(7)}};
  struct Case {
    const char* expr;
    std::optional<double> expected;
  };
  // The result has a value only if each named field has one and the divisor is not zero: 12.5 * 2
  // is 25 and 12.5 / 2 is 6.25. A text such as "н/д" counts as 0.0, but an empty cell gives no
  // value. "a/b" is read as one field name, not as a division, and names are case-sensitive.
  const Case cases[] = {
      {"weight_total_1 * quantity", 25.0},
      {"weight_total_1*quantity", 25.0},
      {"  quantity  ", 2.0},
      {"weight_total_1 / quantity", 6.25},
      {"quantity / zero", std::nullopt},
      {"quantity / empty", std::nullopt},
      {"quantity * missing", std::nullopt},
      {"empty", std::nullopt},
      {"text", 0.0},
      {"a/b", 7.0},
      {"quantity * weight_total_1 / quantity", std::nullopt},  // divides the field "quantity * weight_total_1"
      {"quantity / 1000", std::nullopt},                      // no number literals
      {"missing", std::nullopt},
      {"Quantity", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(P::eval_expression(c.expr, fields), c.expected);
  }
  // The difference between 0.0 and no value decides whether a computed field goes on to its
  // fallback expression.
  EXPECT_EQ(P::field_float("text", fields), 0.0);
  EXPECT_EQ(P::field_float("empty", fields), std::nullopt);
  EXPECT_EQ(P::field_float("missing", fields), std::nullopt);
}

TEST(UniversalFieldsTest, ComputedFieldsOfTheSteelProfile) {
  const BOMProfile km = *get_profile("km_kmd");
  struct Case {
    const char* what;
    FieldMap fields;
    double weight_per_item;
    double weight_total;
  };
  // With an empty per-item cell the weight comes from the total, 250 / 4 = 62.5; a zero quantity
  // leaves no value, which is stored as 0.0. The text "н/д" already counts as 0.0, so the division
  // is not tried. In the other direction, 12.5 * 2 gives the total 25.
  const Case cases[] = {
      {"per-item cell empty, divided by a zero quantity",
       {{"weight_total_1", e}, {"weight_total_all", Value(250)}, {"quantity", Value(0)}}, 0.0, 250.0},
      {"per-item weight from the total",
       {{"weight_total_1", e}, {"weight_total_all", Value(250)}, {"quantity", Value(4)}},
       62.5,
       250.0},
      {"a text per-item weight has a value", {{"weight_total_1", Value("н/д")}, {"weight_total_all", Value(250)},
                                              {"quantity", Value(4)}},
       0.0, 250.0},
      {"the total from the per-item weight", {{"weight_total_1", Value("12,5")}, {"weight_total_all", e},
                                              {"quantity", Value("2")}},
       12.5, 25.0},
      {"nothing to compute from", {}, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // compute_fields changes the map in place, so it works on a copy and the size check below can
    // still use the original.
    FieldMap fields = c.fields;
    P::compute_fields(fields, km);
    EXPECT_EQ(fields.at("weight_per_item"), Value(c.weight_per_item));
    EXPECT_EQ(fields.at("weight_total"), Value(c.weight_total));
    EXPECT_EQ(fields.at("area_total"), Value(0.0));
    // None of the computed names is among the input fields, so each one adds an entry.
    EXPECT_EQ(fields.size(), c.fields.size() + km.computed_fields.size());
  }
}

TEST(UniversalFieldsTest, ComputedFieldsSeeEarlierOnesAndReplaceColumns) {
  BOMProfile p;
  // Expressions run in list order and see what earlier ones stored: 30 / 3 gives 10, then 10 * 3
  // gives 30. The last definition sets quantity to 0.0, which would spoil both results if it came
  // earlier.
  p.computed_fields = {computed("later_first", "weight_per_item"),  // not computed yet: none, so 0.0
                       computed("weight_per_item", "weight_total_all / quantity"),
                       computed("weight_total", "weight_per_item * quantity"),
                       computed("quantity", "missing", "also missing")};
  FieldMap fields = {{"weight_total_all", Value(30)}, {"quantity", Value(3)}};
  P::compute_fields(fields, p);
  EXPECT_EQ(fields.at("later_first"), Value(0.0));
  EXPECT_EQ(fields.at("weight_per_item"), Value(10.0));
  EXPECT_EQ(fields.at("weight_total"), Value(30.0));
  EXPECT_EQ(fields.at("quantity"), Value(0.0));  // a computed field replaces the column, 0.0 without a value
  // Two input fields and three new names make five, as the computed quantity overwrites its entry
  // and adds none.
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields.items()[1].first, "quantity");  // in its place
  EXPECT_EQ(fields.items()[2].first, "later_first");
}

}  // namespace
}  // namespace zelpan
