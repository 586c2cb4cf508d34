// The inspector PDF checked by independent programs: qpdf and poppler's tools.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "exporter/pdf_exporter.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

using testing::run_program;
using Seg = InspectorSegment;

// A row inspector's content in Russian, long enough for two pages.
std::vector<InspectorChunk> two_page_content() {
  // The text after the status label carries its own tag but no newline comes between the two
  // segments, so they form one line, and the text test can look for "Статус: Изменено" as a whole.
  std::vector<InspectorChunk> c = {
      InspectorChunk::chunk({Seg("Статус: "), Seg("Изменено\n", "risk_medium")}),
      InspectorChunk::chunk({Seg("Марка: Б-1\n")}),
      InspectorChunk::chunk({Seg("Наименование: Балка двутавровая 30Б1\n")}),
      InspectorChunk::sep(),
  };
  const char* names[] = {"Документация", "Масса", "Переработка", "Покрытие", "Огнезащита"};
  // Two rounds of five blocks give ten cards. The amount matters: the tests below expect exactly
  // two pages, so adding or removing rounds or lines here can break the page count, the page
  // number and the image checks together.
  for (int round = 0; round < 2; ++round) {
    for (int b = 1; b <= 5; ++b) {
      // Block numbers start at 1, hence names[b - 1]. Only block 3 gets the high risk word and
      // tag, which yields the "Блок 3 · Переработка — ВЫСОКИЙ" heading that the text test searches
      // for.
      c.push_back(InspectorChunk::chunk({Seg("▌ Блок " + std::to_string(b) + " · " + names[b - 1] + " — ", "block_header"),
                                         Seg(b == 3 ? "ВЫСОКИЙ\n" : "ИНФО\n", b == 3 ? "risk_high" : "risk_info")}));
      c.push_back(InspectorChunk::chunk({Seg("Вес 1 шт: 120,5 → "), Seg("131,2 кг (Δ +10,7 кг)\n", "changed_new")}));
      // Long on purpose, so that line wrapping is exercised. The text test searches just for its
      // beginning, because a wrapped line comes back from pdftotext with a break inside it.
      c.push_back(InspectorChunk::chunk(
          {Seg("Площадь АКЗ всего: 12,3 м² … № 5 — пояснение к изменению, достаточно длинное, чтобы перенестись на "
               "вторую строку карточки отчёта.\n",
               "detail_text")}));
      c.push_back(InspectorChunk::sep());
    }
  }
  return c;
}

// Exporting is done once for the suite and the tests then read the same file, so a test must not
// modify it. The image test may add files beside it, since the directory is shared too.
class InspectorPdfToolTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<testing::TempDir>();
    // A Cyrillic file name also checks that such a path survives both the export and the command
    // lines of the tools.
    path_ = (dir_->path() / "Заключение.pdf").string();
    for (const char* font : {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
      // The first font that exists wins, and the last argument 1 replaces a value already set in
      // the environment. If neither path exists, the variable stays as it was. This has to happen
      // before the export below.
      if (std::filesystem::exists(font)) {
        ::setenv("ZELPAN_PDF_FONT", font, 1);
        break;
      }
    }
    // One revision path is in Windows form and the other in POSIX form. The text test expects just
    // "Rev01.xlsx" and "Rev02.xlsx" after their labels, so both separators must be understood on
    // any platform.
    const InspectorReportMeta meta = {{"app_version", "1.8.0"},
                                      {"profile_id", "km_kmd"},
                                      {"mode", "Заключение по выбранной марке"},
                                      {"date", "01.02.2025 10:00"},
                                      {"rev01_path", "C:\\Данные\\Rev01.xlsx"},
                                      {"rev02_path", "/home/u/Rev02.xlsx"}};
    // The title is passed with the product name in front, while pdfinfo is expected to show it
    // starting at "Заключение", with the product name as the creator instead.
    export_inspector_pdf(two_page_content(), path_, "ZELPAN-TRV · Заключение инспектора по марке Б-1", meta,
                         ContactSettings{"https://zelpan.example", "support@zelpan.example", "", ""});
  }
  static void TearDownTestSuite() { dir_.reset(); }

  // A fatal assertion in SetUp keeps the test body from running. A missing tool therefore fails
  // the test with a hint instead of skipping it, and each test needs all five tools although it
  // runs one.
  void SetUp() override {
    for (const char* tool : {"qpdf", "pdffonts", "pdftotext", "pdfinfo", "pdftoppm"}) {
      ASSERT_TRUE(testing::program_available(tool)) << tool << " is not installed (qpdf, poppler-utils)";
    }
  }

  static std::unique_ptr<testing::TempDir> dir_;
  static std::string path_;
};

