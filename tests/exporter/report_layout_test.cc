/*
 * Drives the page painter and reads back what it drew. The cursor y starts near the top and falls
 * as headings, boxes and cards are added; commands gather in parts until a page is closed, and
 * finish returns the closed pages. Frames and colours are compared as exact command strings, while
 * text is parsed back to get its position and size. The font gives each character the same width,
 * so wrapping and coordinates can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/text.h"
#include "exporter/page_painter.h"
#include "support/pdf_reader.h"
#include "support/synthetic_font.h"

namespace zelpan::pdf_report {
namespace {

const TTF& flat_font() {
  // Only a head table with 1000 units per em: there is no character map or width table, so the
  // characters share the default width of 500, half the font size.
  static const TTF font = TTF::from_data(testing::build_sfnt({{"head", testing::head_table(1000)}}));
  return font;
}

using TextObj = testing::PdfText;

// Joins the commands of the page still being drawn; the overload below takes a page that is
// already closed.
std::vector<TextObj> texts_of(const std::vector<std::string>& parts) { return testing::page_texts(join(parts, "")); }
std::vector<TextObj> texts_of(const std::string& page) { return testing::page_texts(page); }

// Returns the first exact match or null. The pointer refers into ts, so it must not be used after
// that vector is gone.
const TextObj* find_text(const std::vector<TextObj>& ts, const std::string& text) {
  for (const TextObj& t : ts) {
    if (t.text == text) return &t;
  }
  return nullptr;
}

bool has_line(const std::vector<std::string>& parts, const std::string& line) {
  // Compares whole commands, so a shape has to be one entry in parts, with its line width and
  // newline.
  return std::find(parts.begin(), parts.end(), line) != parts.end();
}

// Each test gets a fresh canvas on page 1 with its cursor at 797.8898, which is 44 below the top
// edge.
struct LayoutTest : ::testing::Test {
  Canvas canvas{DummyPdf{&flat_font(), "Заголовок"}, ContactSettings{"https://zelpan.example", "help@example.org", "", ""}};
};

TEST_F(LayoutTest, HeaderBand) {
  canvas.header("1.8.0");
  // Colours are written as fractions of 255: 8, 18 and 34 give 0.0314, 0.0706 and 0.1333.
  EXPECT_EQ(canvas.parts[0], "0.0314 0.0706 0.1333 rg\n");
  // The band is 42 points high and reaches the top edge: 799.89 + 42 = 841.89.
  EXPECT_EQ(canvas.parts[1], "0.60 w 0.00 799.89 595.28 42.00 re f\n");
  EXPECT_EQ(std::count(canvas.parts.begin(), canvas.parts.end(), "0.0784 0.1765 0.3059 RG\n"), 22);
  EXPECT_TRUE(has_line(canvas.parts, "0.25 w 576.00 799.89 m 576.00 841.89 l S\n"));
  EXPECT_TRUE(has_line(canvas.parts, "0.25 w 0.00 831.00 m 595.28 831.00 l S\n"));
  const auto ts = texts_of(canvas.parts);
  ASSERT_EQ(ts.size(), 3u);  // the bold product title twice, the version once
  EXPECT_EQ(ts[0].text, "ZELPAN-TRV · Инспектор изменений");
  // Bold is imitated by drawing the title a second time, a quarter point to the right of 28.
  EXPECT_EQ(ts[1].x, "28.25");
  EXPECT_EQ(ts[2].text, "Версия 1.8.0");
  EXPECT_EQ(ts[2].x + " " + ts[2].y, "491.28 817.89");
  EXPECT_DOUBLE_EQ(ts[2].size, 8.0);
  EXPECT_DOUBLE_EQ(canvas.y, 797.8898);  // the header does not move the cursor
}

TEST_F(LayoutTest, FooterBandWithContactsAndPageNumber) {
  // Set by hand to show that the footer prints the canvas's own page number.
  canvas.page_no = 3;
  canvas.footer();
  EXPECT_EQ(canvas.parts[1], "0.60 w 0.00 0.00 595.28 24.00 re f\n");
  const auto ts = texts_of(canvas.parts);
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0].text, "Сайт программы: https://zelpan.example · Почта разработчика: help@example.org");
  EXPECT_EQ(ts[1].text, "стр. 3");
  EXPECT_EQ(ts[1].x + " " + ts[1].y, "533.28 9.00");
  EXPECT_DOUBLE_EQ(ts[1].size, 7.5);
}

TEST(FooterContactLineTest, EmptyPartsAreLeftOut) {
  EXPECT_EQ(footer_contact_line({}), "");
  // Blanks around a value are trimmed, and the third and fourth settings do not appear in the
  // line.
  EXPECT_EQ(footer_contact_line({"", " m@x.org ", "+7", "@h"}), "Почта разработчика: m@x.org");
  EXPECT_EQ(footer_contact_line({"site.org", "", "", ""}), "Сайт программы: site.org");
}

TEST(FooterContactLineTest, NoContactsNoContactText) {
  Canvas c(DummyPdf{&flat_font(), ""});
  c.footer();
  const auto ts = texts_of(c.parts);
  ASSERT_EQ(ts.size(), 1u);
  EXPECT_EQ(ts[0].text, "стр. 1");
}

TEST_F(LayoutTest, EnsureBreaksOnlyBelowTheBottomLimit) {
  // Something must be on the page, because an empty page is not closed and the page count below
  // would stay 0.
  canvas.cmd("x\n");
  canvas.y = 100;
  canvas.ensure(62, "1");
  EXPECT_DOUBLE_EQ(canvas.y, 100);  // exactly 38 left still fits
  EXPECT_TRUE(canvas.pages.empty());
  // 100 - 62.5 leaves 37.5, below the limit of 38, so a new page starts and the cursor goes to 62
  // under the top edge.
  canvas.ensure(62.5, "1");
  EXPECT_EQ(canvas.pages.size(), 1u);
  EXPECT_DOUBLE_EQ(canvas.y, 779.8898);
}

TEST_F(LayoutTest, NewPageClosesOnlyAPageWithContent) {
  // With nothing drawn yet there is no page to close, so the number stays 1 and just the header is
  // painted.
  canvas.new_page("1");
  EXPECT_TRUE(canvas.pages.empty());
  EXPECT_EQ(canvas.page_no, 1);
  EXPECT_EQ(canvas.parts[1], "0.60 w 0.00 799.89 595.28 42.00 re f\n");
  EXPECT_DOUBLE_EQ(canvas.y, 779.8898);

  // The header from the first call now counts as content, so this call closes page 1 and moves to
  // page 2. The footer is painted at closing time, while the number is still the old one.
  canvas.new_page("1");
  ASSERT_EQ(canvas.pages.size(), 1u);
  EXPECT_EQ(canvas.page_no, 2);
  EXPECT_NE(canvas.pages[0].find("0.60 w 0.00 0.00 595.28 24.00 re f\n"), std::string::npos);  // its footer
  EXPECT_EQ(canvas.parts[1], "0.60 w 0.00 799.89 595.28 42.00 re f\n");                      // the next header
  const auto last = canvas.finish("1");
  ASSERT_EQ(last.size(), 2u);
  // The parsed texts are a temporary here, so the pointer is just compared with null and not kept.
  EXPECT_NE(find_text(texts_of(last[1]), "стр. 2"), nullptr);
}

TEST_F(LayoutTest, FirstPageWalk) {
  canvas.header("1.8.0");
  canvas.y = A4_H - 70;
  canvas.h1("Заключение инспектора", "1.8.0");
  EXPECT_DOUBLE_EQ(canvas.y, 749.8898);
  canvas.meta_line("Дата формирования: 01.02.2025 10:00", "1.8.0");
  EXPECT_DOUBLE_EQ(canvas.y, 736.8898);
  canvas.context_box({"Ревизия 01: a.xlsx", "Статус: Изменено", "DP:", "Марка: Б-1"}, "1.8.0");
  // "DP:" has no value and is dropped, which leaves three lines. The box is 14 + 3 * 11 = 47
  // points high, and a gap of 8 makes the step 55.
  EXPECT_DOUBLE_EQ(canvas.y, 681.8898);
  canvas.block("Блок 2 · Масса", {{"Масса: 10 → 12", "changed_new"}, {"пояснение", ""}}, "1.8.0", "risk_info");
  // A card is 27 points plus 10 for each row, so two rows give 47, and the gap of 7 makes the step
  // 54.
  EXPECT_DOUBLE_EQ(canvas.y, 627.8898);

  const auto ts = texts_of(canvas.parts);
  auto at = [&](const std::string& text) {
    const TextObj* t = find_text(ts, text);
    return t ? t->x + " " + t->y : std::string("missing");
  };
  EXPECT_EQ(at("Заключение инспектора"), "28.00 771.89");
  EXPECT_EQ(at("Дата формирования: 01.02.2025 10:00"), "28.00 749.89");
  EXPECT_EQ(at("Ревизия 01: a.xlsx"), "40.00 728.89");
  EXPECT_EQ(at("Статус: Изменено"), "40.00 717.89");
  EXPECT_EQ(at("Марка: Б-1"), "40.00 706.89");
  EXPECT_EQ(at("Блок 2 · Масса"), "40.00 671.89");
  EXPECT_EQ(at("Масса: 10 → 12"), "40.00 657.89");
  EXPECT_EQ(at("пояснение"), "40.00 647.89");
  // The box starts 8 points above the cursor: 736.89 + 8 - 47 = 697.89. A card starts 6 above it,
  // which gives 640.89 in the next check.
  EXPECT_TRUE(has_line(canvas.parts, "0.50 w 28.00 697.89 539.28 47.00 re B\n"));
  EXPECT_TRUE(has_line(canvas.parts, "0.55 w 28.00 640.89 539.28 47.00 re B\n"));
  EXPECT_TRUE(has_line(canvas.parts, "0.60 w 28.00 640.89 4.00 47.00 re f\n"));
}

TEST_F(LayoutTest, MetaLineWrapsAndAnEmptyOneOnlyMovesTheCursor) {
  canvas.y = 100;
  canvas.meta_line("  ", "1");
  // A blank line draws nothing but still costs the gap of 3 points.
  EXPECT_DOUBLE_EQ(canvas.y, 97);
  EXPECT_TRUE(canvas.parts.empty());
  canvas.y = 700;
  // 150 characters of 500 at 8.2 points: 615 points, two lines.
  canvas.meta_line(std::string(75, 'a') + " " + std::string(74, 'b'), "1");
  // The two lines take 10 points each, and the gap of 3 is added once.
  EXPECT_DOUBLE_EQ(canvas.y, 700 - 20 - 3);
  EXPECT_EQ(texts_of(canvas.parts).size(), 2u);
}

TEST_F(LayoutTest, ContextBox) {
  // Blank lines and labels without a value are filtered out first. With nothing left there is no
  // empty frame and the cursor stays where it was.
  canvas.context_box({"", "DP:", "Чертёж: -", "  "}, "1");
  EXPECT_TRUE(canvas.parts.empty());
  EXPECT_DOUBLE_EQ(canvas.y, 797.8898);
  canvas.y = 700;
  canvas.context_box(std::vector<std::string>(8, "Марка: Б"), "1");
  // Eight lines give 14 + 8 * 11 = 102, and the bottom edge is 700 + 8 - 102 = 606. Repeated lines
  // are kept.
  EXPECT_TRUE(has_line(canvas.parts, "0.50 w 28.00 606.00 539.28 102.00 re B\n"));
  EXPECT_DOUBLE_EQ(canvas.y, 700 - 110);
}

TEST_F(LayoutTest, CardSizes) {
  canvas.y = 700;
  // Without a title or a usable row the call has no effect, so the next card still starts from
  // 700.
  canvas.block("", {{"  ", "risk_high"}, {"DP: | Чертёж: -", ""}}, "1");
  EXPECT_TRUE(canvas.parts.empty());
  canvas.block("Только заголовок", {}, "1");
  EXPECT_TRUE(has_line(canvas.parts, "0.55 w 28.00 679.00 539.28 27.00 re B\n"));
  EXPECT_DOUBLE_EQ(canvas.y, 700 - 27 - 7);
  // A body text of three words each too long for one line: three lines, 30 points.
  canvas.parts.clear();
  canvas.y = 700;
  const std::string word(100, 'w');
  canvas.block("Карточка", {{word + " " + word + " " + word, ""}}, "1");
  EXPECT_TRUE(has_line(canvas.parts, "0.55 w 28.00 649.00 539.28 57.00 re B\n"));
}

TEST_F(LayoutTest, CardColours) {
  struct Case {
    const char* title;
    const char* risk_tag;
    const char* bar;
    const char* title_colour;
  };
  // A telling word in the title goes before the tag passed in: "Переделка" overrides risk_info and
  // "КРИТИЧНО" overrides summary_positive. The tag decides when the title says nothing. With
  // neither, the bar and the title take two different default colours.
  const Case cases[] = {
      {"Блок 3 · Переделка", "risk_info", "0.8784 0.3216 0.3216 rg\n", "0.8784 0.3216 0.3216 rg\n"},
      {"Итог КРИТИЧНО", "summary_positive", "0.8863 0.2824 0.3137 rg\n", "0.8863 0.2824 0.3137 rg\n"},
      {"Просто карточка", "", "0.2902 0.5176 0.8863 rg\n", "0.1294 0.1686 0.2275 rg\n"},
      {"Карточка", "risk_high", "0.9020 0.5176 0.1882 rg\n", "0.9020 0.5176 0.1882 rg\n"},
  };
  for (const Case& c : cases) {
    // A new canvas for each case keeps the positions in parts fixed, since they are read by index.
    Canvas cv(DummyPdf{&flat_font(), ""});
    cv.block(c.title, {}, "1", c.risk_tag);
    // Card fill, outline and its rectangle, then the bar's fill and rectangle, then the title's colour.
    ASSERT_GE(cv.parts.size(), 6u) << c.title;
    EXPECT_EQ(cv.parts[3], c.bar) << c.title;
    EXPECT_EQ(cv.parts[5], c.title_colour) << c.title;
  }
}

TEST_F(LayoutTest, BodyLineColours) {
  canvas.block("Карточка", {{"новое", "changed_new"}, {"простое", ""}, {"чужое", "block_header"}}, "1");
  std::vector<std::string> colours;
  // Starts at 1 because each step looks at the entry before. A fill colour counts when a text
  // command follows it directly, which leaves out the colours of the card and its bar.
  for (std::size_t i = 1; i < canvas.parts.size(); ++i) {
    if (canvas.parts[i].rfind("BT", 0) == 0 && canvas.parts[i - 1].find(" rg\n") != std::string::npos) {
      colours.push_back(canvas.parts[i - 1]);
    }
  }
  ASSERT_EQ(colours.size(), 4u);  // title, then the three body lines
  EXPECT_EQ(colours[1], rgb(Rgb{196, 52, 64}) + " rg\n");
  EXPECT_EQ(colours[2], rgb(TEXT) + " rg\n");
  // block_header has no colour of its own inside a card, so the row falls back to the normal text
  // colour.
  EXPECT_EQ(colours[3], rgb(TEXT) + " rg\n");
}

TEST_F(LayoutTest, CardThatDoesNotFitMovesWhole) {
  canvas.cmd("x\n");
  canvas.y = 100;
  // Ten rows need 27 + 100 = 127 points, more than is left below 100 but far less than a page, so
  // the card moves as one piece.
  std::vector<TextTag> body(10, {"строка", ""});
  canvas.block("Карточка", body, "1");
  ASSERT_EQ(canvas.pages.size(), 1u);
  const auto ts = texts_of(canvas.parts);
  EXPECT_EQ(find_text(ts, "Карточка")->y, "769.89");  // 10 below the top of a continuation page
}

TEST_F(LayoutTest, CardTallerThanAPageIsSplit) {
  canvas.header("1");
  canvas.y = 400;
  std::vector<TextTag> body;
  // 200 rows need 2027 points, while a continuation page offers about 742 between 779.89 and 38.
  // Moving the card cannot help, so it has to be split.
  for (int i = 0; i < 200; ++i) body.emplace_back("строка " + std::to_string(i), "");
  canvas.block("Блок 1 · Документация", body, "1");
  const auto pages = canvas.finish("1");
  // The counts agree with 27 points of frame and a gap of 7: 400 - 38 - 34 = 328 holds 32 rows,
  // and about 708 on a full page holds 70.
  ASSERT_EQ(pages.size(), 4u);  // 32 rows, then 70, 70 and 28
  int rows = 0;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const auto ts = texts_of(pages[p]);
    // Each later part repeats the title with a suffix, so that a page can be read by itself.
    const char* title = p == 0 ? "Блок 1 · Документация" : "Блок 1 · Документация (продолжение)";
    EXPECT_NE(find_text(ts, title), nullptr) << p;
    for (const TextObj& t : ts) {
      if (t.text.rfind("строка ", 0) == 0) {
        ++rows;
        // Rows must keep above the bottom limit of 38, which leaves room for the footer band of 24
        // points.
        EXPECT_GE(std::stod(t.y), 38.0) << t.text;
      }
    }
    EXPECT_NE(find_text(ts, "стр. " + std::to_string(p + 1)), nullptr);
  }
  // The total over the four pages shows that the number of rows is preserved across the splits.
  EXPECT_EQ(rows, 200);
}

}  // namespace
}  // namespace zelpan::pdf_report
