// Row and cell services of the profile-driven reader.

#include <gtest/gtest.h>

#include "parser/excel_parser_v2.h"
#include "support/value_print.h"

namespace zelpan {
namespace {

using P = UniversalExcelParser;
using Row = SheetRow;

const Value e;  // an empty cell

// A main header is carried to the right over blank cells until the next main text, which is how a
// merged cell reaches its sub-headers.
TEST(UniversalRowServicesTest, HeaderMapJoinsMainAndSubHeadersAndCarriesMergedCells) {
  struct Case {
    const char* what;
    Row main;
    Row sub;
    HeaderMap expected;
  };
  // In the first case column 3 has no main text of its own and takes "Масса, кг" from column 2.
  // Column 5 is blank in both rows and gets no entry, although "Кол-во" is carried past it to
  // column 6. The pair "\r\n" turns into two spaces, one for each character.
  const Case cases[] = {
      {"merged main cell over two sub-headers",
       {Value("Марка"), Value("Масса, кг"), e, Value("Кол-во"), e, e},
       {e, Value("1 шт"), Value("всех"), e, e, Value("Примечание")},
       {{1, "марка"}, {2, "масса, кг 1 шт"}, {3, "масса, кг всех"}, {4, "кол-во"}, {6, "кол-во примечание"}}},
      {"no sub row", {Value("Марка"), Value("Масса"), e}, {}, {{1, "марка"}, {2, "масса"}}},
      {"a longer sub row",
       {Value("Марка")},
       {e, Value("всех"), Value("1 шт")},
       {{1, "марка"}, {2, "марка всех"}, {3, "марка 1 шт"}}},
      {"a sub-header before any main text stands alone",
       {e, Value("Марка")},
       {Value("Всех")},
       {{1, "всех"}, {2, "марка"}}},
      {"line breaks become spaces, inner spaces stay",
       {Value("Масса\nкг"), Value("Кол-во\r\nшт"), Value("Вес  нетто"), Value("Ёмкость")},
       {},
       {{1, "масса кг"}, {2, "кол-во  шт"}, {3, "вес  нетто"}, {4, "ёмкость"}}},
      {"numbers and dates are headers too", {Value(12), Value(2.5)}, {}, {{1, "12"}, {2, "2.5"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(P::build_header_map_from_rows(c.main, c.sub), c.expected);
  }
}

TEST(UniversalRowServicesTest, DataRowTestTellsDataFromSubHeaders) {
  struct Case {
    Row row;
    bool data;
  };
  // A row is data with three numbers, with two numbers and an identifier, or with two identifiers.
  // A unit text turns the row down, even inside a longer word such as "Штуцер". In the row with
  // the blank text two numbers remain, which is not enough without an identifier.
  const Case cases[] = {
      {{Value(101), Value(2), Value(15.5), Value("Б-12")}, true},          // three numbers
      {{Value(2), Value("3,5"), Value("Б-12")}, true},                    // two numbers and an identifier
      {{Value("Б-1"), Value("2/3")}, true},                               // two identifiers
      {{Value(1), Value("Балка Б1"), Value("12,5"), Value(3)}, true},     // "Балка Б1" is neither
      {{Value("1 000"), Value(2), Value(3)}, true},                       // spaces inside a cell are removed
      {{Value(1), Value(2), Value("10 шт")}, false},                      // a unit marks a sub-header
      {{Value(1), Value(2), Value("Штуцер")}, false},                     // "шт" inside a word
      {{Value("1 шт"), Value("Всех")}, false},
      {{Value("Марка"), Value("Масса")}, false},
      {{Value("1.2.3"), Value(1), Value("x")}, false},
      {{Value(" "), Value(1), Value(2)}, false},                          // an empty token counts as nothing
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(P::row_text_values(c.row));
    EXPECT_EQ(P::looks_like_data_row_values(c.row), c.data);
  }
  // Only the first 20 cells are looked at.
  Row late(20, e);
  // This is column 21. Within the first twenty cells the unit would turn the row down in spite of
  // its three numbers.
  late.push_back(Value("кг"));
  late[0] = Value(1);
  late[1] = Value(2);
  late[2] = Value(3);
  EXPECT_TRUE(P::looks_like_data_row_values(late));
}

TEST(UniversalRowServicesTest, NumberingRowNeedsEightFilledCellsMostlyShortIntegers) {
  auto numbers = [](int n) {
    Row row;
    for (int i = 1; i <= n; ++i) row.emplace_back(i);
    return row;
  };
  EXPECT_TRUE(P::looks_like_numbers_row_values(numbers(8)));
  EXPECT_TRUE(P::looks_like_numbers_row_values(numbers(21)));
  // Seven filled cells are too few, even if each one is a short integer.
  EXPECT_FALSE(P::looks_like_numbers_row_values(numbers(7)));
  // Six integers and two letters fill the needed eight cells, but a share of 75 % is too low.
  Row share = numbers(6);
  share.push_back(Value("A"));
  share.push_back(Value("B"));
  EXPECT_FALSE(P::looks_like_numbers_row_values(share));  // 6 of 8
  Row texts = numbers(8);
  // Digits stored as text count as well, and spaces around them are ignored.
  texts[0] = Value("1");
  texts[1] = Value(" 22 ");
  EXPECT_TRUE(P::looks_like_numbers_row_values(texts));
  Row floats = numbers(8);
  floats[0] = Value(1.0);
  floats[1] = Value(2.0);
  EXPECT_FALSE(P::looks_like_numbers_row_values(floats));  // "1.0" is no run of digits
  // Four digits are too long for a column number, which again leaves six of eight.
  Row long_numbers = numbers(8);
  long_numbers[0] = Value(1000);
  long_numbers[1] = Value(2000);
  EXPECT_FALSE(P::looks_like_numbers_row_values(long_numbers));
}

TEST(UniversalRowServicesTest, EmptyRowsAndCellPicks) {
  Row far(80, e);
  // The eighty blanks before it put this cell at index 80, just past the limit.
  far.push_back(Value("x"));
  EXPECT_TRUE(P::row_is_empty_values(far));  // column 81 is not looked at
  // A single space counts as content here, unlike the empty text below.
  EXPECT_FALSE(P::row_is_empty_values(Row{e, Value(" ")}));
  EXPECT_FALSE(P::row_is_empty_values(Row{Value(0)}));
  EXPECT_TRUE(P::row_is_empty_values(Row{e, Value("")}));
  EXPECT_TRUE(P::row_is_empty_values(Row{}));

  const Row row = {Value("a"), Value("b")};
  // Columns count from 1, so 2 is the second cell; 0 and numbers past the end give none.
  EXPECT_EQ(P::value_at(row, ColumnRef(std::int64_t{2})), Value("b"));
  EXPECT_TRUE(P::value_at(row, ColumnRef(std::int64_t{3})).is_none());
  EXPECT_TRUE(P::value_at(row, ColumnRef(std::int64_t{0})).is_none());
  // A list of columns has no single cell to return, so the result is none.
  EXPECT_TRUE(P::value_at(row, ColumnRef(std::vector<std::int64_t>{1, 2})).is_none());
  EXPECT_TRUE(P::value_at(row, ColumnRef()).is_none());
  EXPECT_TRUE(P::value_at(RowView(), 1).is_none());

  // Empty cells are left out and the rest joined by one space. The two spaces before 2.0 are the
  // trailing one of " a " and the joining one, since cells are not trimmed.
  EXPECT_EQ(P::row_text_values(Row{Value(" a "), e, Value(""), Value(2.0), Value(true)}), " a  2.0 True");
  EXPECT_EQ(P::row_text_values(Row{Value("a"), Value("b"), Value("c")}, 2), "a b");
}

TEST(UniversalRowServicesTest, KeyNormalisation) {
  struct Case {
    Value key;
    const char* mode;
    std::string expected;
  };
  // An unknown mode just trims, like "strip_only". "alpha_num" makes upper case and drops what is
  // not a digit or a letter of its ranges: 12.5 becomes "125", and "Ёж-1" loses its first letter,
  // because Ё lies outside А to Я. An empty cell gives an empty key.
  const Case cases[] = {
      {Value(" б-12 "), "upper", "Б-12"},     {Value(" б-12 "), "alpha_num", "Б12"},
      {Value(" б-12 "), "lower", "б-12"},     {Value(" б-12 "), "strip_only", "б-12"},
      {Value(" б-12 "), "whatever", "б-12"},  {Value("Ёж-1"), "alpha_num", "Ж1"},
      {Value(12.5), "alpha_num", "125"},      {Value("  ab-12 "), "upper", "AB-12"},
      {Value(), "upper", ""},                 {Value(), "strip_only", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_text(c.key) + " " + c.mode);
    EXPECT_EQ(P::normalize_key(c.key, c.mode), c.expected);
  }
}

TEST(UniversalRowServicesTest, NumbersTextsAndDataValues) {
  struct Number {
    Value v;
    double expected;
  };
  // A comma is read as a decimal point and an apostrophe is dropped, but a space inside the number
  // makes it unreadable. What cannot be read gives 0.0, and so do dates and booleans; true is not
  // 1.0.
  const Number numbers[] = {
      {Value("12,5"), 12.5},  {Value("1'234.5"), 1234.5}, {Value("1 234,5"), 0.0}, {Value("abc"), 0.0},
      {Value(7), 7.0},        {Value(" 3 "), 3.0},         {Value(true), 0.0},      {Value(), 0.0},
      {Value(""), 0.0},       {Value(DateTime{2024, 1, 1}), 0.0},
  };
  for (const Number& n : numbers) {
    SCOPED_TRACE(to_text(n.v));
    EXPECT_EQ(P::to_float(n.v), n.expected);
  }

  // The line break inside becomes a space before the ends are trimmed, so the two words stay
  // apart.
  EXPECT_EQ(P::norm(Value(" Вес\nНЕТТО\r ")), "вес нетто");
  EXPECT_EQ(P::norm(Value()), "");
  EXPECT_TRUE(P::has_value(Value(0)));
  EXPECT_TRUE(P::has_value(Value(" ")));
  EXPECT_FALSE(P::has_value(Value("")));

  // A text needs a letter or a digit to be data. A lone "ё" fails, as it lies outside the range а
  // to я. Spaces pass has_value but not this stricter test.
  for (const char* no : {"-", "***", "(", "ё", "  "}) EXPECT_FALSE(P::is_data_value(Value(no))) << no;
  for (const Value& yes : {Value("0"), Value("A"), Value("ж"), Value(0), Value(true)}) {
    EXPECT_TRUE(P::is_data_value(yes)) << to_text(yes);
  }
  EXPECT_FALSE(P::is_data_value(Value()));
}

}  // namespace
}  // namespace zelpan
