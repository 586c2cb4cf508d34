/*
 * Table-driven checks of the functions that turn the raw text and numbers of cells into text,
 * dates, references and column letters. Inputs sit beside their expected results, and the loops
 * stream the input into the failure message to show which entry broke. The tests share no state,
 * and the EXPECT checks do not stop a test, so one bad entry does not hide the later ones.
 */
#include "xlsx/cell_values.h"

#include <gtest/gtest.h>

#include "support/value_print.h"
#include "xlsx/reader.h"

namespace zelpan::xlsx::detail {
namespace {

TEST(XlsxCellValuesTest, EscapesDecodeLeftToRight) {
  struct Case {
    const char* stored;
    const char* text;
  };
  // Decoded output is not scanned again: in "_x005F_x0041_" the first seven characters become "_",
  // and the remaining "x0041_" has no opening underscore, so it stays text. Sequences without four
  // hex digits and a closing underscore are kept as they are.
  const Case cases[] = {
      {"Строка_x000D_", "Строка\r"},
      {"a_x000A_b", "a\nb"},
      {"_x005F_x0041_", "_x0041_"},       // an escaped underscore protects what follows
      {"__x0041_", "_A"},
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // a surrogate pair is one code point
      {"_xD800_x", "\xEF\xBF\xBD" "x"},       // a lone surrogate becomes U+FFFD
      {"_xDC00_", "\xEF\xBF\xBD"},
      {"_x0041", "_x0041"},
      {"_xZZ41_", "_xZZ41_"},
      {"_x04_", "_x04_"},
      {"x_x0410_y_x0411_", "xАyБ"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string s = c.stored;
    decode_escapes(s);
    EXPECT_EQ(s, c.text) << c.stored;
  }
  std::string tail = "_x0041__x0042_";
  // The second argument is the offset where decoding starts. The first escape fills bytes 0 to 6,
  // so starting at 7 leaves it untouched and decodes only the second.
  decode_escapes(tail, 7);
  EXPECT_EQ(tail, "_x0041_B");
}

TEST(XlsxCellValuesTest, DateFormatCodes) {
  struct Case {
    const char* code;
    bool is_date;
  };
  // A date letter counts only as a live format symbol, not inside quotes, in a colour or locale
  // bracket, or after a backslash, "_" or "*". Bracketed elapsed time such as "[h]" does count,
  // though "[Red]" with its "d" does not.
  const Case cases[] = {
      {"dd.mm.yyyy", true},
      {"DD/MM/YY", true},
      {"hh:mm", true},
      {"[h]:mm:ss", true},
      {"[mm]:ss", true},
      {"[$-419]d mmmm yyyy", true},
      {"yyyy-mm-dd;@", true},
      {"General", false},
      {"0.00", false},
      {"#,##0", false},
      {"0.00E+00", false},
      {"@", false},
      {"0.0 \"дней\"", false},
      {"0 \"mm\"", false},
      {"[Red]0.00", false},
      {"[$-409]0.00", false},
      {"\\d0", false},
      {"0_h", false},
      {"*d0", false},
      {"0.00;[Red]dd", false},  // only the first section counts
      {"#,##0 \"руб.\";-#,##0 \"руб.\"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_date_format_code(c.code), c.is_date) << c.code;

  // Running past both ranges checks their outer neighbours too: 13, 23, 44 and 48 must not be
  // dates.
  for (int id = 0; id < 60; ++id) {
    const bool expected = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
    EXPECT_EQ(is_builtin_date_format(id), expected) << id;
  }
}

TEST(XlsxCellValuesTest, SerialsInBothDateSystems) {
  struct Case {
    double serial;
    bool date1904;
    std::optional<DateTime> expected;
  };
  // Serials 1 to 59 lie one day later than a plain count from 30 December 1899, so 59 and 60 both
  // give 28 February. Time is rounded to milliseconds: the extra 0.0000001 of a day is 8.64 ms and
  // gives 9000 microseconds. The 1904 serial for the same day is 1462 lower.
  const Case cases[] = {
      {1, false, DateTime{1900, 1, 1}},
      {59, false, DateTime{1900, 2, 28}},
      {60, false, DateTime{1900, 2, 28}},  // the 29 February 1900 that the 1900 system counts
      {61, false, DateTime{1900, 3, 1}},
      {45322, false, DateTime{2024, 1, 31}},
      {45322.336805555555, false, DateTime{2024, 1, 31, 8, 5, 0}},
      {45322.5000001, false, DateTime{2024, 1, 31, 12, 0, 0, 9000}},
      {0.5, false, DateTime{1899, 12, 30, 12}},  // a time alone sits on day zero
      {0, false, DateTime{1899, 12, 30}},
      {-1, false, DateTime{1899, 12, 29}},
      {2958465, false, DateTime{9999, 12, 31}},
      {2958466, false, std::nullopt},
      {1e300, false, std::nullopt},
      {0, true, DateTime{1904, 1, 1}},
      {59, true, DateTime{1904, 2, 29}},
      {43860, true, DateTime{2024, 1, 31}},
      {43860.75, true, DateTime{2024, 1, 31, 18}},
  };
  for (const Case& c : cases) {
    // The suffix tells apart serials such as 0 and 59, which are tested in both date systems.
    EXPECT_EQ(serial_to_datetime(c.serial, c.date1904), c.expected) << c.serial << (c.date1904 ? " 1904" : "");
  }
}

TEST(XlsxCellValuesTest, IsoDatesOfDateCells) {
  // Supplies the date when the text holds only a time, as "08:05:30" does.
  const DateTime day_zero{1899, 12, 30};
  struct Case {
    const char* text;
    std::optional<DateTime> expected;
  };
  // A zone suffix is accepted but not applied: 08:05 with +03:00 stays 08:05.
  const Case cases[] = {
      {"2024-01-31", DateTime{2024, 1, 31}},
      {"2024-01-31T08:05:00", DateTime{2024, 1, 31, 8, 5}},
      {"2024-01-31T08:05:00Z", DateTime{2024, 1, 31, 8, 5}},
      {"2024-01-31T08:05:00.25", DateTime{2024, 1, 31, 8, 5, 0, 250000}},
      {"2024-01-31T08:05:00+03:00", DateTime{2024, 1, 31, 8, 5}},
      {"2024-01-31T08:05", DateTime{2024, 1, 31, 8, 5}},
      {"08:05:30", DateTime{1899, 12, 30, 8, 5, 30}},
      {"2024-02-30", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-01-31T25:00:00", std::nullopt},
      {"31.01.2024", std::nullopt},
      {"2024-01-31 garbage", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_iso_datetime(c.text, day_zero), c.expected) << c.text;
}

TEST(XlsxCellValuesTest, ReferencesAndNumbers) {
  std::int64_t row = 0, col = 0;
  EXPECT_EQ(parse_cell_ref("B12", row, col), RefStatus::kOk);
  EXPECT_EQ(row, 12);
  EXPECT_EQ(col, 2);
  // Letters are base-26 digits with A as 1, in either case: XFD is 24*676 + 6*26 + 4 = 16384, the
  // last column.
  EXPECT_EQ(parse_cell_ref("xfd1048576", row, col), RefStatus::kOk);
  EXPECT_EQ(col, kMaxCols);
  EXPECT_EQ(row, kMaxRows);
  EXPECT_EQ(parse_cell_ref("XFE1", row, col), RefStatus::kOutOfRange);
  EXPECT_EQ(parse_cell_ref("A1048577", row, col), RefStatus::kOutOfRange);
  // Well-formed references too long for a 64-bit integer must still report out of range, not wrap
  // round to a valid cell.
  EXPECT_EQ(parse_cell_ref("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA1", row, col), RefStatus::kOutOfRange);
  EXPECT_EQ(parse_cell_ref("A99999999999999999999999999", row, col), RefStatus::kOutOfRange);
  // Rows count from 1, so "A0" is malformed rather than out of range.
  for (const char* bad : {"", "A", "1", "1A", "A0", "A1B", "$A$1", "A 1", "Б1"}) {
    EXPECT_EQ(parse_cell_ref(bad, row, col), RefStatus::kMalformed) << bad;
  }

  struct Case {
    const char* text;
    std::optional<Value> value;
  };
  // Whole numbers that fit 64 bits are expected as integers; one too large for that falls back to
  // a double, as with 1e20.
  const Case numbers[] = {
      {"12", Value(12)},
      {"-7", Value(-7)},
      {"12.0", Value(12.0)},
      {"1.5E3", Value(1500.0)},
      {"1e-05", Value(1e-05)},
      {" 3 ", Value(3)},
      {"9223372036854775807", Value(static_cast<long long>(9223372036854775807LL))},
      {"99999999999999999999", Value(1e20)},
      {"abc", std::nullopt},
      {"1,5", std::nullopt},
      {"inf", std::nullopt},
      {"1e999", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : numbers) {
    Value v;
    EXPECT_EQ(parse_cell_number(c.text, v), c.value.has_value()) << c.text;
    // The value is compared only when a parse should succeed; for refused text only the false
    // result matters.
    if (c.value) {
      EXPECT_EQ(v, *c.value) << c.text;
    }
  }
}

TEST(XlsxCellValuesTest, ColumnLetters) {
  // There is no zero digit, so lengths change after 26 and 702: 703 is 676 + 26 + 1, "AAA". Column
  // 0 gives empty text.
  const std::pair<std::int64_t, const char*> cases[] = {
      {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}, {16384, "XFD"}, {0, ""},
  };
  for (const auto& [col, letters] : cases) EXPECT_EQ(column_letter(col), letters) << col;
}

}  // namespace
}  // namespace zelpan::xlsx::detail