// Static data members that are not inline need one definition outside the class.
std::unique_ptr<testing::TempDir> InspectorPdfToolTest::dir_;
std::string InspectorPdfToolTest::path_;

TEST_F(InspectorPdfToolTest, QpdfFindsNoErrors) {
  const auto r = run_program({"qpdf", "--check", path_});
  // qpdf returns a code other than 0 for warnings as well as for errors, so this is stricter than
  // the message check alone.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("No syntax or stream encoding errors found"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PDF Version: 1.7"), std::string::npos) << r.out;
}

TEST_F(InspectorPdfToolTest, OneEmbeddedCidTrueTypeFontWithToUnicode) {
  const auto r = run_program({"pdffonts", path_});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // A heading, a rule, then one line per font.
  std::vector<std::string> rows;
  std::size_t start = 0;
  // Cuts the output at each newline and leaves the newline out. Text after the last newline would
  // not become a row.
  for (std::size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    rows.push_back(r.out.substr(start, nl - start));
  }
  // Three rows mean exactly one font. The check is fatal because rows[2] is read next.
  ASSERT_EQ(rows.size(), 3u) << r.out;
  const std::string& font = rows[2];
  EXPECT_NE(font.find("CID TrueType"), std::string::npos) << font;
  EXPECT_NE(font.find("Identity-H"), std::string::npos) << font;
  // Columns emb, sub and uni: embedded, not a subset, with a ToUnicode map.
  EXPECT_NE(font.find(" yes no  yes "), std::string::npos) << font;
  // A subset font is named with six capitals and a plus sign before the real name, so a plus sign
  // here would mean that the font was cut down.
  EXPECT_EQ(font.find('+'), std::string::npos) << "a subset name: " << font;
}

TEST_F(InspectorPdfToolTest, TextComesBackWithCyrillicAndPageNumbers) {
  // The final "-" sends the text to standard output, and UTF-8 makes it comparable with the
  // literals below.
  const auto r = run_program({"pdftotext", "-enc", "UTF-8", path_, "-"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  for (const char* text : {"ZELPAN-TRV · Инспектор изменений", "Версия 1.8.0", "Заключение инспектора по марке Б-1",
                           "Дата формирования: 01.02.2025 10:00 · Профиль ведомости: km_kmd",
                           "Ревизия 01: Rev01.xlsx", "Ревизия 02: Rev02.xlsx", "Статус: Изменено",
                           "Наименование: Балка двутавровая 30Б1", "Блок 3 · Переработка — ВЫСОКИЙ",
                           "Вес 1 шт: 120,5 → 131,2 кг (Δ +10,7 кг)", "Площадь АКЗ всего: 12,3 м² … № 5",
                           "Сайт программы: https://zelpan.example · Почта разработчика: support@zelpan.example",
                           "стр. 1", "стр. 2"}) {
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  }
  EXPECT_EQ(r.out.find("стр. 3"), std::string::npos);
}

TEST_F(InspectorPdfToolTest, InfoShowsA4Pdf17AndTheCyrillicTitle) {
  const auto r = run_program({"pdfinfo", path_});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The padding belongs to pdfinfo's layout. The newline closes each value, so "Pages: 2" cannot
  // match a count such as 20.
  for (const char* line : {"Title:           Заключение инспектора по марке Б-1\n", "Creator:         ZELPAN-TRV\n",
                           "Pages:           2\n", "Page size:       595.28 x 841.89 pts (A4)\n",
                           "PDF version:     1.7\n"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  // Poppler can report damage on the error stream and still exit with 0, so the stream must be
  // empty too.
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(InspectorPdfToolTest, EveryPageRendersWithoutError) {
  const std::string prefix = (dir_->path() / "page").string();
  // 30 dots per inch keep the images small, about 248 by 351 pixels for A4, yet every page still
  // has to be interpreted in full.
  const auto r = run_program({"pdftoppm", "-r", "30", "-png", path_, prefix});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  // pdftoppm pads the page number to the width of the last one, so ten or more pages would change
  // these names to "page-01.png" and so on.
  for (const char* page : {"page-1.png", "page-2.png"}) {
    const auto p = dir_->path() / page;
    // Fatal, because file_size throws if the file does not exist.
    ASSERT_TRUE(std::filesystem::exists(p)) << page;
    EXPECT_GT(std::filesystem::file_size(p), 1000u) << page;
  }
}

}  // namespace
}  // namespace zelpan
