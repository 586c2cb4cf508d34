/*
 * Checks how a cell value becomes display text: numbers are tidied, other text is only trimmed,
 * and blanks become a dash.
 */
#include "view/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelpan {
namespace {

// Numbers keep three decimals at most and lose trailing zeros. A value very close to a whole
// number is shown as that number, so -0.0000000001 gives "0", while -0.0004 is only rounded and
// keeps its sign.
TEST(DisplayTextTest, NumbersAsShownAndTextsAsTyped) {
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(), "-"},
      {Value(""), "-"},
      {Value("  \t"), "-"},
      {Value(3.0), "3"},
      {Value("12,50"), "12.5"},
      {Value(2.0000000001), "2"},
      {Value(1234.5678), "1234.568"},
      {Value(0.1 + 0.2), "0.3"},
      {Value("1,234.5"), "1,234.5"},  // not a number once the comma is a point: as typed
      {Value("  abc  "), "abc"},
      {Value(true), "1"},
      {Value(-0.0000000001), "0"},
      {Value(-0.0004), "-0"},
      {Value("inf"), "inf"},
      {Value(7), "7"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(_disp(value), text) << to_text(value);
  EXPECT_EQ(_disp(Value(7), " м²"), "7 м²");
  EXPECT_EQ(_disp(Value("12,5"), " кг"), "12.5 кг");
  EXPECT_EQ(_disp(Value(""), " кг"), "-");  // no suffix on the dash
  EXPECT_EQ(_disp(Value(" Б-1 "), " шт"), "Б-1 шт");
}

}  // namespace
}  // namespace zelpan
