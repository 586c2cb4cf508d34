/*
 * Checks the canvas that paints report pages by comparing the exact PDF operators it appends to
 * `parts`, along with its text measuring and line wrapping. Every test on the fixture gets a new
 * canvas over a font of uniform width, so expected widths are plain arithmetic. `parts` grows with
 * each call, hence the clearing between calls whose output is compared separately.
 */
#include "exporter/page_painter.h"

#include <gtest/gtest.h>


#include "support/synthetic_font.h"

namespace zelpan::pdf_report {
namespace {

// A font that maps nothing: every character measures 500.
const TTF& flat_font() {
  // Static because the canvas is handed the font's address; the font must outlive every canvas
  // built on it.
  static const TTF font = TTF::from_data(testing::build_sfnt({{"head", testing::head_table(1000)}}));
  return font;
}

struct PainterTest : ::testing::Test {
  Canvas canvas{DummyPdf{&flat_font(), "Заголовок"}};
};

TEST_F(PainterTest, StartsAtTheTopOfItsFirstPage) {
  // 44 points below the top edge of an A4 page, which is 841.8898 points high.
  EXPECT_DOUBLE_EQ(canvas.y, 797.8898);
  EXPECT_EQ(canvas.page_no, 1);
  EXPECT_EQ(canvas.title, "Заголовок");
  EXPECT_TRUE(canvas.parts.empty());
}

TEST(PainterFormatTest, ColourOperands) {
  // Each channel is divided by 255 and printed with four decimals: 74 / 255 gives 0.2902.
  EXPECT_EQ(rgb(Rgb{74, 132, 226}), "0.2902 0.5176 0.8863");
  EXPECT_EQ(rgb(Rgb{255, 255, 255}), "1.0000 1.0000 1.0000");
  EXPECT_EQ(rgb(Rgb{0, 0, 0}), "0.0000 0.0000 0.0000");
}

TEST(PainterFormatTest, TextAsHexCodes) {
  EXPECT_EQ(pdf_escape_text("Ж"), "0416");
  EXPECT_EQ(pdf_escape_text("A1"), "00410031");
  EXPECT_EQ(pdf_escape_text(""), "");
  EXPECT_EQ(pdf_escape_text("a\nb"), "006100200062");  // a line feed is painted as a blank
  EXPECT_EQ(pdf_escape_text("x\U0001F600"), "0078FFFD");  // beyond the plane: the replacement character
}

// The closing operator follows from the colours given: `f` for a fill alone, `B` for fill and
// outline, `S` when neither is passed. The default line width is 0.60.
TEST_F(PainterTest, RectangleOperators) {
  canvas.rect(0, 799.8898, 595.2756, 42, BRAND_DARK);
  EXPECT_EQ(canvas.parts, (std::vector<std::string>{"0.0314 0.0706 0.1333 rg\n",
                                                    "0.60 w 0.00 799.89 595.28 42.00 re f\n"}));
  canvas.parts.clear();
  canvas.rect(1, 2, 3, 4);
  EXPECT_EQ(canvas.parts, (std::vector<std::string>{"0.60 w 1.00 2.00 3.00 4.00 re S\n"}));
  canvas.parts.clear();
  canvas.rect(1, 2, 3, 4, WHITE, LINE, 0.55);
  EXPECT_EQ(canvas.parts, (std::vector<std::string>{"1.0000 1.0000 1.0000 rg\n", "0.8471 0.8824 0.9333 RG\n",
                                                    "0.55 w 1.00 2.00 3.00 4.00 re B\n"}));
}

// The second line repeats the colour although it has not changed, so a line never depends on what
// was painted before it.
TEST_F(PainterTest, LineSetsItsColourEveryTime) {
  canvas.line(0, 0, 10, -12.5);
  canvas.line(0, 0, 10, 0);
  EXPECT_EQ(canvas.parts, (std::vector<std::string>{"0.8471 0.8824 0.9333 RG\n", "0.60 w 0.00 0.00 m 10.00 -12.50 l S\n",
                                                    "0.8471 0.8824 0.9333 RG\n", "0.60 w 0.00 0.00 m 10.00 0.00 l S\n"}));
}

TEST_F(PainterTest, TextObjects) {
  canvas.text(28, 817.8898, "AЖ", 10.5, WHITE);
  EXPECT_EQ(canvas.parts, (std::vector<std::string>{"1.0000 1.0000 1.0000 rg\n",
                                                    "BT /F1 10.50 Tf 1 0 0 1 28.00 817.89 Tm <00410416> Tj ET\n"}));
  canvas.parts.clear();
  // Bold is the same text painted twice, the second time 0.25 points to the right; a reader of the
  // page therefore finds it twice.
  canvas.text(28, 100, "b", 9, TEXT, /*bold=*/true);
  EXPECT_EQ(canvas.parts, (std::vector<std::string>{"0.1294 0.1686 0.2275 rg\n",
                                                    "BT /F1 9.00 Tf 1 0 0 1 28.00 100.00 Tm <0062> Tj ET\n",
                                                    "BT /F1 9.00 Tf 1 0 0 1 28.25 100.00 Tm <0062> Tj ET\n"}));
  canvas.parts.clear();
  // Texts with nothing left after cleaning must add no operator at all, not even the colour.
  for (const char* empty : {"", "   ", "● ▪ ∑", "\t\u00A0"}) canvas.text(28, 100, empty);
  EXPECT_TRUE(canvas.parts.empty());
}

TEST_F(PainterTest, TextIsCleanedAndItsCharactersRecorded) {
  // Cleaning drops the outer blanks and the bracketed name and folds inner runs of blanks, leaving
  // "a ·".
  canvas.text(0, 0, "  a  ·  [raw_field_name]");
  EXPECT_EQ(canvas.parts.back(), "BT /F1 9.00 Tf 1 0 0 1 0.00 0.00 Tm <0061002000B7> Tj ET\n");
  const auto& used = canvas.used_code_points();
  EXPECT_TRUE(used[0x61]);
  EXPECT_TRUE(used[0xB7]);
  EXPECT_TRUE(used[0x20]);
  EXPECT_FALSE(used[0x5B]);  // removed by cleaning, never shown
}

TEST_F(PainterTest, TextWidth) {
  EXPECT_DOUBLE_EQ(canvas.text_width("", 9), 0.0);
  // Ten characters of 500 thousandths at size 8.3: 10 * 500 * 8.3 / 1000 = 41.5.
  EXPECT_DOUBLE_EQ(canvas.text_width("ЖЖЖЖЖЖЖЖЖЖ", 8.3), 41.5);
  const TTF font = TTF::from_data(testing::simple_font({'a', 0x0416}, {250, 1200}));
  Canvas c(DummyPdf{&font, ""});
  // The font does not map "b", so it counts as 500; the sum is 1950 thousandths, or 19.5 points at
  // size 10.
  EXPECT_DOUBLE_EQ(c.text_width("aЖb", 10), (250 + 1200 + 500) * 10 / 1000.0);
}

TEST_F(PainterTest, Wrap) {
  using Lines = std::vector<std::string>;
  // Every character is 5 points wide at size 10.
  EXPECT_EQ(canvas.wrap("", 100, 10), Lines{});
  EXPECT_EQ(canvas.wrap("  ", 100, 10), Lines{});
  // The word measures 85 points against 20 and is still kept whole: breaks come only between
  // words.
  EXPECT_EQ(canvas.wrap("оченьдлинноеслово", 20, 10), Lines{"оченьдлинноеслово"});
  EXPECT_EQ(canvas.wrap("a b c", 0, 10), (Lines{"a", "b", "c"}));
  EXPECT_EQ(canvas.wrap("ab cd", 25, 10), Lines{"ab cd"});  // exactly as wide as the line
  EXPECT_EQ(canvas.wrap("ab cd", 24.99, 10), (Lines{"ab", "cd"}));
  // Runs of blanks and tabs become one blank. "aa bb cc" has 8 characters, exactly 40 points, and
  // the hyphen is no place to break.
  EXPECT_EQ(canvas.wrap("aa  bb\tcc dd-ee", 40, 10), (Lines{"aa bb cc", "dd-ee"}));
  EXPECT_EQ(canvas.wrap("x\ny z", 15, 10), (Lines{"x\ny", "z"}));  // a line feed does not break
}

}  // namespace
}  // namespace zelpan::pdf_report
