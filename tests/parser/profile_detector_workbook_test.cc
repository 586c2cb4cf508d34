/*
 * Runs the detector on real .xlsx files written to a temporary folder, covering what tests on
 * in-memory rows cannot reach. Raw XML fixtures control the stored sheet extent, the sheet order
 * and chart sheets; ordinary tables go through the simpler workbook writer. The detector previews
 * the first worksheet within the stored extent and a limit of 80 by 80 cells, then picks a profile
 * from that preview. A sheet where nothing fits gives an empty result, whereas a file that cannot
 * be read, or has no worksheet, throws the reader's error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "parser/builtin_profiles.h"
#include "parser/profile_detector.h"
#include "support/temp_dir.h"
#include "support/xlsx_fixture.h"
#include "xlsx/reader.h"

namespace zelpan {
namespace {

using testing::RawWorkbook;
using testing::TempDir;
using testing::worksheet_xml;

// A profile whose header row is the first holding "марка", with one column found under it.
ProfilePtr mark_profile() {
  // With a single column the outcome is all or nothing: wherever the header row is seen, the score
  // is 1.0 and the result is confident.
  BOMProfile p;
  p.profile_id = "marks";
  p.header_detect.required_keywords = {"марка"};
  ColumnDef mark;
  mark.name = "mark";
  mark.search_keywords = {"марка"};
  p.columns.push_back(mark);
  return std::make_shared<const BOMProfile>(std::move(p));
}

// Stores the text inside the cell itself, so the fixture needs no shared string table. The text
// enters the XML unescaped and must not contain "&" or "<".
std::string inline_text(std::int64_t row, std::int64_t col, const std::string& text) {
  return "<c r=\"" + xlsx::column_letter(col) + std::to_string(row) + "\" t=\"inlineStr\"><is><t>" + text +
         "</t></is></c>";
}

// A sheet of numbers, `rows` by `cols`, with the text "Марка" in place of the number at (mark_row,
// mark_col), and the given stored extent (none when empty).
void write_numbers_sheet(const std::filesystem::path& path, std::int64_t rows, std::int64_t cols,
                         std::int64_t mark_row, std::int64_t mark_col, const std::string& dimension) {
  std::string data;
  for (std::int64_t r = 1; r <= rows; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\">";
    for (std::int64_t c = 1; c <= cols; ++c) {
      if (r == mark_row && c == mark_col) {
        data += inline_text(r, c, "Марка");
      } else {
        // The value tells its own place while columns stay below 100: row 3, column 7 holds 307.
        // Filling all cells with numbers leaves "Марка" as the only text in the sheet.
        data += "<c r=\"" + xlsx::column_letter(c) + std::to_string(r) + "\"><v>" + std::to_string(r * 100 + c) +
                "</v></c>";
      }
    }
    data += "</row>";
  }
  RawWorkbook book;
  book.sheets = {{"Sheet1", worksheet_xml(data, dimension)}};
  testing::write_raw_workbook(path, book);
}

TEST(ProfileDetectorWorkbookTest, PreviewIsBoundedByTheStoredExtentAndEightyByEighty) {
  struct Case {
    const char* what;
    std::int64_t rows, cols;
    std::int64_t mark_row, mark_col;
    const char* dimension;
    // Empty when the mark lies outside the preview and no profile may be found.
    std::optional<std::int64_t> header_row;
  };
  // The cases come in pairs on either side of a border: row 80 or 81, column 80 or 81, the last
  // row of the extent or the next. An extent of just "A1" is not believed, and the real cells
  // count up to the limit. A wider one is kept even if it is too small: "A1:AX1" covers one row of
  // 50 columns and hides row 2. "A1:AD200" ends at column 30, so column 31 stays unseen.
  const Case cases[] = {
      {"extent A1 over 200x30 is discarded: row 80 is seen", 200, 30, 80, 1, "A1", 80},
      {"extent A1 over 200x30: row 81 is not seen", 200, 30, 81, 1, "A1", std::nullopt},
      {"no extent: row 80 is seen", 200, 30, 80, 30, "", 80},
      {"no extent: row 81 is not seen", 200, 30, 81, 1, "", std::nullopt},
      {"extent A1: column 80 is seen", 3, 90, 2, 80, "A1", 2},
      {"extent A1: column 81 is not seen", 3, 90, 2, 81, "A1", std::nullopt},
      {"recorded 200x30: row 80 is seen", 200, 30, 80, 30, "A1:AD200", 80},
      {"recorded 200x30: row 81 is not seen", 200, 30, 81, 30, "A1:AD200", std::nullopt},
      {"recorded 5x30: rows past the extent are not seen", 20, 30, 6, 1, "A1:AD5", std::nullopt},
      {"recorded 200x30: column 31 is not seen", 200, 40, 2, 31, "A1:AD200", std::nullopt},
      {"recorded 1x50 is kept: row 1 is seen", 10, 50, 1, 50, "A1:AX1", 1},
      {"recorded 1x50 is kept: row 2 is not seen", 10, 50, 2, 1, "A1:AX1", std::nullopt},
  };
  TempDir dir;
  const ProfileDetector detector(std::vector<ProfilePtr>{mark_profile()});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // One file name serves all cases, so each write replaces the sheet of the case before it.
    const auto path = dir / "sheet.xlsx";
    write_numbers_sheet(path, c.rows, c.cols, c.mark_row, c.mark_col, c.dimension);
    const DetectionResult r = detector.detect(path);
    ASSERT_EQ(r.best.has_value(), c.header_row.has_value());
    if (r.best) {
      EXPECT_EQ(r.best->header_row, c.header_row);
      EXPECT_TRUE(r.confident);
      // No cell of the header row is empty, so the header count shows how many columns were read:
      // 90 columns give 80, 30 give 30. This holds because no case that finds a header has an
      // extent narrower than its sheet.
      EXPECT_EQ(r.raw_headers.size(), static_cast<std::size_t>(std::min<std::int64_t>(c.cols, 80)));
    }
  }
}

// Takes the two-row header through the whole path from file to profile. The title in row 1 holds
// "марок" but not "марка" and must not be taken for the header, which puts the header in row 2 and
// the units in row 3.
TEST(ProfileDetectorWorkbookTest, RealTwoRowSteelStructureHeaderGivesKmKmd) {
  const Value e;
  using Row = testing::Row;
  const Row title = {Value("Ведомость отправочных марок"), e, e, Value("Ревизия 02")};
  // The quantity cell names both "Кол-во" and "количество", which that column needs; with all 21
  // columns matched and nothing missing the score is 1.0. Its line break must come out as a single
  // space in the raw headers.
  const Row main = {Value("№ п/п"), Value("Марка"), Value("DP"), Value("Кол-во\n(количество), шт"),
                    Value("Ряд/Ось"), Value("Название элемента"), Value("Номер листа"), Value("Номер чертежа"),
                    Value("Ревизия"), Value("Габариты, мм"), Value("Главный профиль"), Value("Вес нетто, кг"), e,
                    Value("Вес итого со сваркой, кг"), e, Value("Тип ЛКП"), Value("RAL"),
                    Value("Предел огнестойкости"), Value("S[м2] общая"), Value("S[м2] АКЗ"), Value("S[м2] грунт")};
  const Row sub = {e, e, e, e, e, e, e, e, e, e, e, Value("1 шт"), Value("Всех"), Value("1 шт"), Value("Всех"),
                   e, e, e, Value("Всех"), Value("Всех"), Value("Всех")};
  const Row data = {Value(1), Value("Б-1"), Value("DP-01"), Value(2), Value("А/1-2"), Value("Балка"), Value(3),
                    Value("КМД-001"), Value(0), Value("6000x200x100"), Value("I20Б1"), Value(150.5), Value(301.0),
                    Value(155.2), Value(310.4), Value("ПФ-115"), Value("7035"), Value("R15"), Value(12.5),
                    Value(12.5), Value(12.5)};
  TempDir dir;
  const auto path = dir / "km.xlsx";
  testing::write_workbook(path, {title, main, sub, data, data});

  const ProfileDetector detector(get_all_profiles());
  const DetectionResult r = detector.detect(path);
  ASSERT_TRUE(r.best);
  // Compares the pointers, so the candidate must refer to the registered built-in itself and not
  // to an equal copy.
  EXPECT_EQ(r.best->profile, get_profile("km_kmd"));
  EXPECT_DOUBLE_EQ(r.best->score, 1.0);
  EXPECT_TRUE(r.confident);
  EXPECT_EQ(r.best->header_row, 2);
  EXPECT_EQ(r.best->sub_row, 3);
  ASSERT_EQ(r.raw_headers.size(), 21u);
  EXPECT_EQ(r.raw_headers[3], "кол-во (количество), шт");
  // Column 15 has no main text of its own and takes the title from column 14 before adding "всех".
  EXPECT_EQ(r.raw_headers[14], "вес итого со сваркой, кг всех");

  // A confident result hands back the profile directly, along with the same kind of result that
  // detect gives.
  const auto [profile, again] = detector.detect_or_ask(path);
  EXPECT_EQ(profile, get_profile("km_kmd"));
  EXPECT_EQ(again.candidates.size(), r.candidates.size());
}

TEST(ProfileDetectorWorkbookTest, DoubtfulResultAsksForNoProfile) {
  TempDir dir;
  const auto path = dir / "doubt.xlsx";
  // The KM/KMD header rules are met, but few of its columns are named and the quantity is missing.
  testing::write_workbook(path, {{Value("Марка"), Value("Кол-во"), Value("Масса"), Value("Вес нетто"), Value("DP"),
                                  Value("Ревизия")},
                                 {Value("Б-1"), Value(1)}});
  // Without confidence the returned profile is null, yet the result still carries the best guess,
  // so a caller must test the pointer or needs_user_input() and not just `best`.
  const auto [profile, result] = ProfileDetector(get_all_profiles()).detect_or_ask(path);
  EXPECT_EQ(profile, nullptr);
  ASSERT_TRUE(result.best);
  EXPECT_EQ(result.best->profile->profile_id, "km_kmd");
  EXPECT_DOUBLE_EQ(result.best->score, 0.038);  // 5 of 21, less 0.2
  EXPECT_FALSE(result.confident);
  EXPECT_TRUE(result.needs_user_input());
}

TEST(ProfileDetectorWorkbookTest, OnlyTheFirstWorksheetIsRead) {
  TempDir dir;
  const ProfileDetector detector(std::vector<ProfilePtr>{mark_profile()});

  const auto empty = dir / "empty.xlsx";
  RawWorkbook book;
  // The first worksheet is empty while the second would match, so a detector that moved on to the
  // next sheet would fail the checks below.
  book.sheets = {{"Пустой", worksheet_xml("")},
                 {"Данные", worksheet_xml("<row r=\"1\">" + inline_text(1, 1, "Марка") + "</row>")}};
  testing::write_raw_workbook(empty, book);
  const DetectionResult r = detector.detect(empty);
  EXPECT_TRUE(r.candidates.empty());
  EXPECT_FALSE(r.best);
  EXPECT_FALSE(r.confident);
  EXPECT_TRUE(r.raw_headers.empty());

  const auto chart_first = dir / "chart.xlsx";
  // The list copies the old second sheet before the assignment replaces the vector. A chart sheet
  // does not count as a worksheet, so "Данные" now becomes the first one and its row 1 is found.
  book.sheets = {{"Диаграмма", "<chartsheet/>", true}, book.sheets[1]};
  testing::write_raw_workbook(chart_first, book);
  EXPECT_EQ(detector.detect(chart_first).best->header_row, 1);
}

// Three different failures, namely plain text under an .xlsx name, a missing file and a workbook
// with only a chart sheet, must surface as one exception type and never as an empty result.
TEST(ProfileDetectorWorkbookTest, UnreadableFilesFailWithTheReadersError) {
  TempDir dir;
  const ProfileDetector detector(get_all_profiles());
  testing::write_bytes(dir / "text.xlsx", "Марка;Кол-во\n");
  EXPECT_THROW(detector.detect(dir / "text.xlsx"), xlsx::XlsxError);
  EXPECT_THROW(detector.detect(dir / "missing.xlsx"), xlsx::XlsxError);

  RawWorkbook charts_only;
  charts_only.sheets = {{"Диаграмма", "<chartsheet/>", true}};
  testing::write_raw_workbook(dir / "charts.xlsx", charts_only);
  EXPECT_THROW(detector.detect(dir / "charts.xlsx"), xlsx::XlsxError);
}

}  // namespace
}  // namespace zelpan
