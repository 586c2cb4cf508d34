/*
 * Builds PDFs in memory from ready page content and a small synthetic font, parses them back, and
 * compares the objects, streams and widths with exact expected text. The object numbers are part
 * of what is checked: 1 to 6 belong to the font, then come the page contents, the page tree, the
 * pages, the catalog and the document information. A change in that order breaks the references
 * spelled out in the first two tests. The remaining tests cover the helpers for titles, metrics
 * and widths, and the last one writes to disk.
 */
#include "exporter/pdf_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/files.h"
#include "support/pdf_reader.h"
#include "support/synthetic_font.h"
#include "support/temp_dir.h"

namespace zelpan::pdf_report {
namespace {

using testing::read_pdf;
using testing::stream_data;

// 'A' -> glyph 1 (1700 units), 'B' -> glyph 2 (150), middle dot -> glyph 3 (320); 1000 units per em.
const TTF& font() {
  // Built on first use and shared by the tests. Two widths lie outside the range 200 to 1600 on
  // purpose, so that the width test can tell a limited value from the font's own.
  static const TTF f = TTF::from_data(testing::simple_font({'A', 'B', 0xB7}, {1700, 150, 320}));
  return f;
}

// The /W array content as code -> width.
std::map<int, int> parse_widths(const std::string& w) {
  // A number outside brackets is the first code of a group; inside, the widths of consecutive codes.
  std::map<int, int> out;
  // For example "32 [500 510] 183 [320]" gives 32 -> 500, 33 -> 510 and 183 -> 320.
  bool inside = false;
  int cur = 0;
  std::size_t i = 0;
  while (i < w.size()) {
    if (w[i] == ' ' || w[i] == '[' || w[i] == ']') {
      // A blank is skipped without touching the state; just a bracket switches between reading
      // codes and reading widths.
      if (w[i] != ' ') inside = w[i] == '[';
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < w.size() && w[j] != ' ' && w[j] != '[' && w[j] != ']') ++j;
    const int v = std::stoi(w.substr(i, j - i));
    // cur holds the first code of the group and moves on by one after each width, so a width must
    // follow an opening bracket that had a code before it.
    if (inside) out[cur++] = v;
    else cur = v;
    i = j;
  }
  return out;
}

TEST(PdfWriterTest, OnePageObjectLayout) {
  const std::string page = "BT /F1 9.00 Tf 1 0 0 1 28.00 100.00 Tm <0041> Tj ET\n";
  const std::string bytes = build_pdf("Отчёт", {page}, font());
  // Nine bytes of version line and six of a comment with four bytes above 127, which tells
  // transfer programs that the file is binary. Together they are the 15 bytes checked below.
  EXPECT_EQ(bytes.substr(0, 15), "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  const auto pdf = read_pdf(bytes);  // also checks every xref offset
  EXPECT_EQ(pdf.header.size(), 15u);
  // Six font objects, one content stream, the page tree, one page, the catalog and the information
  // make 11. /Size is one more because it also counts the free object 0.
  ASSERT_EQ(pdf.objs.size(), 11u);
  EXPECT_EQ(pdf.trailer, "trailer << /Size 12 /Root 10 0 R /Info 11 0 R >>");
  EXPECT_EQ(stream_data(pdf.objs.at(7)), page);
  EXPECT_EQ(pdf.objs.at(8), "<< /Type /Pages /Kids [9 0 R] /Count 1 >>");
  EXPECT_EQ(pdf.objs.at(9),
            "<< /Type /Page /Parent 8 0 R /MediaBox [0 0 595.28 841.89] /Resources << /Font << /F1 6 0 R >> >> "
            "/Contents 7 0 R >>");
  EXPECT_EQ(pdf.objs.at(10), "<< /Type /Catalog /Pages 8 0 R >>");
  // The title is written as UTF-16 with the high byte first after the mark FEFF, so "О" is 041E
  // and "т" is 0442.
  EXPECT_EQ(pdf.objs.at(11),
            "<< /Title <FEFF041E0442044704510442> /Creator (ZELPAN-TRV) /Producer (ZELPAN-TRV native PDF) >>");
  EXPECT_EQ(pdf.objs.at(6),
            "<< /Type /Font /Subtype /Type0 /BaseFont /Synthetic /Encoding /Identity-H /DescendantFonts [4 0 R] "
            "/ToUnicode 5 0 R >>");
  EXPECT_EQ(pdf.objs.at(3),
            "<< /Type /FontDescriptor /FontName /Synthetic /Flags 32 /FontBBox [-100 -200 1000 900] /ItalicAngle 0 "
            "/Ascent 800 /Descent -200 /CapHeight 1462 /StemV 80 /FontFile2 1 0 R >>");
  EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");
}

TEST(PdfWriterTest, StreamsAndTheirDictionaries) {
  const auto pdf = read_pdf(build_pdf("T", {"x\n", "y\n"}, font()));
  // A second page adds a content stream and a page object, so 11 becomes 13. The page tree moves
  // from 8 to 9 because the content streams come before it.
  ASSERT_EQ(pdf.objs.size(), 13u);
  EXPECT_EQ(pdf.trailer, "trailer << /Size 14 /Root 12 0 R /Info 13 0 R >>");
  EXPECT_EQ(pdf.objs.at(9), "<< /Type /Pages /Kids [10 0 R 11 0 R] /Count 2 >>");
  EXPECT_EQ(stream_data(pdf.objs.at(8)), "y\n");

  // Only the font file carries /Length1; the other streams have two blanks before ">>".
  EXPECT_NE(pdf.objs.at(1).find("/FlateDecode /Length1 " + std::to_string(font().data.size()) + " >>"),
            std::string::npos);
  for (int n : {2, 5, 7, 8}) EXPECT_NE(pdf.objs.at(n).find("/FlateDecode  >>"), std::string::npos) << n;
  EXPECT_EQ(stream_data(pdf.objs.at(1)), font().data);
  EXPECT_EQ(stream_data(pdf.objs.at(5)), to_unicode_cmap());

  const std::string gid = stream_data(pdf.objs.at(2));
  // Two bytes for each of the 65536 codes. The pages store character codes, as in <0041> for "A",
  // and this map turns a code into a glyph.
  ASSERT_EQ(gid.size(), 131072u);
  // Reads the high byte first, at offset 130 for "A". Without the casts a byte of 128 or more
  // could be sign-extended where char is signed and spoil the result.
  auto glyph_of = [&](int cp) { return (static_cast<unsigned char>(gid[2 * cp]) << 8) | static_cast<unsigned char>(gid[2 * cp + 1]); };
  EXPECT_EQ(glyph_of('A'), 1);
  EXPECT_EQ(glyph_of('B'), 2);
  EXPECT_EQ(glyph_of(0xB7), 3);
  EXPECT_EQ(glyph_of('C'), 0);  // not mapped: the missing glyph
}

TEST(PdfWriterTest, ToUnicodeIsTheIdentityCMap) {
  const std::string cmap = to_unicode_cmap();
  EXPECT_EQ(std::count(cmap.begin(), cmap.end(), '\n'), 16);
  // One range maps each code to the same Unicode value, which works because the codes on the pages
  // already are Unicode.
  EXPECT_NE(cmap.find("1 beginbfrange\n<0000> <FFFF> <0000>\nendbfrange\n"), std::string::npos);
  EXPECT_EQ(cmap.substr(cmap.size() - 8), "end\nend\n");
}

TEST(PdfWriterTest, MetricsAreScaledHalfEven) {
  // The defaults of a font without tables: 2048 units per em.
  const TTF bare = TTF::from_data(testing::build_sfnt({}));
  const auto pdf = read_pdf(build_pdf("T", {"x\n"}, bare));
  // Values are converted to 1000 units per em: a cap height of 1462 out of 2048 is 713.9 and is
  // written as 714, whereas the 1000-unit font above keeps 1462.
  EXPECT_EQ(pdf.objs.at(3),
            "<< /Type /FontDescriptor /FontName /ZelpanFont /Flags 32 /FontBBox [-499 -226 875 833] /ItalicAngle 0 "
            "/Ascent 905 /Descent -212 /CapHeight 714 /StemV 80 /FontFile2 1 0 R >>");
}

TEST(PdfWriterTest, TitleStrings) {
  // Parentheses delimit a PDF string and the backslash escapes, so these three get a backslash. A
  // newline passes through unchanged.
  EXPECT_EQ(pdf_literal_escape("a\\b(c)"), "a\\\\b\\(c\\)");
  EXPECT_EQ(pdf_literal_escape(""), "");
  EXPECT_EQ(pdf_literal_escape("x\ny"), "x\ny");
  EXPECT_EQ(pdf_text_string(""), "()");
  EXPECT_EQ(pdf_text_string("Report (1)"), "(Report \\(1\\))");
  // One Cyrillic letter switches the whole title to hexadecimal, so the ASCII "-" and "1" take
  // four digits as well.
  EXPECT_EQ(pdf_text_string("Б-1"), "<FEFF0411002D0031>");
  // A character above FFFF becomes a surrogate pair: 1F600 less 10000 is F600, which splits into
  // D83D and DE00.
  EXPECT_EQ(pdf_text_string("x\U0001F600"), "<FEFF0078D83DDE00>");
}

TEST(PdfWriterTest, WidthsFollowThePainter) {
  // Not on the pages: the seven runs only, each width held between 200 and 1600.
  const auto unused = parse_widths(cid_widths(font(), {}));
  EXPECT_EQ(unused.size(), 95u + 81 + 2 + 3 + 1 + 2 + 1);
  // The font's 1700 is cut to 1600 and its 150 raised to 200, while "C", which the font does not
  // map, gets 500.
  EXPECT_EQ(unused.at('A'), 1600);
  EXPECT_EQ(unused.at('B'), 200);
  EXPECT_EQ(unused.at('C'), 500);
  // The middle dot is in the font but outside the runs, so it is listed only once a page uses it.
  EXPECT_EQ(unused.count(0xB7), 0u);
  EXPECT_EQ(cid_widths(font(), {}).substr(0, 8), "32 [500 ");

  // On the pages: the font's own widths, also outside the runs.
  std::vector<bool> used(kCodePoints, false);
  used['A'] = used['B'] = used[0xB7] = used[0x394] = true;
  const std::string w = cid_widths(font(), used);
  const auto on_page = parse_widths(w);
  EXPECT_EQ(on_page.at('A'), 1700);
  EXPECT_EQ(on_page.at('B'), 150);
  EXPECT_EQ(on_page.at(0xB7), 320);
  EXPECT_EQ(on_page.at(0x394), 500);
  // Used codes outside the runs get a group of their own: 183 is the middle dot, and 916 is the
  // Greek delta, which the font lacks and which still receives 500.
  EXPECT_NE(w.find(" 183 [320] 916 [500]"), std::string::npos);
}

TEST(PdfWriterTest, WritesThroughATemporaryFileAndReportsFailures) {
  testing::TempDir dir;
  const auto path = dir / "out.pdf";
  // An existing file makes sure that the export replaces old content rather than needing a free
  // name.
  testing::write_bytes(path, "old");
  make_pdf_file(path, "T", {"x\n"}, font());
  EXPECT_EQ(read_file(path).substr(0, 8), "%PDF-1.7");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  // One file left means that the temporary file did not stay behind next to the result.
  EXPECT_EQ(files, 1);
  EXPECT_THROW(make_pdf_file(dir / "missing" / "out.pdf", "T", {"x\n"}, font()), FileError);
}

}  // namespace
}  // namespace zelpan::pdf_report
