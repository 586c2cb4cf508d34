/*
 * Exports inspector chunks to a PDF, reads the file back and checks what stands on its pages. The
 * font size tells where a text belongs: 15.0 is the title, 8.0 the version, 8.2 the line of report
 * data, 8.6 the context box, 9.2 a card's title, 8.3 its lines and 7.5 the footer.
 * `export_and_read` does the round trip and `texts_of_size` picks one kind of text from a page.
 * The title and file name helpers are tested directly, without writing a file.
 */
#include "exporter/pdf_exporter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "core/files.h"
#include "exporter/ttf_font.h"
#include "support/pdf_reader.h"
#include "support/synthetic_font.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

using pdf_report::basename_from_meta;
using pdf_report::display_pdf_title;
using pdf_report::safe_filename_title;
using testing::PdfText;
using Seg = InspectorSegment;

// The two functions are applied in sequence. `safe_filename_title` replaces a blank title with the
// default and keeps the program prefix; `display_pdf_title` then removes a leading prefix, in
// either letter case, and cleans the rest.
TEST(InspectorPdfTitleTest, SafeAndDisplayTitles) {
  struct Case {
    const char* title;
    const char* mode;
    const char* shown;
  };
  // The mode matters only when removing the prefix leaves nothing. The first case has the summary
  // mode too, yet shows the default title, because the empty title was already replaced before the
  // mode was looked at.
  const Case cases[] = {
      {"", "Общая сводка ревизии", "Заключение инспектора"},
      {"  ", "", "Заключение инспектора"},
      {"ZELPAN-TRV · Заключение инспектора по марке Б-1", "", "Заключение инспектора по марке Б-1"},
      {"ZELPAN-TRV - Заключение по марке Б-1", "", "Заключение по марке Б-1"},
      {"zelpan-trv·Сводка", "", "Сводка"},
      {"ZELPAN-TRV · ", "Общая сводка ревизии", "Общая сводка изменений ревизии"},
      {"ZELPAN-TRV ·", "Заключение по выбранной марке", "Заключение инспектора"},
      {"Марка ● Б-1 [raw_field_name]", "", "Марка Б-1"},
      {"Отчёт ZELPAN-TRV · x", "", "Отчёт ZELPAN-TRV · x"},  // only a leading prefix goes
  };
  for (const Case& c : cases) EXPECT_EQ(display_pdf_title(safe_filename_title(c.title), c.mode), c.shown) << c.title;
  EXPECT_EQ(safe_filename_title(""), "Заключение инспектора");
  EXPECT_EQ(safe_filename_title("ZELPAN-TRV · x"), "ZELPAN-TRV · x");
}

// Both kinds of slash and a bare drive prefix end the directory part. A path that ends in a
// separator has no name to give and comes back whole, and a number is turned into text first.
TEST(InspectorPdfTitleTest, BasenameFromMeta) {
  struct Case {
    Value value;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\Data\\Rev01.xlsx", "Rev01.xlsx"},
      {"/home/u/r2.xlsx", "r2.xlsx"},
      {"C:\\Data\\", "C:\\Data\\"},
      {"C:file.xlsx", "file.xlsx"},
      {"  rev.xlsx  ", "rev.xlsx"},
      {"\\\\server\\share\\Ревизия.xlsx", "Ревизия.xlsx"},
      {"", ""},
      {"   ", ""},
      {Value(), ""},
      {Value(42), "42"},
  };
  for (const Case& c : cases) EXPECT_EQ(basename_from_meta(c.value), c.name) << to_text(c.value);
}

// The font is chosen through an environment variable, which belongs to the whole process, so each
// test saves the earlier value and puts it back.
struct ExportTest : ::testing::Test {
  testing::TempDir dir;
  std::optional<std::string> saved_font_env;

