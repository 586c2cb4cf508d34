/*
 * Checks how two hex colours are blended and how one is parsed. The blend runs over a table of
 * colours and fractions. The parser is taken alone, because its two kinds of bad input end
 * differently: a text of the wrong length gives a default colour, while six characters that are
 * not hex digits throw.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <stdexcept>

#include "view/colour.h"

namespace zelpan {
namespace {

TEST(ColourBlendingTest, MixHexTruncatesEachChannelAndClampsTheFraction) {
  struct Case {
    const char* base;
    const char* target;
    double t;
    const char* expected;
  };
  // NaN compares false with both bounds, so the clamp needs a settled outcome for it: the result
  // is the target colour, as for 1.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"#000000", "#ffffff", 0.5, "#7f7f7f"},  // 127.5 truncated
      {"#ffffff", "#000000", 0.5, "#7f7f7f"},
      {"#000000", "#FFFFFF", 2.0, "#ffffff"},  // clamped to 1, written in lower case
      {"#000000", "#FFFFFF", -3.0, "#000000"},
      {"#000000", "#FFFFFF", nan, "#ffffff"},
      {"#7fa2cb", "#0d0c0b", 0.42, "#4f637a"},  // the busy strip's base line: 79, 99, 122
      {"#2f5aa6", "#ffffff", 0.18, "#5477b6"},  // its three segments
      {"#7fa2cb", "#ffffff", 0.34, "#aac1dc"},
      {"#2f5aa6", "#7fa2cb", 0.55, "#5b81ba"},
      {"#123456", "#abcdef", 0.0, "#123456"},
      {"bad", "#000000", 0.0, "#7fa2cb"},  // a malformed base reads as the border colour
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_mix_hex(c.base, c.target, c.t), c.expected) << c.base << " " << c.target << " " << c.t;
  }
}

// Length is counted after the blanks and the leading # signs are gone, so "######" is empty and
// falls back. It counts characters, not bytes: six Ж are twelve UTF-8 bytes, yet they reach the
// digit check and throw.
TEST(ColourBlendingTest, HexToRgbFallsBackOnlyForTheWrongLength) {
  const std::array<int, 3> border = {127, 162, 203};
  for (const char* text : {"", "#fff", "red", "#7fa2cb0", "######"}) EXPECT_EQ(_hex_to_rgb(text), border) << text;
  EXPECT_EQ(_hex_to_rgb("  ##0d0c0b \t"), (std::array<int, 3>{13, 12, 11}));
  EXPECT_EQ(_hex_to_rgb("FBF9F9"), (std::array<int, 3>{251, 249, 249}));
  for (const char* text : {"zzzzzz", "#12 456", "ЖЖЖЖЖЖ"}) {
    EXPECT_THROW(_hex_to_rgb(text), std::invalid_argument) << text;
  }
}

}  // namespace
}  // namespace zelpan
