#include "core/value.h"

#include <gtest/gtest.h>

#include "core/numbers.h"

namespace zelpan {
namespace {

TEST(ValueTest, TextFormFollowsTheSystemLayout) {
  struct Case {
    Value value;
    const char* text;
  };
  const Case cases[] = {
      {Value(12), "12"},
      {Value(-7), "-7"},
      {Value(12.0), "12.0"},
      {Value(100000.0), "100000.0"},
      {Value(1e16), "1e+16"},
      {Value(1.5e16), "1.5e+16"},
      {Value(9999999999999998.0), "9999999999999998.0"},
      {Value(1e-05), "1e-05"},
      {Value(0.0001), "0.0001"},
      {Value(0.1 + 0.2), "0.30000000000000004"},
      {Value(-0.0), "-0.0"},
      {Value(2.5), "2.5"},
      {Value(123456.789), "123456.789"},
      {Value(1e300), "1e+300"},
      {Value(-2.5e-7), "-2.5e-07"},
      {Value(true), "True"},
      {Value(false), "False"},
      {Value("Марка"), "Марка"},
      {Value(DateTime{2024, 1, 31, 8, 5, 0, 0}), "2024-01-31 08:05:00"},
      {Value(), "None"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_text(c.value), c.text);
  }
}

TEST(ValueTest, LooseEqualityComparesNumbersByValue) {
  EXPECT_TRUE(values_equal(Value(1), Value(1.0)));
  EXPECT_TRUE(values_equal(Value(true), Value(1)));
  EXPECT_TRUE(values_equal(Value(), Value()));
  EXPECT_FALSE(values_equal(Value(), Value("")));
  EXPECT_FALSE(values_equal(Value("1"), Value(1)));
  EXPECT_FALSE(values_equal(Value(9007199254740993LL), Value(9007199254740992LL)));
  EXPECT_FALSE(Value(1) == Value(1.0));
}

TEST(ValueTest, BlankAndEmpty) {
  EXPECT_TRUE(is_blank(Value()));
  EXPECT_TRUE(is_blank(Value("")));
  EXPECT_TRUE(is_blank(Value(0)));
  EXPECT_TRUE(is_blank(Value(0.0)));
  EXPECT_TRUE(is_blank(Value(false)));
  EXPECT_FALSE(is_blank(Value(" ")));
  EXPECT_FALSE(is_blank(Value(DateTime{})));
  EXPECT_TRUE(is_empty_value(Value("")));
  EXPECT_FALSE(is_empty_value(Value(0)));
}

}  // namespace
}  // namespace zelpan