  void SetUp() override {
    if (const char* v = std::getenv("ZELPAN_PDF_FONT")) saved_font_env = v;
    // Maps only "A", "Ж" and the middle dot; the dot's width of 300 is looked for later in the
    // document's width table.
    testing::write_bytes(dir / "font.ttf", testing::simple_font({'A', 0x0416, 0xB7}, {600, 900, 300}));
    ::setenv("ZELPAN_PDF_FONT", (dir / "font.ttf").c_str(), 1);
  }
  void TearDown() override {
    // A variable that was not set before has to be removed, since one set to an empty text is not
    // the same as none.
    if (saved_font_env) ::setenv("ZELPAN_PDF_FONT", saved_font_env->c_str(), 1);
    else ::unsetenv("ZELPAN_PDF_FONT");
  }

  // `contents[i]` holds the painting operators of page i and `pages[i]` the texts found in them.
  struct Report {
    testing::PdfFile pdf;
    std::vector<std::vector<PdfText>> pages;
    std::vector<std::string> contents;
  };

  // Each call writes over the same out.pdf, so a test may export several times; the returned
  // report is already in memory.
  Report export_and_read(const std::vector<InspectorChunk>& chunks, std::string_view title,
                         const InspectorReportMeta& meta = {}) {
    const auto path = dir / "out.pdf";
    export_inspector_pdf(chunks, path, title, meta, ContactSettings{"site.example", "", "", ""});
    Report r;
    r.pdf = testing::read_pdf(read_file(path));
    // The document has nine objects besides two per page, and the content streams are numbered
    // from 7 in page order. With 11 objects this gives (11 - 9) / 2 = 1 page, whose content is
    // object 7.
    const int n = (static_cast<int>(r.pdf.objs.size()) - 9) / 2;
    for (int i = 0; i < n; ++i) {
      r.contents.push_back(testing::stream_data(r.pdf.objs.at(7 + i)));
      r.pages.push_back(testing::page_texts(r.contents.back()));
    }
    return r;
  }

  static std::vector<std::string> texts_of_size(const std::vector<PdfText>& page, double size) {
    std::vector<std::string> out;
    for (const PdfText& t : page) {
      // Exact comparison of doubles works here because the sizes are read from short decimals such
      // as 8.20, which parse to the same value as the literal.
      if (t.size == size) out.push_back(t.text);
    }
    return out;
  }
};

// The text with a date and time in the form dd.mm.yyyy hh:mm replaced by "<now>".
std::string with_now(const std::string& text) {
  const std::string prefix = "Дата формирования: ";
  // The date and time take 16 bytes, as in "01.02.2025 10:00". A line of another length, such as
  // one with a profile after the date, is returned unchanged, and so is one that breaks the
  // pattern; a failing comparison then shows the real text.
  if (text.rfind(prefix, 0) != 0 || text.size() != prefix.size() + 16) return text;
  const std::string dt = text.substr(prefix.size());
  for (std::size_t i = 0; i < dt.size(); ++i) {
    // Dots at 2 and 5, a blank at 10, a colon at 13; "0" stands for any digit at the other
    // positions.
    const char want = i == 2 || i == 5 ? '.' : i == 10 ? ' ' : i == 13 ? ':' : '0';
    if (want == '0' ? !(dt[i] >= '0' && dt[i] <= '9') : dt[i] != want) return text;
  }
  return prefix + "<now>";
}

// Two lines ahead of the first block, which go to the context box, then a block heading with one
// line, which become a card. A line may be split over several segments, and its line feed comes
// with the last of them.
std::vector<InspectorChunk> sample_content() {
  return {
      InspectorChunk::chunk({Seg("Статус: "), Seg("Изменено\n", "risk_medium")}),
      InspectorChunk::chunk({Seg("Марка: Б-1\n")}),
      InspectorChunk::sep(),
      InspectorChunk::chunk({Seg("▌ Блок 2 · Масса ", "block_mass"), Seg("ВЫСОКИЙ\n", "risk_high")}),
      InspectorChunk::chunk({Seg("Вес: 10 → "), Seg("12\n", "changed_new")}),
      InspectorChunk::sep(),
  };
}

