/*
 * Checks how the monitor reads numbers from cells and turns them back into text. The lenient
 * reader accepts decimal commas and grouping blanks and falls back to zero, the formatter rounds
 * and trims, and the comparison decides whether a pair shows as one number or with an arrow.
 * Header normalising and the recognition of area columns are covered as well.
 */
#include "view/monitor_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/value_print.h"
#include "view/number_text.h"

namespace zelpan {
namespace {

// A default Value is the empty cell, which several functions here treat differently from an empty
// string.
const Value kNone;

TEST(MonitorNumbersTest, HeaderFormIsTrimmedLoweredAndCollapsed) {
  // Zero and false give an empty form just like a missing header, while 12 becomes text. No-break
  // spaces, tabs and line breaks collapse as blanks do, and ё turns into е.
  const std::vector<std::pair<Value, std::string>> cases = {
      {kNone, ""},
      {Value(""), ""},
      {Value(0), ""},
      {Value(false), ""},
      {Value("  Масса,\u00a0КГ  "), "масса, кг"},
      {Value("Ёмкость\t\n кол-во"), "емкость кол-во"},
      {Value("A  B"), "a b"},
      {Value(12), "12"},
  };
  for (const auto& [header, form] : cases) EXPECT_EQ(_norm_h(header), form) << to_text(header);
}

TEST(MonitorNumbersTest, LenientReadingNeverFails) {
  // Blanks are removed and a comma becomes a point before reading, so 1 234,5 gives 1234.5. One
  // underscore between digits is accepted, but a doubled or leading one spoils the number. What
  // cannot be read gives 0.0, so a caller cannot tell it from a true zero.
  const std::vector<std::pair<Value, double>> cases = {
      {kNone, 0.0},
      {Value(true), 1.0},
      {Value(7), 7.0},
      {Value(2.5), 2.5},
      {Value("12,5"), 12.5},
      {Value(" 1 234,5 "), 1234.5},
      {Value("1\u00a0234,5"), 1234.5},
      {Value("1,234.5"), 0.0},  // two points once the comma is one
      {Value("12 кг"), 0.0},
      {Value("—"), 0.0},
      {Value(""), 0.0},
      {Value("1e3"), 1000.0},
      {Value("1_000"), 1000.0},
      {Value("1__000"), 0.0},
      {Value("_1"), 0.0},
      {Value("'12"), 0.0},
      {Value("\u22125"), 0.0},  // the minus sign U+2212
      {Value(".5"), 0.5},
      {Value("5."), 5.0},
  };
  for (const auto& [value, number] : cases) EXPECT_EQ(_safe_float(value), number) << to_text(value);
  EXPECT_EQ(_safe_float(Value("-inf")), -std::numeric_limits<double>::infinity());
  // Too large an exponent gives infinity and too small a one gives zero, neither of them an error.
  EXPECT_EQ(_safe_float(Value("1e999")), std::numeric_limits<double>::infinity());
  EXPECT_EQ(_safe_float(Value("-1e-999")), 0.0);
  // NaN is not equal even to itself, so EXPECT_EQ could not check it.
  EXPECT_TRUE(std::isnan(_safe_float(Value("NaN"))));
  EXPECT_EQ(read_lenient_number("0.000e5000"), 0.0);  // zero digits stay zero however large the exponent
  // Unlike _safe_float, read_lenient_number returns nullopt for unreadable text, which keeps it
  // apart from zero.
  EXPECT_EQ(read_lenient_number("1e"), std::nullopt);
  EXPECT_EQ(read_lenient_number("."), std::nullopt);
  EXPECT_EQ(read_lenient_number("infinit"), std::nullopt);
}

TEST(MonitorNumbersTest, ScalarText) {
  struct Case {
    Value value;
    std::optional<int> decimals;
    std::string text;
  };
  // Without a decimals count, a number very close to a whole one prints as whole, and others get
  // up to six decimals with trailing zeros cut. That is why -0.0000001 keeps its sign as -0 while
  // the much smaller -0.0000000001 prints as 0. Text that does not read directly as a number, such
  // as 1 234,5, passes through unchanged.
  const std::vector<Case> cases = {
      {kNone, std::nullopt, "-"},
      {Value(1234.5), std::nullopt, "1234.5"},
      {Value(1234.0), std::nullopt, "1234"},
      {Value(1234), std::nullopt, "1234"},
      {Value(2.0000000001), std::nullopt, "2"},
      {Value(0.1 + 0.2), std::nullopt, "0.3"},
      {Value(1.0 / 3.0), std::nullopt, "0.333333"},
      {Value(123456.7890123), std::nullopt, "123456.789012"},
      {Value(0.0000004), std::nullopt, "0"},
      {Value(-0.0000001), std::nullopt, "-0"},
      {Value(-0.0000000001), std::nullopt, "0"},
      {Value(true), std::nullopt, "1"},
      {Value(" 7.50 "), std::nullopt, "7.5"},
      {Value("1 234,5"), std::nullopt, "1 234,5"},
      {Value("   "), std::nullopt, "-"},
      {Value(1e20), std::nullopt, "100000000000000000000"},
      {Value(1234.5678), 1, "1234.6"},
      {Value(1234.5678), 3, "1234.568"},
      {Value(1234.0), 1, "1234"},
      {Value(12.25), 1, "12.2"},  // an exact tie goes to the even digit
      {Value(12.35), 1, "12.3"},  // stored just below the tie
      {Value(12.05), 1, "12.1"},  // stored just above the tie
      {Value(0.04), 1, "0"},
      {Value(-0.04), 1, "-0"},
      {Value(0.0005), 3, "0.001"},
      {Value(1.0005), 3, "1"},
      {Value("inf"), std::nullopt, "inf"},  // non-finite numbers never fail a fill
      {Value("-Infinity"), 1, "-inf"},
      {Value("nan"), std::nullopt, "nan"},
  };
  for (const Case& c : cases) {
    // In a failure message, -1 stands for no decimals count.
    EXPECT_EQ(_fmt_scalar(c.value, c.decimals), c.text) << to_text(c.value) << " at " << c.decimals.value_or(-1);
  }
}

TEST(MonitorNumbersTest, DisplayEqualityAndPairs) {
  struct Equal {
    Value old_v, new_v;
    std::optional<int> decimals;
    bool equal;
  };
  // With decimals, rounded values are compared: 10.04 and 10.01 both become 10.0, but 10.06
  // becomes 10.1. The pair -0.04 and 0.04 counts as equal although the formatter prints -0 and 0,
  // so equality is not a comparison of the texts.
  const std::vector<Equal> equal = {
      {kNone, kNone, 1, true},
      {kNone, Value(1), 1, false},
      {Value(1.0), Value(1.0000000005), std::nullopt, true},
      {Value(1.0), Value(1.000000002), std::nullopt, false},
      {Value(10.04), Value(10.01), 1, true},
      {Value(10.04), Value(10.06), 1, false},
      {Value(12.25), Value(12.35), 1, false},
      {Value("12,5"), Value(12.5), std::nullopt, true},
      {Value("abc"), Value("xyz"), std::nullopt, true},  // both read as 0.0
      {Value(-0.04), Value(0.04), 1, true},
  };
  for (const Equal& c : equal) {
    EXPECT_EQ(_same_display_number(c.old_v, c.new_v, c.decimals), c.equal) << to_text(c.old_v) << " " << to_text(c.new_v);
  }
  struct Pair {
    Value old_v, new_v;
    std::optional<int> decimals;
    std::string text;
  };
  // An empty Value on one side leaves the other number alone, but an empty string is kept as a
  // side and gives -→5. Rounding can also widen a gap: 1523.46 and 1523.44 lie 0.02 apart yet show
  // as 1523.5→1523.4.
  const std::vector<Pair> pairs = {
      {kNone, kNone, 1, "-"},
      {kNone, Value(15.0), 1, "15"},
      {Value(15.0), kNone, 1, "15"},
      {Value(12.34), Value(15.0), 1, "12.3→15"},
      {Value(12.34), Value(12.31), 1, "12.3"},
      {Value(1523.46), Value(1523.44), 1, "1523.5→1523.4"},
      {Value(1000.0), Value(1000.04), 1, "1000"},
      {Value(2), Value(3), std::nullopt, "2→3"},
      {Value(""), Value(5), std::nullopt, "-→5"},
  };
  for (const Pair& c : pairs) EXPECT_EQ(_format_delta_pair(c.old_v, c.new_v, c.decimals), c.text);
  // The last argument replaces the hyphen when both sides are empty.
  EXPECT_EQ(_format_delta_pair(kNone, kNone, 1, "—"), "—");
}

TEST(MonitorNumbersTest, AreaQuantityColumns) {
  // Area with a Latin m2 is not enough, and mq has to stand apart from the word before it: Area mq
  // passes, Areamq does not. An empty header is no area column.
  const std::vector<std::pair<Value, bool>> cases = {
      {Value("Painting Qty (m2)"), true},  {Value("Coating System1 Qty"), true},
      {Value("Coating\u00a0Qty"), true},   {Value("Площадь окраски, м2"), true},
      {Value("Площадь, М²"), true},        {Value("Area (MQ)"), true},
      {Value("Area mq"), true},            {Value("Areamq"), false},
      {Value("Area, m2"), false},          {Value("Сечение, мм2"), true},
      {kNone, false},
  };
  for (const auto& [header, area] : cases) EXPECT_EQ(_is_area_qty_field(header), area) << to_text(header);
}

}  // namespace
}  // namespace zelpan
