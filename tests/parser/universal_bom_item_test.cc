/*
 * Checks how a parsed row answers lookups by name, by key and by raw header. An item is built
 * either from a map of fields or from a shared layout that points each name at a slot in the
 * item's values, numbers or raw cells. Both forms are read through the same calls, so callers need
 * not know which one they hold. Lookups are forgiving: an unknown name gives none or the caller's
 * fallback, not an error.
 */
#include "parser/universal_bom_item.h"

#include <gtest/gtest.h>

#include "support/value_print.h"

namespace zelpan {
namespace {

// get_attribute hides entries that start with an underscore, while get still returns the key
// entry. The two raw entries are also left out of keys(), because raw cells come from the
// RawFields argument and not from the map.
TEST(UniversalBOMItemTest, AttributesNeverReachTheReadersOwnEntries) {
  const auto table = std::make_shared<const HeaderTable>(std::vector<std::string>{"Марка"});
  const UniversalBOMItem item(FieldMap{{"mark", Value("A-12")},
                                       {"weight", Value(12.5)},
                                       {"_raw_fields", Value("x")},
                                       {"_raw_headers", Value("y")},
                                       {"_primary_key_value", Value("A12")}},
                              15, "km_kmd", RawFields(table, {Value("A-12")}));
  EXPECT_EQ(item.get_attribute("mark"), Value("A-12"));
  EXPECT_EQ(item.get_attribute("weight"), Value(12.5));
  // A misspelled name reads as none and does not throw, so a typing error in a caller looks like
  // an empty cell.
  EXPECT_TRUE(item.get_attribute("weigth").is_none());
  EXPECT_TRUE(item.get_attribute("_primary_key_value").is_none());
  EXPECT_EQ(item.get("_primary_key_value"), Value("A12"));
  EXPECT_EQ(item.get("missing", Value("fallback")), Value("fallback"));
  EXPECT_EQ(item.get_attribute("row_number"), Value(15));
  EXPECT_EQ(item.get_attribute("profile_id"), Value("km_kmd"));
  EXPECT_EQ(item.get_attribute("primary_key_value"), Value("A12"));
  EXPECT_EQ(item.keys(), (std::vector<std::string>{"mark", "weight", "_primary_key_value"}));
  EXPECT_EQ(*item.raw_fields().find("Марка"), Value("A-12"));
  EXPECT_EQ(item.raw_headers(), table->headers());
}

// The presence of the key entry decides, not its content: an empty one gives an empty key even
// though a mark exists. A numeric mark is turned into text, 12 becoming "12".
TEST(UniversalBOMItemTest, KeyTextComesFromTheKeyEntryThenTheMark) {
  struct Case {
    const char* what;
    FieldMap fields;
    std::string key;
  };
  const Case cases[] = {
      {"key entry", FieldMap{{"_primary_key_value", Value("A-12")}, {"mark", Value("B")}}, "A-12"},
      {"an empty key entry still decides", FieldMap{{"_primary_key_value", Value("")}, {"mark", Value("B")}}, ""},
      {"mark alone", FieldMap{{"mark", Value(12)}}, "12"},
      {"neither", FieldMap{{"dp", Value("3")}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(UniversalBOMItem(c.fields, 1).primary_key_value(), c.key);
  }
  EXPECT_EQ(UniversalBOMItem(FieldMap{}, 3).to_string(), "BOMItem(key='', row=3, profile=)");
  EXPECT_EQ(UniversalBOMItem(FieldMap{{"_primary_key_value", Value("A-12")}}, 15, "km_kmd").to_string(),
            "BOMItem(key='A-12', row=15, profile=km_kmd)");
  // The key is quoted in Python's repr style: single quotes normally, double quotes when the text
  // itself holds an apostrophe.
  EXPECT_EQ(UniversalBOMItem(FieldMap{{"_primary_key_value", Value("O'B")}}, 1, "x").to_string(),
            "BOMItem(key=\"O'B\", row=1, profile=x)");
}

TEST(UniversalBOMItemTest, CompactLayoutReadsRawCellsValuesAndNumbers) {
  using Kind = FieldLayout::Kind;
  auto layout = std::make_shared<FieldLayout>();
  layout->names = std::make_shared<const HeaderTable>(
      std::vector<std::string>{"mark", "dp", "missing", "weight_total", "_primary_key_value"});
  // One source per name, in the same order. "dp" reads raw cell 1, "DP-3"; "weight_total" reads
  // number 0, 25.0; the key reads value 1. The two counts below match the lengths of the vectors
  // given to the item.
  layout->sources = {{Kind::kValue, 0}, {Kind::kRaw, 1}, {Kind::kNone, 0}, {Kind::kNumber, 0}, {Kind::kValue, 1}};
  layout->value_count = 2;
  layout->number_count = 1;
  const auto headers = std::make_shared<const HeaderTable>(std::vector<std::string>{"марка", "dp"});
  const UniversalBOMItem item(layout, {Value("Б-1"), Value("Б-1")}, {25.0}, 6, "km_kmd",
                              RawFields(headers, {Value(" Б-1 "), Value("DP-3")}));
  EXPECT_EQ(item.get_attribute("dp"), Value("DP-3"));
  EXPECT_TRUE(item.get_attribute("missing").is_none());
  EXPECT_EQ(item.get("missing", Value(1)), Value());  // present, holding none
  EXPECT_EQ(item.get_attribute("weight_total"), Value(25.0));
  EXPECT_EQ(item.primary_key_value(), "Б-1");
  const FieldMap fields = item.fields();
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields.items()[1].second, Value("DP-3"));
}

TEST(UniversalBOMItemTest, SignificantFieldsAreReadUnconverted) {
  const auto table = std::make_shared<const HeaderTable>(std::vector<std::string>{"Масса"});
  const UniversalBOMItem item(FieldMap{{"quantity", Value("3")}, {"weight_total", Value(30.0)}}, 2, "p",
                              RawFields(table, {Value("15,5")}));
  const std::vector<std::string> chosen = {"Масса", "quantity"};
  // Names may be field names or raw headers: "Масса" is no field, so its cell is used, and "15,5"
  // stays text with its comma. Without a list, nine default names are returned, and those the item
  // lacks keep their place holding none.
  const FieldMap picked = item.get_significant_fields(&chosen);
  EXPECT_EQ(picked.items()[0].second, Value("15,5"));
  EXPECT_EQ(picked.items()[1].second, Value("3"));
  const FieldMap defaults = item.get_significant_fields();
  ASSERT_EQ(defaults.size(), 9u);
  EXPECT_EQ(defaults.items()[0].second, Value("3"));
  EXPECT_EQ(defaults.items()[1].second, Value(30.0));
  EXPECT_TRUE(defaults.items()[3].second.is_none());
}

}  // namespace
}  // namespace zelpan
