/*
 * Builds mark items from field maps and raw cells and checks the two ways a value is read from
 * them. Construction converts each attribute to a fixed kind with a default for unreadable input,
 * while number coercion is applied later, to selected values, and returns unreadable input
 * unchanged. Field selection joins both: a raw cell found under the chosen name comes before the
 * attribute of that name. The last tests send items through worker messages and check that header
 * tables stay shared and that rows not fitting their table are refused.
 */
#include "models/mark_item.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/value_print.h"
#include "support/worker_messages.h"
#include "worker/background_tasks.h"

namespace zelpan {
namespace {

using testing::message_bytes;

// Makes a new table on each call, so two items share a table only if a test passes the same
// pointer to both.
std::shared_ptr<const HeaderTable> table_of(std::vector<std::string> headers) {
  return std::make_shared<const HeaderTable>(std::move(headers));
}

TEST(MarkItemTest, ConstructionConvertsEachAttributeToItsKind) {
  struct Case {
    const char* field;
    Value input;
    Value expected;
  };
  // Whole-number attributes accept a decimal comma or point and drop the fraction towards zero:
  // "-2.9" gives -2, not -3. What cannot be read, a boolean included, becomes 0 or 0.0 without an
  // error. Text attributes are trimmed, none becomes the empty text, and a float keeps its point,
  // so 12.0 gives "12.0".
  const Case cases[] = {
      {"quantity", Value("3,0"), Value(3)},
      {"quantity", Value("2.9"), Value(2)},
      {"quantity", Value("-2.9"), Value(-2)},
      {"quantity", Value("1e3"), Value(1000)},
      {"quantity", Value("1 000"), Value(0)},  // an inner space never reads
      {"quantity", Value(" 5 "), Value(5)},
      {"quantity", Value(true), Value(0)},
      {"quantity", Value(7.9), Value(7)},
      {"quantity", Value("1e30"), Value(0)},  // beyond 64 bits
      {"sheet_number", Value(), Value(0)},
      {"weight_total", Value("0,25"), Value(0.25)},
      {"weight_total", Value("12 кг"), Value(0.0)},
      {"weight_total", Value(""), Value(0.0)},
      {"weight_total", Value(12), Value(12.0)},
      {"weight_total", Value(DateTime{2024, 1, 31}), Value(0.0)},
      {"weld_total", Value("1,5"), Value(1.5)},
      {"dp", Value(), Value("")},
      {"mark", Value(101), Value("101")},
      {"mark", Value(12.0), Value("12.0")},
      {"mark", Value(" A-1 "), Value("A-1")},
      {"revision", Value(DateTime{2024, 1, 31}), Value("2024-01-31 00:00:00")},
      {"ral_color", Value(false), Value("False")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " from " + to_text(c.input));
    const MarkItem item(FieldMap{{c.field, c.input}}, 1);
    EXPECT_EQ(item.get_attribute(c.field), c.expected);
  }
}

TEST(MarkItemTest, EmptyFieldMapGivesDefaultsAndNoRawCells) {
  const MarkItem item(FieldMap{}, 7);
  EXPECT_EQ(item.row_number(), 7);
  EXPECT_EQ(item.quantity, 0);
  EXPECT_EQ(item.number, 0);
  EXPECT_EQ(item.weight_total, 0.0);
  EXPECT_EQ(item.unpainted_area_total, 0.0);
  EXPECT_EQ(item.mark, "");
  EXPECT_EQ(item.coating_type, "");
  EXPECT_TRUE(item.raw_fields().empty());
  EXPECT_TRUE(item.raw_headers().empty());
  EXPECT_TRUE(item.extra.empty());
  EXPECT_EQ(item.get_attribute("weld_per_item"), Value(0.0));
  // An unknown name gives none, which tells it from a known attribute at its default, such as 0.0
  // above.
  EXPECT_TRUE(item.get_attribute("no_such_attribute").is_none());
}

TEST(MarkItemTest, RowNumberKeyExtrasAndRawCells) {
  const auto table = table_of({"марка", "огнестойкость"});
  const MarkItem item(FieldMap{{"mark", Value("Б-1")},
                               {"row_number", Value(42)},
                               {"fire_resistance", Value("R45")},
                               {"_raw_fields", Value("ignored")},
                               {"profile_id", Value("km_kmd")}},
                      3, RawFields(table, {Value("Б-1"), Value("R45")}));
  // The row number in the field map, 42, wins over the constructor argument, 3.
  EXPECT_EQ(item.row_number(), 42);
  EXPECT_EQ(item.get_attribute("row_number"), Value(42));
  EXPECT_EQ(item.get_attribute("fire_resistance"), Value("R45"));
  EXPECT_EQ(item.get_attribute("profile_id"), Value("km_kmd"));
  // This key is dropped and not kept as an extra, so of the five fields given, two are left in
  // extra: the fire resistance and the profile id.
  EXPECT_TRUE(item.get_attribute("_raw_fields").is_none());
  ASSERT_EQ(item.extra.size(), 2u);
  EXPECT_EQ(item.extra.items()[0].first, "fire_resistance");
  // Compares addresses: the item hands out the header list of the shared table itself, not a copy.
  EXPECT_EQ(&item.raw_headers(), &table->headers());
  EXPECT_EQ(*item.raw_fields().find("огнестойкость"), Value("R45"));
}

TEST(MarkItemTest, NormMarkTurnsNoBreakSpacesIntoSpacesAndKeepsCase) {
  EXPECT_EQ(MarkItem::norm_mark(Value("\u00A0A\u00A0B\u00A0")), "A B");
  EXPECT_EQ(MarkItem::norm_mark(Value(" б-1\t")), "б-1");
  EXPECT_EQ(MarkItem::norm_mark(Value(12)), "12");
  EXPECT_EQ(MarkItem::norm_mark(Value()), "");
}

TEST(MarkItemTest, CoerceNumberReadsOnlyPlainDecimalTexts) {
  struct Case {
    Value input;
    Value expected;
  };
  // Stricter than the attribute conversion in one way and looser in another: "1e3" stays text here
  // although it gives a quantity of 1000, while "1 234,5" reads as 1234.5 although an inner space
  // makes a quantity 0. A decimal point or comma makes the result a float, so "5." gives 5.0 and
  // "007" gives the integer 7. Text that does not read comes back untouched, outer spaces
  // included, as do twenty nines, which exceed 64 bits.
  const Case cases[] = {
      {Value("1 234,5"), Value(1234.5)},
      {Value("1'000"), Value(1000)},
      {Value("'123"), Value(123)},
      {Value("007"), Value(7)},
      {Value(".5"), Value(0.5)},
      {Value("5."), Value(5.0)},
      {Value("-3,5"), Value(-3.5)},
      {Value("\u00A01\u00A0000\u00A0"), Value(1000)},
      {Value("+5"), Value("+5")},
      {Value("1e3"), Value("1e3")},
      {Value(" 12 кг "), Value(" 12 кг ")},
      {Value("-"), Value("-")},
      {Value("."), Value(".")},
      {Value("99999999999999999999"), Value("99999999999999999999")},
      {Value(12), Value(12)},
      {Value(2.5), Value(2.5)},
      {Value(true), Value(true)},
      {Value(""), Value("")},
      {Value(), Value()},
      {Value(DateTime{2024, 1, 31}), Value(DateTime{2024, 1, 31})},
      // Every white space of the shared set trims, whichever bytes encode it.
      {Value("\u30001 000\u2003"), Value(1000)},
      {Value("\u1680 7\u0085"), Value(7)},
      {Value("\u205F2,5\u202F"), Value(2.5)},
      {Value("12a"), Value("12a")},
      {Value("1\u20002"), Value("1\u20002")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_text(c.input));
    EXPECT_EQ(MarkItem::coerce_number(c.input), c.expected);
  }
}

TEST(MarkItemTest, SignificantFieldsOfChosenNamesAndDefaults) {
  const auto table = table_of({"Масса", "Кол."});
  // The mass is 30,5 as an attribute but 15,5 as a raw cell, so the results below show which
  // source was read.
  const MarkItem item(FieldMap{{"mark", Value("Б-1")},
                               {"quantity", Value(2)},
                               {"weight_total", Value("30,5")},
                               {"revision", Value("02")},
                               {"ral_color", Value("7035")}},
                      5, RawFields(table, {Value("15,5"), Value("2 шт")}));

  const std::vector<std::string> chosen = {"Масса", "mark", "Кол.", "revision", "Масса", "нет такого"};
  // Names found among the raw headers read the cell, so the mass gives 15.5; "mark" and "revision"
  // are not headers and fall back to the attributes. A name known to neither keeps its place with
  // none.
  const FieldMap picked = item.get_significant_fields(&chosen);
  ASSERT_EQ(picked.size(), 5u);  // a repeated name gives one entry
  EXPECT_EQ(picked.items()[0].second, Value(15.5));
  EXPECT_EQ(picked.items()[1].second, Value("Б-1"));
  EXPECT_EQ(picked.items()[2].second, Value("2 шт"));
  EXPECT_EQ(picked.items()[3].second, Value(2));  // the text "02" reads as the integer 2
  EXPECT_TRUE(picked.items()[4].second.is_none());

  const std::vector<std::string> none;
  // An empty list of names counts as no list, and both calls give the nine default fields. These
  // come from the attributes: the mass is 30.5 and the quantity 2, whatever the raw cells say.
  for (const FieldMap& defaults : {item.get_significant_fields(), item.get_significant_fields(&none)}) {
    ASSERT_EQ(defaults.size(), 9u);
    EXPECT_EQ(defaults.items()[0].first, "Количество");
    EXPECT_EQ(defaults.items()[0].second, Value(2));
    EXPECT_EQ(defaults.items()[1].second, Value(30.5));
    EXPECT_EQ(defaults.items()[3].first, "Ревизия");
    EXPECT_EQ(defaults.items()[3].second, Value("02"));  // not coerced
    EXPECT_EQ(defaults.items()[5].second, Value("7035"));
    EXPECT_EQ(defaults.items()[8].first, "Площадь грунт [м2]");
  }
}

TEST(MarkItemTest, OneSelectionReadsItemsOfManyHeaderTablesByTheirOwnColumns) {
  // More tables than the selection keeps column positions for, visited twice, so that positions are
  // dropped and found again; each table orders the headers its own way and lacks one of them.
  const std::vector<std::string> all = {"Масса", "Кол.", "Покрытие", "Длина"};
  std::vector<ItemPtr> items;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t t = 0; t < 10; ++t) {
      std::vector<std::string> headers;
      // Skips one position and rotates the rest by t. For t = 1, position 1 is skipped and
      // positions 0, 2 and 3 give "Кол.", "Длина" and "Масса", so "Покрытие" is the header this
      // table lacks.
      for (std::size_t k = 0; k < all.size(); ++k) {
        if (k != t % all.size()) headers.push_back(all[(k + t) % all.size()]);
      }
      std::vector<Value> cells;
      for (std::size_t k = 0; k < headers.size(); ++k) {
        // Alternates integers with decimal-comma texts, so that coercion has work to do: for t = 1
        // the cells are 10, "11,5" and 12. The numbers also differ by column, which exposes a read
        // from the wrong one.
        cells.push_back(k % 2 ? Value(std::to_string(t * 10 + k) + ",5") : Value(static_cast<int>(t * 10 + k)));
      }
      items.push_back(std::make_shared<const MarkItem>(
          FieldMap{{"mark", Value("Б-" + std::to_string(t))}, {"quantity", Value(static_cast<int>(t))}}, 1,
          RawFields::from_columns(table_of(headers), cells)));
    }
  }
  const std::vector<std::string> chosen = {"Длина", "quantity", "Масса", "Длина", "Кол.", "нет такого", "Покрытие"};
  const FieldSelection selection(&chosen);
  ASSERT_EQ(selection.names().size(), 6u);  // the repeat is dropped
  // One buffer serves all items, so each call has to replace what the previous item left in it;
  // the size check below would catch values that were merely appended.
  FieldValues values;
  for (const ItemPtr& it : items) {
    ASSERT_TRUE(it->significant_values(selection, values));
    ASSERT_EQ(values.size(), selection.names().size());
    for (std::size_t k = 0; k < values.size(); ++k) {
      const std::string& name = selection.names()[k];
      SCOPED_TRACE(name);
      // Works out the expected value the slow way, by looking the name up in this item's own cells
      // and falling back to the attribute, to check the positions the selection remembers.
      const Value* cell = it->raw_fields().find(name);
      EXPECT_EQ(values[k], MarkItem::coerce_number(cell ? *cell : it->get_attribute(name)));
    }
  }
}

