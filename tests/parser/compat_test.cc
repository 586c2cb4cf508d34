/*
 * Checks the adapter that lets a profile-read UniversalBOMItem, or a MarkItem, be read by MarkItem
 * attribute names. An attribute read goes through candidate source fields, number conversion and
 * derived areas, and names outside that mapping go to the raw cells and then to the source. Later
 * tests turn the view into a plain MarkItem and compare its serialized bytes with a record
 * assembled attribute by attribute. Rows with different field layouts are mixed on purpose,
 * because fields are found by position within a layout.
 */
#include "parser/compat.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <cereal/archives/binary.hpp>

#include "models/mark_item.h"
#include "parser/universal_bom_item.h"
#include "support/value_print.h"

namespace zelpan {
namespace {

// Row number 9 and profile "km_kmd" are fixed here, and tests below expect exactly these values
// back from the adapter.
std::shared_ptr<const UniversalBOMItem> universal(FieldMap fields, RawFields raw = {}) {
  return std::make_shared<const UniversalBOMItem>(std::move(fields), 9, "km_kmd", std::move(raw));
}

// Makes a new item and adapter for one read, so no result can depend on an attribute read earlier.
Value adapted(const FieldMap& fields, std::string_view attribute) {
  return MarkItemAdapter(universal(fields)).get_attribute(attribute);
}

TEST(CompatTest, ToFloatReadsNumbersWithSpacesCommasAndApostrophes) {
  struct Case {
    Value input;
    std::optional<double> expected;
  };
  // Spaces, no-break spaces and apostrophes drop out and a comma becomes the decimal point: "1
  // 234,5" reads as 1234.5 and "1'250" as 1250. Text with anything left over, such as a unit,
  // gives no number at all instead of its leading digits, and so does text with nothing left.
  const Case cases[] = {
      {Value(true), 1.0},          {Value(false), 0.0},         {Value(7), 7.0},
      {Value(2.5), 2.5},           {Value("1 234,5"), 1234.5},  {Value("1'250"), 1250.0},
      {Value("+5"), 5.0},          {Value("1e3"), 1000.0},      {Value("\u00A012,5 "), 12.5},
      {Value(" "), std::nullopt},  {Value("'"), std::nullopt},  {Value("12 кг"), std::nullopt},
      {Value(""), std::nullopt},   {Value(), std::nullopt},     {Value(DateTime{2024, 1, 31}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_text(c.input));
    // Compares optionals, so "no number" and 0.0 are different results: false reads as 0.0, an
    // empty text as nullopt.
    EXPECT_EQ(compat::to_float(c.input), c.expected);
  }
}

TEST(CompatTest, AdapterTakesTheFirstFilledCandidateAndDerivesAreas) {
  // Each case holds just the source fields that matter; the others are absent, which tests the
  // fallbacks along with the main path.
  struct Case {
    const char* what;
    FieldMap fields;
    const char* attribute;
    Value expected;
  };
  // Coating quantities win over the given area: 10 + "5" gives 15.0 although akz_area_total says
  // 30, and only without them does the 30 come through. An area_total of 0 counts as not filled,
  // so it becomes the painting area or none. For mark, the number 0 is skipped but the text "0" is
  // accepted. Without a source value, dp and mark give an empty text while element_name stays
  // none.
  const Case cases[] = {
      {"two coating systems replace the area", {{"akz_area_total", Value(30)}, {"coating_system1_qty_mq", Value(10)},
                                                {"coating_system2_qty_mq", Value("5")}},
       "akz_area_total", Value(15.0)},
      {"a zero coating system adds nothing", {{"akz_area_total", Value(30)}, {"coating_system1_qty_mq", Value(12.5)},
                                              {"coating_system2_qty_mq", Value(0)}},
       "akz_area_total", Value(12.5)},
      {"no coating system keeps the area", {{"akz_area_total", Value(30)}}, "akz_area_total", Value(30.0)},
      {"the area list of several columns", {{"akz_area_total_all", Value(3.5)}}, "akz_area_total", Value(3.5)},
      {"zero area without painting area", {{"area_total", Value(0)}}, "area_total", Value()},
      {"zero area from the painting area", {{"area_total", Value(0)}, {"painting_qty_mq", Value("40,5")}},
       "area_total", Value(40.5)},
      {"quantity as a number", {{"quantity", Value("3")}}, "quantity", Value(3.0)},
      {"an unreadable quantity", {{"quantity", Value("3 шт")}}, "quantity", Value()},
      {"no dp gives an empty text", {}, "dp", Value("")},
      {"no element name stays none", {}, "element_name", Value()},
      {"an empty drawing number stays empty", {{"drawing_number", Value("")}}, "drawing_number", Value("")},
      {"a number in a text attribute stays a number", {{"main_profile", Value(20)}}, "main_profile", Value(20)},
      {"the fire limit as fire resistance", {{"fire_limit", Value("R45")}}, "fire_resistance", Value("R45")},
      {"mark from the key text", {{"_primary_key_value", Value("A-12")}}, "mark", Value("A-12")},
      {"mark from the item name", {{"_primary_key_value", Value("")}, {"item_name", Value("Болт М12")}}, "mark",
       Value("Болт М12")},
      {"a zero mark falls back to the key text", {{"mark", Value(0)}, {"_primary_key_value", Value("0")}}, "mark",
       Value("0")},
      {"no mark at all", {}, "mark", Value("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(adapted(c.fields, c.attribute), c.expected);
  }
}

TEST(CompatTest, OtherNamesReadTheRawCellsThenTheSource) {
  const auto table = std::make_shared<const HeaderTable>(std::vector<std::string>{"Ревизия", "revision"});
  const MarkItemAdapter adapter(
      universal(FieldMap{{"mark", Value("Б-1")}, {"length", Value("6000")}, {"axis", Value("А/1")}},
                RawFields(table, {Value("02"), Value("C")})));
  // The source has no field of this name, so the value can only come from the raw cell under that
  // header.
  EXPECT_EQ(adapter.get_attribute("Ревизия"), Value("02"));
  EXPECT_EQ(adapter.get_attribute("revision"), Value("C"));
  // No raw header is called "axis", so the read goes on to the source's own field.
  EXPECT_EQ(adapter.get_attribute("axis"), Value("А/1"));
  // A mapped attribute is converted: the source's text "6000" comes back as the number 6000.0.
  EXPECT_EQ(adapter.get_attribute("length"), Value(6000.0));
  EXPECT_EQ(adapter.get_attribute("profile_id"), Value("km_kmd"));
  EXPECT_EQ(adapter.get_attribute("row_number"), Value(9));
  EXPECT_TRUE(adapter.get_attribute("_primary_key_value").is_none());
  EXPECT_EQ(adapter.row_number(), 9);
  // Compares addresses: the headers are those of the shared table, not a copy.
  EXPECT_EQ(&adapter.raw_headers(), &table->headers());

  const FieldMap all = adapter.attributes();
  // The source has three fields, yet attributes() lists every mapped one, absent values included.
  // The check is fatal because front() and back() need a non-empty list.
  ASSERT_EQ(all.size(), MarkItemAdapter::kFieldCount);
  EXPECT_EQ(all.items().front().first, "mark");
  EXPECT_EQ(all.items().back().first, "unpainted_area_total");
}

TEST(CompatTest, SignificantFieldsComeFromTheSourceWhenItHasThem) {
  const auto table = std::make_shared<const HeaderTable>(std::vector<std::string>{"Масса"});
  // One name that exists only as a raw header and one mapped attribute, to cover both ways of
  // reading.
  const std::vector<std::string> chosen = {"Масса", "quantity"};

  // A profile-read item: the adapter's own values, unconverted.
  const MarkItemAdapter over_universal(
      universal(FieldMap{{"quantity", Value("3")}, {"weight_total", Value("12")}}, RawFields(table, {Value("15,5")})));
  // The raw cell comes back as the text "15,5", while quantity still goes through the adapter's
  // own conversion, from "3" to 3.0.
  const FieldMap picked = over_universal.get_significant_fields(&chosen);
  EXPECT_EQ(picked.items()[0].second, Value("15,5"));
  EXPECT_EQ(picked.items()[1].second, Value(3.0));
  // Called without a list, the adapter uses its default names; the positions read below depend on
  // their order.
  const FieldMap defaults = over_universal.get_significant_fields();
  ASSERT_EQ(defaults.size(), 9u);
  EXPECT_EQ(defaults.items()[1].second, Value(12.0));
  EXPECT_TRUE(defaults.items()[3].second.is_none());  // no revision anywhere

  // A MarkItem answers itself, with its coercion.
  const MarkItemAdapter over_mark(std::make_shared<const MarkItem>(
      FieldMap{{"mark", Value("Б-1")}, {"quantity", Value(3)}}, 4, RawFields(table, {Value("15,5")})));
  // The same raw text "15,5" is now the number 15.5, and quantity stays the integer 3, since the
  // source answers here and not the adapter.
  EXPECT_EQ(over_mark.get_significant_fields(&chosen).items()[0].second, Value(15.5));
  EXPECT_EQ(over_mark.get_significant_fields().items()[0].second, Value(3));
}

// Reduces a record to its serialized bytes, so two records can be compared in everything the
// archive writes, including value types and field order.
std::string encoded(const MarkItem& item) {
  std::ostringstream out(std::ios::binary);
  {
    // The inner scope ends the archive before the stream is read, so nothing it might still hold
    // is missing from the text.
    cereal::BinaryOutputArchive ar(out);
    ar(item);
  }
  // Calling str() on an rvalue stream lets the buffer be moved out instead of copied.
  return std::move(out).str();
}

// The record made field by field: every mapped attribute, then "profile_id" for a profile-read source,
// each read through get_attribute by name; fields that are none are left out (an attribute not given is
// its default, an extra attribute not given reads as none).
MarkItem record_by_name(const MarkItemAdapter& view, bool keep_none = false) {
  std::vector<std::pair<std::string, Value>> fields;
  for (const auto& m : MarkItemAdapter::FIELD_MAP) fields.emplace_back(m.attribute, view.get_attribute(m.attribute));
  // A MarkItem source fails this cast and gets no "profile_id" entry.
  if (dynamic_cast<const UniversalBOMItem*>(view.source().get())) {
    fields.emplace_back("profile_id", view.get_attribute("profile_id"));
  }
  // With keep_none the none values are passed on explicitly; the test uses that to show that
  // leaving them out reads the same.
  if (!keep_none) std::erase_if(fields, [](const auto& field) { return field.second.is_none(); });
  // The span only refers to the local vector, which lives until the constructor has returned.
  return MarkItem(std::span<const std::pair<std::string, Value>>(fields), view.row_number(), view.raw_fields());
}

TEST(CompatTest, PlainRecordEqualsTheRecordBuiltFromTheAttributesByName) {
  // "Марка" occurs twice, so the raw cells have a repeated header to carry through the conversion.
  const auto table = std::make_shared<const HeaderTable>(std::vector<std::string>{"Марка", "Масса", "Марка"});
  // A raw cell named like an attribute stands in for the source's own value.
  const auto odd_table = std::make_shared<const HeaderTable>(std::vector<std::string>{"profile_id", "Длина"});
  // Four kinds of source: a filled profile-read item with two coating quantities, one whose raw
  // header is itself "profile_id", one with no fields at all, and a MarkItem.
  const std::vector<ItemPtr> sources = {
      universal(FieldMap{{"mark", Value(" Б-7 ")},
                         {"quantity", Value("3,0")},
                         {"weight_total", Value("1 234,5")},
                         {"length", Value(6000)},
                         {"fire_resistance", Value("R45")},
                         {"coating_system1_qty_mq", Value(1.5)},
                         {"coating_system2_qty_mq", Value("2")},
                         {"axis", Value("А/1")}},
                RawFields::from_columns(table, {Value("Б-7"), Value(12.5), Value("Б-8")})),
      universal(FieldMap{{"primary_key_value", Value(42)}, {"painting_qty_mq", Value("7,25")}},
                RawFields::from_columns(odd_table, {Value("свой"), Value("")})),
      universal(FieldMap{}),
      std::make_shared<const MarkItem>(FieldMap{{"mark", Value("К-1")}, {"note", Value("x")}}, 5,
                                       RawFields::from_columns(table, {Value("К-1"), Value(3), Value()})),
  };
  for (std::size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(i);
    const MarkItemAdapter view(sources[i]);
    // Called on a named view, which is kept; the temporary view below takes the path that may give
    // its values away.
    const MarkItem plain = view.to_mark_item();
    // The record built by name is the reference: to_mark_item() may take any shortcut as long as
    // the bytes agree.
    EXPECT_EQ(encoded(plain), encoded(record_by_name(view)));
    // A view given up for its record moves its values there: the same record.
    EXPECT_EQ(encoded(MarkItemAdapter(sources[i]).to_mark_item()), encoded(plain));
    // The raw cells are shared with the source, not copied.
    EXPECT_EQ(plain.raw.values().data(), sources[i]->raw_fields().values().data());
    // Leaving out what is none changes no attribute read.
    const MarkItem full = record_by_name(view, /*keep_none=*/true);
    for (const auto& m : MarkItemAdapter::FIELD_MAP) {
      EXPECT_EQ(plain.get_attribute(m.attribute), full.get_attribute(m.attribute)) << m.attribute;
    }
    EXPECT_EQ(plain.get_attribute("profile_id"), full.get_attribute("profile_id"));
  }
  // Fixed values, because both sides of the loop read through the same get_attribute and would
  // change together. The raw cell "свой" wins over the item's "km_kmd"; the item without raw cells
  // keeps its own id.
  EXPECT_EQ(MarkItemAdapter(sources[1]).to_mark_item().get_attribute("profile_id"), Value("свой"));
  EXPECT_EQ(MarkItemAdapter(sources[2]).to_mark_item().get_attribute("profile_id"), Value("km_kmd"));
}

// Rows of one read share a layout; the adapter finds their fields by place, per layout.
std::shared_ptr<const FieldLayout> layout_of(std::vector<std::string> names) {
  return FieldLayout::of_values(std::move(names));
}

TEST(CompatTest, RowsOfDifferentLayoutsInTurnAdaptAsTheirOwnFieldsSay) {
  // The layouts share names at different places: quantity is at index 1 here and at 2 in the
  // second, weight_total at 2 and at 0. Positions remembered from the wrong layout would give
  // wrong values.
  const auto first = layout_of({"mark", "quantity", "weight_total", "_primary_key_value"});
  const auto second = layout_of({"weight_total", "coating_system1_qty_mq", "quantity", "primary_key", "dp"});
  UniversalItemList rows;
  // Alternating the layouts makes every row differ in layout from the one before it.
  for (int i = 0; i < 6; ++i) {
    if (i % 2 == 0) {
      // Values are matched to names by position, so this vector must follow the order of the names
      // in the layout.
      rows.push_back(std::make_shared<const UniversalBOMItem>(
          first, std::vector<Value>{Value("Б-" + std::to_string(i)), Value(i), Value("1,5"), Value("ключ")},
          std::vector<double>{}, i, "km_kmd", RawFields()));
    } else {
      rows.push_back(std::make_shared<const UniversalBOMItem>(
          second, std::vector<Value>{Value(2.5 * i), Value(i), Value(i), Value("К-" + std::to_string(i)), Value("7")},
          std::vector<double>{}, i, "km_kmd", RawFields()));
    }
  }
  for (const UniversalItemPtr& row : rows) {
    SCOPED_TRACE(row->row_number());
    // The same fields in an item of its own layout.
    const MarkItemAdapter expected(universal(row->fields()));
    const MarkItemAdapter adapted(row);
    // The same fields in an item with its own layout must read the same, whichever layout was
    // adapted just before.
    EXPECT_EQ(adapted.attributes(), expected.attributes());
  }
  EXPECT_EQ(MarkItemAdapter(rows[0]).get_attribute("mark"), Value("Б-0"));
  // Row 1 has no "mark" field, so the name comes from "primary_key".
  EXPECT_EQ(MarkItemAdapter(rows[1]).get_attribute("mark"), Value("К-1"));
  // The only coating quantity in row 1 is 1, which becomes the area 1.0. In row 3 below,
  // weight_total is 2.5 * 3 = 7.5.
  EXPECT_EQ(MarkItemAdapter(rows[1]).get_attribute("akz_area_total"), Value(1.0));
  EXPECT_EQ(MarkItemAdapter(rows[3]).get_attribute("weight_total"), Value(7.5));
}

TEST(CompatTest, AdaptListKeepsOrder) {
  EXPECT_TRUE(MarkItemAdapter::adapt_list(UniversalItemList{}).empty());
  const UniversalItemList items = {universal(FieldMap{{"mark", Value("A")}}),
                                   universal(FieldMap{{"mark", Value("B")}})};
  const auto adapters = MarkItemAdapter::adapt_list(items);
  ASSERT_EQ(adapters.size(), 2u);
  EXPECT_EQ(adapters[1]->get_attribute("mark"), Value("B"));
  // The adapter keeps the item it was given, not a copy, so the pointers are equal.
  EXPECT_EQ(adapters[0]->source(), items[0]);
}

}  // namespace
}  // namespace zelpan
