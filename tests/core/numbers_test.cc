/*
 * Pins down how text becomes a number and a number becomes text. The grammar tests feed table rows
 * or single literals to the parsers, where an empty optional means the text was rejected; the
 * later ones check rounding and the way back from printed text. The tests share no state and can
 * run in any order.
 */
#include "core/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace zelpan {
namespace {

TEST(NumbersTest, DecimalGrammar) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"12", 12.0},         {" -3.5 ", -3.5},    {"+.5", 0.5},         {"5.", 5.0},
      {"1e3", 1000.0},      {"1E-2", 0.01},      {"\u00A012\u2003", 12.0},
      {"", std::nullopt},   {".", std::nullopt}, {"1,5", std::nullopt}, {"1 000", std::nullopt},
      {"e5", std::nullopt}, {"1e", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
      {"Infinity", std::nullopt}, {"1e400", std::nullopt}, {"0x10", std::nullopt}, {"1_000", std::nullopt},
      {"--1", std::nullopt}, {"1e-400", 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_decimal(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(parse_decimal(" 1", false), std::nullopt);
  // -1e-400 underflows to negative zero. EXPECT_EQ takes 0.0 and -0.0 as equal, so only the sign
  // bit shows that the minus survived.
  EXPECT_TRUE(std::signbit(*parse_decimal("-1e-400")));
}

TEST(NumbersTest, IntegerGrammar) {
  EXPECT_EQ(parse_integer(" 42 "), 42);
  EXPECT_EQ(parse_integer("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse_integer("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_integer("4.0"), std::nullopt);
  EXPECT_EQ(parse_integer("+"), std::nullopt);
  EXPECT_EQ(parse_integer("٣"), std::nullopt);
}

TEST(NumbersTest, FixedAndRoundingAreHalfEvenOnTheBinaryValue) {
  // The double nearest to 2.675 lies slightly below it, so this is no tie and goes down; 0.125 and
  // 0.375 are exact ties and go to the even digits 2 and 8.
  EXPECT_EQ(format_fixed(2.675, 2), "2.67");
  EXPECT_EQ(format_fixed(0.125, 2), "0.12");
  EXPECT_EQ(format_fixed(0.375, 2), "0.38");
  EXPECT_EQ(format_fixed(-1.5, 0), "-2");
  EXPECT_EQ(round_half_even(2.5), 2.0);
  EXPECT_EQ(round_half_even(3.5), 4.0);
  EXPECT_EQ(round_half_even(0.0625, 3), 0.062);
  EXPECT_EQ(round_half_even(1234.5, -1), 1230.0);
  EXPECT_EQ(round_half_even(1235.0, -1), 1240.0);
}

TEST(NumbersTest, ShortestRoundTrip) {
  for (double d : {0.1, 1.0 / 3.0, 123456789.125, 5e-324, 1.7976931348623157e308, 1e15, 1e-4}) {
    const std::string text = format_double(d);
    EXPECT_EQ(parse_decimal(text), d) << text;
  }
}

}  // namespace
}  // namespace zelpan
