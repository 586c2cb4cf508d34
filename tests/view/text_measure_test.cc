#include "view/text_measure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelpan {
namespace {

// Every character 10 pixels wide, a line 20 pixels high at any size: widths read as character counts.
class TenPixels final : public TextMeasure {
 public:
  double width(const DrawFont& font, std::string_view text) const override {
    double n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n * 10 * font.size / 10;
  }
  double line_height(const DrawFont& font) const override { return 2.0 * font.size; }
};

const DrawFont kTen{"Segoe UI", 10, false};

TEST(TextMeasureTest, WrapsAtWhiteSpaceAndNeverBreaksAWord) {
  const TenPixels m;
  struct Case {
    const char* name;
    std::string text;
    double width;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"empty", "", 100, {""}},
      {"fits", "abc def", 100, {"abc def"}},
      {"exactly the width", "abcd efghi", 100, {"abcd efghi"}},
      {"one character more", "abcd efghij", 100, {"abcd", "efghij"}},
      {"line feeds stay", "ab\ncd", 100, {"ab", "cd"}},
      {"a line feed at the end", "ab\n", 100, {"ab", ""}},
      {"empty paragraphs", "\n\n", 100, {"", "", ""}},
      {"only spaces", "     ", 100, {""}},
      {"spaces at the ends of a line go", "  abcd   efghij  ", 100, {"abcd", "efghij"}},
      {"spaces between words stay", "ab   cd", 100, {"ab   cd"}},
      {"a long word stands alone, whole", "ab сопоставления cd", 100, {"ab", "сопоставления", "cd"}},
      {"a hyphen is no break", "Excel-выгрузка", 100, {"Excel-выгрузка"}},
      {"Cyrillic counts by character", "ааааа ббббб", 100, {"ааааа", "ббббб"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_words(m, kTen, c.text, c.width), c.lines) << c.name;
  }
}

TEST(TextMeasureTest, FitStepsTheFontDownUntilTheTextFits) {
  const TenPixels m;
  // 14 characters: 140 pixels at 10 points, 126 at 9, 112 at 8.
  const std::string word = "сопоставления!";
  FittedText f = fit_text(m, kTen, word, 120, 6);
  EXPECT_TRUE(f.fits);
  EXPECT_EQ(f.font.size, 8);
  EXPECT_EQ(f.text, word);
  EXPECT_EQ(f.lines, 1);
  EXPECT_DOUBLE_EQ(f.height, 16);

  // A height limit makes a wrapped text step down until its lines fit under it.
  f = fit_text(m, kTen, "aaaa bbbb cccc dddd", 100, 6, 30);
  EXPECT_TRUE(f.fits);
  EXPECT_EQ(f.font.size, 7);  // two lines of 14 pixels; at 8 points two lines of 16
  EXPECT_EQ(f.text, "aaaa bbbb cccc\ndddd");

  // A line limit: one line at 10 points is 140 pixels, so 7 points are needed for 100.
  f = fit_text(m, kTen, "aaaa bbbb cccc", 100, 6, 0, 1);
  EXPECT_TRUE(f.fits);
  EXPECT_EQ(f.font.size, 7);

  // Nothing fits: the floor size, marked as not fitting.
  f = fit_text(m, kTen, "abcdefghijklmnopqrstuvwxyz", 50, 8);
  EXPECT_FALSE(f.fits);
  EXPECT_EQ(f.font.size, 8);

  // One line: the size where it is no wider than asked, else the floor.
  EXPECT_EQ(fit_line_size(m, kTen, "abcdefghij", 100, 6), 10);
  EXPECT_EQ(fit_line_size(m, kTen, "abcdefghijk", 100, 6), 9);
  EXPECT_EQ(fit_line_size(m, kTen, "abcdefghijklmnopqrst", 100, 6), 6);
}

TEST(TextMeasureTest, TheEstimateFollowsTheSizeAndTheCharacters) {
  const EstimatedTextMeasure design;
  const EstimatedTextMeasure wide(0.61);
  EXPECT_DOUBLE_EQ(design.width({"Segoe UI", 9, true}, "РЕВИЗИЯ"), 7 * 12 * 0.54);
  EXPECT_GT(wide.width(kTen, "Рекомендованный"), design.width(kTen, "Рекомендованный"));
  EXPECT_DOUBLE_EQ(design.line_height({"Segoe UI", 11, false}), 20);
  EXPECT_DOUBLE_EQ(design.line_height({"Segoe UI", 10, false}), 18);
}

// Like TenPixels, but a key sign "⚿" in a line comes from a face whose line reaches 3 pixels higher and 5
// lower.
class KeyFromAnotherFace final : public TextMeasure {
 public:
  double width(const DrawFont& font, std::string_view text) const override { return base_.width(font, text); }
  double line_height(const DrawFont& font) const override { return base_.line_height(font); }
  LineExtent line_extent(const DrawFont& font, std::string_view text) const override {
    const double half = line_height(font) / 2;
    if (text.find("\u26bf") == std::string_view::npos) return {half, half};
    return {half + 3, half + 5};
  }

 private:
  TenPixels base_;
};

// A block of lines reaches from its middle by half its lines, and further by what its first line reaches
// above and its last line below; without a line of its own, a measure gives each line half its height
// each way.
TEST(TextMeasureTest, ABlockReachesAsFarAsItsOuterLines) {
  const TenPixels plain;
  const KeyFromAnotherFace key;
  struct Case {
    const TextMeasure* measure;
    std::string text;
    LineExtent extent;
  };
  const std::vector<Case> cases = {
      {&plain, "Ключ", {10, 10}},
      {&plain, "Ключ\nсопоставления", {20, 20}},
      {&plain, "a\nb\nc", {30, 30}},
      {&key, "Ключ", {10, 10}},
      {&key, "\u26bf", {13, 15}},
      {&key, "\u26bf\nКлюч\nсопоставления", {33, 35}},
  };
  for (const Case& c : cases) EXPECT_EQ(block_extent(*c.measure, kTen, c.text), c.extent) << c.text;
  EXPECT_EQ((LineExtent{10, 15}.joined({12, 9})), (LineExtent{12, 15}));
  EXPECT_DOUBLE_EQ((LineExtent{12, 15}).height(), 27);
}

}  // namespace
}  // namespace zelpan
