// The comparison workbook opened by an independent program: LibreOffice, headless, converts every sheet of
// the written files to CSV. Skipped where LibreOffice is not installed.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "exporter/excel_exporter.h"
#include "exporter/sheet_model.h"
#include "support/report_scenario.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string
// rather than an error, which is why the tests look at the converter's exit code or the file's
// existence before they trust the text.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The LibreOffice profile is static and shared by the suite, while `dir_` is new for each test, so
// workbooks and CSV files of one test cannot be met by another.
class WorkbookToolTest : public ::testing::Test {
 protected:
  // One LibreOffice profile for the suite: its first start is the slow part.
  static void SetUpTestSuite() { profile_ = new testing::TempDir; }
  // Runs once after the last test of the suite; `convert` dereferences `profile_`, so it may be
  // called only before this point.
  static void TearDownTestSuite() {
    delete profile_;
    profile_ = nullptr;
  }

  // A skip raised in SetUp keeps the test body from running, so no test needs its own check for
  // the program.
  void SetUp() override {
    if (!testing::program_available("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  }

  // Every sheet of the workbooks as "<stem>-<sheet>.csv" in `out`, with the suite's LibreOffice profile.
  testing::ProgramResult convert(const std::vector<fs::path>& workbooks, const fs::path& out) {
    return testing::convert_sheets_to_csv(profile_->path(), workbooks, out);
  }

  static testing::TempDir* profile_;
  testing::TempDir dir_;
};

testing::TempDir* WorkbookToolTest::profile_ = nullptr;

// Writes one workbook per set of report entries and checks that the sheets expected for that set
// reach CSV. "Сводка" and "Детально" are expected in every case, while "К действиям" is listed
// only where an added or an action entry is present.
TEST_F(WorkbookToolTest, EverySheetOfTheComparisonWorkbookOpens) {
  struct Case {
    const char* file;
    unsigned parts;
    std::vector<std::string> sheets;
  };
  const std::vector<Case> cases = {
      {"all", testing::kAllEntries,
       {"Сводка", "К действиям", "Детально", "Инфо", "Изменено", "Изменившиеся_поля", "Добавлено", "Удалено"}},
      {"same", testing::kUnchangedEntry, {"Сводка", "Детально"}},
      {"info", testing::kUnchangedEntry | testing::kInfoEntry, {"Сводка", "Детально", "Инфо"}},
      {"added", testing::kAddedEntry, {"Сводка", "К действиям", "Детально", "Добавлено"}},
      {"action", testing::kActionEntry,
       {"Сводка", "К действиям", "Детально", "Изменено", "Изменившиеся_поля"}},
  };
  // The books are collected first and converted in a single call, so LibreOffice is not run once
  // per case.
  std::vector<fs::path> books;
  for (const Case& c : cases) {
    const testing::ReportScenario s = testing::report_scenario(c.parts);
    CompareExportOptions o;
    o.meta = s.meta;
    o.block_analyzer = &testing::scenario_analyzer();
    // The options keep pointers into `s`, so the export has to finish before this pass of the loop
    // ends.
    o.rev01_items = &s.rev01;
    o.rev02_items = &s.rev02;
    books.push_back(dir_ / (std::string(c.file) + ".xlsx"));
    export_compare_results(s.result, books.back(), o);
  }
  const fs::path out = dir_ / "csv";
  const testing::ProgramResult r = convert(books, out);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    for (const std::string& sheet : c.sheets) {
      const fs::path csv = out / (std::string(c.file) + "-" + sheet + ".csv");
      // Fatal, because the reads below would turn a missing file into a confusing empty text.
      ASSERT_TRUE(fs::exists(csv)) << csv << "\n" << r.out << r.err;
      EXPECT_FALSE(read_file(csv).empty()) << sheet;
    }
    const std::string detail = read_file(out / (std::string(c.file) + "-Детально.csv"));
    // `rfind` from position 0 can match only at the start, so this compares the leading columns
    // and leaves those after the last comma open.
    EXPECT_EQ(detail.rfind("Статус,Риск,Ключ,Марка,Что изменилось,Блоки,Заключение инспектора,", 0), 0u) << detail;
    const std::string summary = read_file(out / (std::string(c.file) + "-Сводка.csv"));
    EXPECT_NE(summary.find("ZELPAN-TRV — Отчёт сверки ревизий"), std::string::npos) << summary;
  }
}

// The values the model keeps from becoming something else, in a table with awkward header texts.
TEST_F(WorkbookToolTest, TextsStayTextsAndTableNamesAreAccepted) {
  sheet_model::Workbook book;
  sheet_model::Sheet& ws = book.add_sheet("Лист");
  // Awkward as table columns: two names equal but for case, an empty one, one with a line feed and
  // one of digits. They come back as "марка (2)", "Столбец 3" and "Длина мм", with "123"
  // unchanged.
  const std::vector<Value> headers = {"Марка", "марка", "", "Длина\nмм", "123"};
  for (std::size_t c = 0; c < headers.size(); ++c) ws.set_value(1, static_cast<std::int64_t>(c + 1), headers[c]);
  ws.set_value(2, 1, "=1+1");
  ws.set_value(2, 2, std::nan(""));
  ws.set_value(2, 3, "12345678901234567890");
  // Longer than the 32767 characters an Excel cell can hold; the row read back has the text cut to
  // that length.
  ws.set_value(2, 4, std::string(40000, 'x'));
  ws.set_value(2, 5, 7);
  ws.add_table("TblTest", {1, 1, 2, 5});
  const fs::path path = dir_ / "odd.xlsx";
  book.save(path);

  const fs::path out = dir_ / "odd-csv";
  const testing::ProgramResult r = convert({path}, out);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const std::string csv = read_file(out / "odd-Лист.csv");
  // One `getline` per table row is enough only because the header's line feed has become a blank;
  // left in, it would spread the header over two lines.
  std::istringstream lines(csv);
  std::string header, row;
  std::getline(lines, header);
  std::getline(lines, row);
  EXPECT_EQ(header, "Марка,марка (2),Столбец 3,Длина мм,123");
  EXPECT_EQ(row, "=1+1,nan,12345678901234567890," + std::string(32767, 'x') + ",7");
}

}  // namespace
}  // namespace zelpan