// Checks the message as well as the type of the exception, then repeats the call over an existing
// file, which must keep its old bytes: the content is refused before the target is touched.
TEST_F(ExportTest, EmptyContentFailsAndWritesNothing) {
  const auto path = dir / "a.pdf";
  try {
    export_inspector_pdf({}, path, "x");
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Нет данных Инспектора для выгрузки.");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  testing::write_bytes(path, "old");
  EXPECT_THROW(export_inspector_pdf({}, path, "x"), std::invalid_argument);
  EXPECT_EQ(read_file(path), "old");
}

// SetUp has already named a usable font, so the variable is pointed at the bad file afterwards.
// The export must report it and not fall back to another font.
TEST_F(ExportTest, UnusableFontFailsAndWritesNothing) {
  testing::write_bytes(dir / "cff.otf", testing::build_sfnt({}, 0x4F54544F));
  ::setenv("ZELPAN_PDF_FONT", (dir / "cff.otf").c_str(), 1);
  const auto path = dir / "a.pdf";
  EXPECT_THROW(export_inspector_pdf(sample_content(), path, "x"), pdf_report::FontError);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Covers where each header value comes from and what replaces a missing one. An empty app_version
// gives way to version, where the number 2.0 prints as "2.0"; an empty rev02_path gives way to
// rev02_file; rev01_path is cut to its file name. An empty profile or mode leaves its part out of
// the line.
TEST_F(ExportTest, HeaderDataFromMeta) {
  struct Case {
    const char* name;
    InspectorReportMeta meta;
    const char* version;
    const char* meta_line;  // "<now>" stands for the current date and time
    std::vector<std::string> context;
  };
  const Case cases[] = {
      {"no meta", {}, "Версия 1.8.0", "Дата формирования: <now>",
       {"Статус: Изменено", "Марка: Б-1"}},
      {"version when app_version is empty",
       {{"app_version", ""}, {"version", 2.0}, {"date", "01.02.2025 10:00"}, {"profile_id", Value()}, {"mode", ""}},
       "Версия 2.0", "Дата формирования: 01.02.2025 10:00", {"Статус: Изменено", "Марка: Б-1"}},
      {"everything",
       {{"app_version", "1.9.1"}, {"profile_id", "km_kmd"}, {"mode", "Заключение по выбранной марке"},
        {"date", "01.02.2025 10:00"}, {"rev01_path", "C:\\Data\\Rev01.xlsx"}, {"rev02_path", ""},
        {"rev02_file", "r2.xlsx"}},
       "Версия 1.9.1",
       "Дата формирования: 01.02.2025 10:00 · Профиль ведомости: km_kmd · Режим: Заключение по выбранной марке",
       {"Ревизия 01: Rev01.xlsx", "Ревизия 02: r2.xlsx", "Статус: Изменено", "Марка: Б-1"}},
  };
  for (const Case& c : cases) {
    const Report r = export_and_read(sample_content(), "ZELPAN-TRV · Марка Б-1", c.meta);
    ASSERT_EQ(r.pages.size(), 1u) << c.name;
    const auto& page = r.pages[0];
    EXPECT_EQ(texts_of_size(page, 8.0), std::vector<std::string>{c.version}) << c.name;
    const auto meta_lines = texts_of_size(page, 8.2);
    ASSERT_EQ(meta_lines.size(), 1u) << c.name;
    // Only cases without a fixed date go through `with_now`, so a given date is compared letter by
    // letter.
    const bool now = std::string(c.meta_line).find("<now>") != std::string::npos;
    EXPECT_EQ(now ? with_now(meta_lines[0]) : meta_lines[0], c.meta_line) << c.name;
    EXPECT_EQ(texts_of_size(page, 8.6), c.context) << c.name;
    // The title is bold, which is painted as two shifted copies, so it is found twice.
    EXPECT_EQ(texts_of_size(page, 15.0), (std::vector<std::string>{"Марка Б-1", "Марка Б-1"})) << c.name;
  }
}

TEST_F(ExportTest, CardsAndDocumentTitle) {
  const Report r = export_and_read(sample_content(), "Марка Б-1");
  ASSERT_EQ(r.pages.size(), 1u);
  // Both segments of the heading form one title without the leading bar character, again doubled
  // by the bold painting.
  EXPECT_EQ(texts_of_size(r.pages[0], 9.2), (std::vector<std::string>{"Блок 2 · Масса ВЫСОКИЙ", "Блок 2 · Масса ВЫСОКИЙ"}));
  EXPECT_EQ(texts_of_size(r.pages[0], 8.3), std::vector<std::string>{"Вес: 10 → 12"});
  EXPECT_EQ(texts_of_size(r.pages[0], 7.5), (std::vector<std::string>{"Сайт программы: site.example", "стр. 1"}));
  // The title is written as UTF-16 in hex after the byte order mark FEFF: "М" is 041C. In a
  // document of one page this is the last of its 11 objects.
  EXPECT_EQ(r.pdf.objs.at(11),
            "<< /Title <FEFF041C04300440043A043000200411002D0031> /Creator (ZELPAN-TRV) /Producer (ZELPAN-TRV "
            "native PDF) >>");
  // The block's colour: bar and title in the colour of block 2, whatever the risk word.
  EXPECT_NE(r.contents[0].find("0.3569 0.6078 0.8353 rg\n0.60 w 28.00"), std::string::npos);
  // Characters outside the fixed width runs get their own widths.
  EXPECT_NE(r.pdf.objs.at(4).find(" 183 [300]"), std::string::npos);
}

// The revision names count towards the limit: two of them leave room for six of the ten lines.
TEST_F(ExportTest, ContextBoxTakesTheFirstEightLines) {
  std::vector<InspectorChunk> chunks;
  for (int i = 1; i <= 10; ++i) chunks.push_back(InspectorChunk::chunk({Seg("Строка " + std::to_string(i) + "\n")}));
  const Report r = export_and_read(chunks, "x", {{"rev01_path", "a.xlsx"}, {"rev02_file", "b.xlsx"}});
  EXPECT_EQ(texts_of_size(r.pages[0], 8.6),
            (std::vector<std::string>{"Ревизия 01: a.xlsx", "Ревизия 02: b.xlsx", "Строка 1", "Строка 2", "Строка 3",
                                      "Строка 4", "Строка 5", "Строка 6"}));
}

// Separators count as content, so the export does not throw as it does for an empty list, and the
// page still gets its title, data line and footer band.
TEST_F(ExportTest, SeparatorsOnlyGiveTheFramedFirstPage) {
  const Report r = export_and_read({InspectorChunk::sep(), InspectorChunk::sep()}, "");
  ASSERT_EQ(r.pages.size(), 1u);
  EXPECT_EQ(texts_of_size(r.pages[0], 15.0).front(), "Заключение инспектора");
  EXPECT_EQ(texts_of_size(r.pages[0], 8.2).size(), 1u);
  EXPECT_TRUE(texts_of_size(r.pages[0], 8.6).empty());
  EXPECT_TRUE(texts_of_size(r.pages[0], 9.2).empty());
  EXPECT_EQ(r.contents[0].find("re B"), std::string::npos);  // no box, no card
  EXPECT_NE(r.contents[0].find("0.00 0.00 595.28 24.00 re f"), std::string::npos);
}

TEST_F(ExportTest, LongContentFlowsOverPages) {
  std::vector<InspectorChunk> chunks;
  for (int b = 1; b <= 12; ++b) {
    // The block number runs 2, 3, 4, 5, 1 and round again, so the headings keep to blocks 1 to 5.
    chunks.push_back(InspectorChunk::chunk({Seg("Блок " + std::to_string(b % 5 + 1) + " · Раздел\n", "block_header")}));
    for (int i = 0; i < 8; ++i) chunks.push_back(InspectorChunk::chunk({Seg("Пункт " + std::to_string(i) + "\n")}));
  }
  const Report r = export_and_read(chunks, "x");
  ASSERT_GE(r.pages.size(), 2u);
  // The page count was derived by an integer division in `export_and_read`; this confirms that it
  // left no remainder.
  EXPECT_EQ(r.pdf.objs.size(), 9 + 2 * r.pages.size());
  for (std::size_t p = 0; p < r.pages.size(); ++p) {
    // The page number is the last footer text painted, after the site line, hence `back()`.
    EXPECT_EQ(texts_of_size(r.pages[p], 7.5).back(), "стр. " + std::to_string(p + 1));
    EXPECT_EQ(texts_of_size(r.pages[p], 8.0), std::vector<std::string>{"Версия 1.8.0"});
  }
}

}  // namespace
}  // namespace zelpan