TEST(MarkItemTest, TextFormQuotesMarkAndDp) {
  // The dp was given as the integer 3 but is held as text, hence the quotes around it and none
  // around the quantity.
  EXPECT_EQ(MarkItem(FieldMap{{"mark", Value("A-12")}, {"dp", Value(3)}, {"quantity", Value(2)}}, 15).to_string(),
            "<MarkItem mark='A-12' dp='3' qty=2 row=15>");
  // A mark with an apostrophe is put in double quotes, and its backslash is doubled: O'B\1 is
  // shown as "O'B\\1".
  EXPECT_EQ(MarkItem(FieldMap{{"mark", Value("O'B\\1")}}, 1).to_string(),
            "<MarkItem mark=\"O'B\\\\1\" dp='' qty=0 row=1>");
}

TEST(MarkItemTest, SerialisedItemsOfOneReadShareTheirHeaderTable) {
  const auto table = table_of({"марка", "масса", "марка"});
  std::vector<MarkItem> items;
  items.emplace_back(FieldMap{{"mark", Value("Б-1")}, {"weight_total", Value(12.5)}, {"fire_resistance", Value("R15")}},
                     4, RawFields::from_columns(table, {Value("Б-1"), Value(12.5), Value("Б-1а")}));
  items.emplace_back(FieldMap{{"mark", Value("Б-2")}, {"quantity", Value(3)}}, 5,
                     RawFields::from_columns(table, {Value("Б-2"), Value(), Value()}));

  // Written and read back as the worker's messages are: with the reader that refuses lengths beyond the bytes.
  const std::string bytes = message_bytes(items);
  std::vector<MarkItem> loaded;
  {
    // The items are read in one archive, which is what allows them to share a table afterwards. No
    // bytes may remain, or writer and reader would disagree about the layout.
    MessageInputArchive in(bytes);
    in(loaded);
    EXPECT_EQ(in.remaining(), 0u);
  }
  ASSERT_EQ(loaded.size(), 2u);
  // The two loaded items must point to one table object; against the original table only the
  // contents are compared, since loading builds a new one.
  EXPECT_EQ(loaded[0].raw.table(), loaded[1].raw.table());
  EXPECT_EQ(loaded[0].raw_headers(), table->headers());
  // The repeated header keeps its meaning after loading: the right-hand value at the first place.
  EXPECT_EQ(*loaded[0].raw_fields().find("марка"), Value("Б-1а"));
  EXPECT_EQ(loaded[0].raw_fields().key_at(0), "марка");
  EXPECT_EQ(loaded[0].to_string(), items[0].to_string());
  EXPECT_EQ(loaded[0].weight_total, 12.5);
  EXPECT_EQ(loaded[0].get_attribute("fire_resistance"), Value("R15"));
  EXPECT_EQ(loaded[1].quantity, 3);
  EXPECT_EQ(loaded[1].row_number(), 5);
}

TEST(MarkItemTest, RawCellsThatDoNotMatchTheirTableAreRefusedOnLoad) {
  // One cell too few and one too many for a table of two headers. The constructor takes the cells
  // as given, where from_columns would fill a short row, so the mismatch gets into the message and
  // has to be caught on load.
  for (const std::size_t values : {1u, 3u}) {
    SCOPED_TRACE(values);
    const std::string bytes = message_bytes(
        std::vector<MarkItem>{MarkItem(FieldMap{}, 1, RawFields(table_of({"a", "b"}), std::vector<Value>(values)))});
    MessageInputArchive in(bytes);
    std::vector<MarkItem> loaded;
    EXPECT_THROW(in(loaded), std::runtime_error);
  }
}

}  // namespace
}  // namespace zelpan
