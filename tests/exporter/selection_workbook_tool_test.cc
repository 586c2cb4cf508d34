// The monitor-selection workbook opened by an independent program: LibreOffice, headless, converts the
// written files to CSV, cards and data included. Skipped where LibreOffice is not installed.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "exporter/selection_workbook.h"
#include "support/fake_bom_item.h"
#include "support/run_program.h"
#include "support/selection_scenario.h"
#include "support/temp_dir.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;

// The rows of a CSV file (comma-separated, double quotes around fields that need them).
std::vector<std::vector<std::string>> read_csv(const fs::path& path) {
  // A file that cannot be opened adds nothing to the buffer, so it comes out as no rows at all and
  // the size checks in the test catch it.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  buf << in.rdbuf();
  const std::string text = buf.str();
  // Starts with one open row so that rows.back() is valid from the first character on.
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one literal quote, so "a""b" yields a"b. The
      // extra ++i steps over the second quote, which would otherwise close the field. Commas and
      // line breaks in here are kept as text.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field.push_back(c);
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(std::move(field));
      // A moved-from string has no guaranteed content, so it is cleared before the next field is
      // collected.
      field.clear();
    } else if (c == '\n') {
      rows.back().push_back(std::move(field));
      field.clear();
      rows.emplace_back();
    } else if (c != '\r') {
      field.push_back(c);
    }
  }
  // Keeps the last field when the text does not end in a line break. After a final line break both
  // conditions are false, and the row opened for it is dropped below.
  if (!field.empty() || !rows.back().empty()) rows.back().push_back(std::move(field));
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// Skipping in SetUp keeps the test body from running, so no workbook is written where soffice is
// missing.
class SelectionWorkbookToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::program_available("soffice")) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  }

  testing::ProgramResult convert(const std::vector<fs::path>& workbooks, const fs::path& out) {
    return testing::convert_sheets_to_csv(dir_ / "profile", workbooks, out);
  }

  // Holds the workbooks, the profile folder and the CSV output. gtest builds a new fixture for
  // each test, so nothing carries over.
  testing::TempDir dir_;
};

TEST_F(SelectionWorkbookToolTest, TheSelectionAndItsEdgeCasesOpen) {
  const testing::SelectionScenario s = testing::selection_scenario();
  const fs::path full = dir_ / "full.xlsx";
  export_monitor_selection_to_excel(s.rows, s.meta, full);
  const fs::path empty = dir_ / "empty.xlsx";
  export_monitor_selection_to_excel({}, s.meta, empty);
  SelectionReportMeta one_column = s.meta;
  one_column.profile = testing::profile_with({"mark"});
  const fs::path narrow = dir_ / "narrow.xlsx";
  export_monitor_selection_to_excel(s.rows, one_column, narrow);
  // Ten difference columns: ten cards.
  std::vector<std::string> columns;
  testing::RawCells old_cells;
  testing::RawCells new_cells;
  for (int i = 1; i <= 10; ++i) {
    // The header itself contains a comma, so it survives only if the CSV quoting is undone
    // correctly.
    const std::string header = "Вес " + std::to_string(i) + ", кг";
    columns.push_back("raw::" + header);
    old_cells.push_back({header, Value(i)});
    // Old value i and new value i + 0.5 make every difference 0.5.
    new_cells.push_back({header, Value(i + 0.5)});
  }
  auto row = std::make_shared<MonitorRow>();
  row->status = "changed";
  row->item_old = testing::fake_item({}, old_cells);
  row->item_new = testing::fake_item({}, new_cells);
  SelectionReportMeta ten = s.meta;
  ten.profile = testing::profile_with(columns);
  const fs::path cards = dir_ / "cards.xlsx";
  export_monitor_selection_to_excel(testing::prepared({row}), ten, cards);

  const fs::path out = dir_ / "csv";
  const testing::ProgramResult r = convert({full, empty, narrow, cards}, out);
  // Stops here on failure, since the CSV files read below may not exist.
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // An error that is reported while the exit code is 0 fails the test too.
  EXPECT_EQ(r.err.find("Error"), std::string::npos) << r.err;

  const auto sheet = read_csv(out / "full-Выборка монитора.csv");
  ASSERT_EQ(sheet.size(), 16u);
  EXPECT_EQ(sheet[0].at(0), "ZELPAN-TRV · Выборка монитора");
  EXPECT_EQ(sheet[1].at(0), "Версия программы");
  EXPECT_EQ(sheet[1].at(3), "Δ Масса, кг");
  EXPECT_EQ(sheet[2].at(3), "69.75");
  EXPECT_EQ(sheet[4].at(3), "↘ увеличение · к столбцу");
  EXPECT_EQ(sheet[2].at(9), "-2");
  EXPECT_EQ(sheet[4].at(9), "↘ уменьшение · к столбцу");
  EXPECT_EQ(sheet[9].at(1), "4");
  EXPECT_EQ(sheet[11].at(6), "Масса, кг · Δ");
  // The differences follow from their neighbours: 120.25 - 100.5 = 19.75 and 0 - 10 = -10. The
  // text that looks like a formula must arrive as text, not as a computed number.
  const std::vector<std::string> changed = {"Изменен", "Б-1",       "1",  "2", "100.5", "120.25",
                                            "19.75",   "старый",    "'=SUM(A1)", "0", "10", "0",
                                            "-10",     "2",         "3",  "1", "Б-1",   "Изм."};
  EXPECT_EQ(sheet[12], changed);
  EXPECT_EQ(sheet[15].at(0), "Без изменений");

  const auto bare = read_csv(out / "empty-Выборка монитора.csv");
  // The full book has 16 rows and a count of 4; without data the 12 rows above the data remain and
  // the count is 0.
  ASSERT_EQ(bare.size(), 12u);
  EXPECT_EQ(bare[9].at(1), "0");
  const auto one = read_csv(out / "narrow-Выборка монитора.csv");
  ASSERT_EQ(one.size(), 16u);
  EXPECT_EQ(one[12].at(0), "Б-1");
  const auto many = read_csv(out / "cards-Выборка монитора.csv");
  ASSERT_GE(many.size(), 13u);
  // Index 21 is the 22nd column, where the tenth card stands; its value is 10.5 - 10 = 0.5.
  EXPECT_EQ(many[1].at(21), "Δ Вес 10, кг");
  EXPECT_EQ(many[2].at(21), "0.5");
}

}  // namespace
}  // namespace zelpan
