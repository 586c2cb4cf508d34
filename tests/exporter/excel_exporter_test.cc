// The comparison workbook as a whole: which sheets a comparison gets, in which order and colours, what each
// sheet shows, the log lines, and the failures. Every workbook is read back with our own reader and, for
// styles and tables, from its XML parts.

#include <gtest/gtest.h>

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "comparator/monitor_rows.h"
#include "core/app_logging.h"
#include "exporter/excel_exporter.h"
#include "exporter/sheet_model.h"
#include "support/report_scenario.h"
#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/xlsx_parts.h"
#include "xlsx/reader.h"

namespace zelpan {
namespace {

using testing::kActionEntry;
using testing::kAddedEntry;
using testing::kAllEntries;
using testing::kInfoEntry;
using testing::kRemovedEntry;
using testing::kUnchangedEntry;
using testing::ReportScenario;
using testing::WorkbookParts;

// Keeps the lines the report's logger writes while it lives.
class LogTap {
 public:
  // Attaches a sink of its own to the named logger, next to the sinks already there. The sinks
  // vector has no lock, so a tap must be made and destroyed while no other thread logs through
  // this logger.
  LogTap() : logger_(get_logger("exporter.excel_exporter")), sink_(std::make_shared<Sink>()) {
    logger_->sinks().push_back(sink_);
  }
  // The logger outlives the tap, so the sink has to be taken off again, or it would go on
  // collecting the lines of later tests. It is found by pointer, which leaves the other sinks in
  // place.
  ~LogTap() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  // Returns copies of the lines of exactly this level, oldest first; higher levels are not
  // included.
  std::vector<std::string> lines(spdlog::level::level_enum level) const {
    std::lock_guard<std::mutex> lock(sink_->lines_mu);
    std::vector<std::string> out;
    for (const auto& [l, text] : sink_->lines) {
      if (l == level) out.push_back(text);
    }
    return out;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    // Guards lines. The mutex of base_sink covers only the calls that come through the logger,
    // while LogTap::lines() reads from outside them, so both sides take this one.
    std::mutex lines_mu;
    std::vector<std::pair<spdlog::level::level_enum, std::string>> lines;
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard<std::mutex> lock(lines_mu);
      // The payload is a view into the logger's buffer that ends with this call, so the text is
      // copied. It is the bare message without time or level, which lets the tests compare whole
      // lines.
      lines.emplace_back(msg.level, std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}
  };
  Logger logger_;
  // Shared with the logger's sink list while the tap lives.
  std::shared_ptr<Sink> sink_;
};

// The options hold pointers into the scenario, so the scenario must outlive them and the export.
// Without the analyzer the pointer is null, which the start line of the log reports as "нет". No
// monitor rows are set here; a test that needs them adds them itself.
CompareExportOptions options_for(const ReportScenario& s, bool with_analyzer = true) {
  CompareExportOptions o;
  o.meta = s.meta;
  o.block_analyzer = with_analyzer ? &testing::scenario_analyzer() : nullptr;
  o.rev01_items = &s.rev01;
  o.rev02_items = &s.rev02;
  return o;
}

// Opens the workbook anew from disk, so the titles come from the written file; they are returned
// by value and outlive the temporary workbook.
std::vector<std::string> titles_of(const std::filesystem::path& path) {
  return xlsx::Workbook::open(path)->worksheet_titles();
}

xlsx::LoadedSheet load(const std::filesystem::path& path, const std::string& title) {
  return xlsx::Workbook::open(path)->worksheet(title)->load();
}

// Reads row 1. Empty cells become empty strings instead of being dropped, so a gap in the header
// shifts nothing and shows in a comparison.
std::vector<std::string> header_row(const xlsx::LoadedSheet& sheet) {
  std::vector<std::string> out;
  for (const Value& v : sheet.row_values(1)) out.push_back(v.is_none() ? std::string() : to_text(v));
  return out;
}

// ---- Sheet set -----------------------------------------------------------------------------------------

struct SheetSetCase {
  const char* name;
  // Bit mask of the scenario entries to include, joined with "|".
  unsigned parts;
  std::vector<std::string> titles;
  // Parallel to titles: entry i is the tab colour of sheet i. The test indexes this list and
  // tables by the position of the title, so the three must have the same length.
  std::vector<std::string> tab_colors;
  std::vector<std::string> tables;  // one per sheet, "" for the summary
};

// In these cases the summary and the detail register are present whatever the differences, while
// the other sheets depend on them. An informational change alone adds "Инфо" but not "К
// действиям"; an added position brings "К действиям" and "Добавлено"; a significant change brings
// "К действиям", "Изменено" and "Изменившиеся_поля". The sheets keep the relative order of the
// last case when some are left out.
TEST(ComparisonWorkbookTest, SheetSetFollowsTheComparison) {
  const std::vector<SheetSetCase> cases = {
      {"no differences", kUnchangedEntry, {"Сводка", "Детально"}, {"2F5AA6", "E05252"}, {"", "TblDetailRegistry"}},
      {"only informational changes",
       kUnchangedEntry | kInfoEntry,
       {"Сводка", "Детально", "Инфо"},
       {"2F5AA6", "E05252", "8B9BB4"},
       {"", "TblDetailRegistry", "TblInfoChanges"}},
      {"only added",
       kAddedEntry,
       {"Сводка", "К действиям", "Детально", "Добавлено"},
       {"2F5AA6", "5B9BD5", "E05252", "4CAF50"},
       {"", "TblActions", "TblDetailRegistry", "TblAddedRows"}},
      {"an action change without informational ones",
       kActionEntry,
       {"Сводка", "К действиям", "Детально", "Изменено", "Изменившиеся_поля"},
       {"2F5AA6", "5B9BD5", "E05252", "D98C3B", "D98C3B"},
       {"", "TblActions", "TblDetailRegistry", "TblChangedRegistry", "TblFieldChanges"}},
      {"everything",
       kAllEntries,
       {"Сводка", "К действиям", "Детально", "Инфо", "Изменено", "Изменившиеся_поля", "Добавлено", "Удалено"},
       {"2F5AA6", "5B9BD5", "E05252", "8B9BB4", "D98C3B", "D98C3B", "4CAF50", "E05252"},
       {"", "TblActions", "TblDetailRegistry", "TblInfoChanges", "TblChangedRegistry", "TblFieldChanges",
        "TblAddedRows", "TblRemovedRows"}},
  };
  testing::TempDir dir;
  for (const SheetSetCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportScenario s = testing::report_scenario(c.parts);
    const auto path = dir / (std::string(c.name) + ".xlsx");
    // A new tap for each case, so the line count below covers this export alone.
    LogTap log;
    export_compare_results(s.result, path, options_for(s));
    // Fatal on a mismatch, because the loop below looks up each expected title in the parts of the
    // workbook.
    ASSERT_EQ(titles_of(path), c.titles);
    const WorkbookParts parts(path);
    for (std::size_t i = 0; i < c.titles.size(); ++i) {
      const std::string& title = c.titles[i];
      SCOPED_TRACE(title);
      EXPECT_EQ(parts.tab_color(title), c.tab_colors[i]);
      // The frozen cell is the first one that scrolls. "E2" keeps the header and the first four
      // columns, A to D, in view; "A2" keeps only row 1.
      EXPECT_EQ(parts.frozen_cell(title), title == "К действиям" ? "E2" : "A2");
      const std::vector<testing::TablePart> tables = parts.tables(title);
      if (c.tables[i].empty()) {
        EXPECT_TRUE(tables.empty());
        // The summary is laid out freely and has no table, so the table checks don't apply to it.
        continue;
      }
      ASSERT_EQ(tables.size(), 1u);
      EXPECT_EQ(tables[0].name, c.tables[i]);
      EXPECT_EQ(tables[0].style, "TableStyleMedium2");
      EXPECT_TRUE(tables[0].row_stripes);
      EXPECT_FALSE(tables[0].column_stripes || tables[0].first_column || tables[0].last_column);
      // Excel treats a workbook as damaged when the column names stored in a table differ from its
      // header cells, so the two are compared in the written file.
      EXPECT_EQ(tables[0].columns, header_row(load(path, title)));
    }
    const auto ends = log.lines(spdlog::level::info);
    // One line at the start and one at the end; the pattern of the first is checked in the log
    // test below.
    ASSERT_EQ(ends.size(), 2u);
    // The row count is the sum of the four lists of the result. It includes unchanged positions,
    // which the detail register leaves out, so it need not match the rows of a sheet.
    EXPECT_EQ(ends[1], "Экспорт завершён: " + std::to_string(s.result.added.size() + s.result.removed.size() +
                                                               s.result.changed.size() + s.result.unchanged.size()) +
                           " строк, " + std::to_string(c.titles.size()) + " листов, файл: " + path.string());
  }
}

// An Excel table needs at least one data row below its header, so a comparison without differences
// still gets row 2, left empty.
TEST(ComparisonWorkbookTest, ARegisterWithoutRowsIsATableOverOneEmptyRow) {
  testing::TempDir dir;
  const ReportScenario s = testing::report_scenario(kUnchangedEntry);
  export_compare_results(s.result, dir / "same.xlsx", options_for(s));
  const WorkbookParts parts(dir / "same.xlsx");
  const auto tables = parts.tables("Детально");
  ASSERT_EQ(tables.size(), 1u);
  // "Статус" .. "Заключение инспектора" with the key column "Марка"; no compare field changed, so every
  // report field gets its pair.
  const std::vector<std::string> expected = {"Статус",
                                             "Риск",
                                             "Ключ",
                                             "Марка",
                                             "Что изменилось",
                                             "Блоки",
                                             "Заключение инспектора",
                                             "Номер чертежа — Rev01",
                                             "Номер чертежа — Rev02",
                                             "Вес итого, кг — Rev01",
                                             "Вес итого, кг — Rev02",
                                             "Кол-во — Rev01",
                                             "Кол-во — Rev02"};
  EXPECT_EQ(tables[0].columns, expected);
  // Thirteen columns end at M: seven fixed ones, then a Rev01 and Rev02 pair for each of three
  // report fields. Row 1 is the header and row 2 the empty data row.
  EXPECT_EQ(tables[0].ref, "A1:M2");
}

// ---- Log lines, monitor rows, enrichment ---------------------------------------------------------------

TEST(ComparisonWorkbookTest, LogLinesAndTheSourceOfTheRows) {
  testing::TempDir dir;
  const ReportScenario all = testing::report_scenario(kAllEntries);
  {
    // In a scope of its own, so this tap is off the logger before the second one below is
    // attached.
    LogTap log;
    export_compare_results(all.result, dir / "a.xlsx", options_for(all, /*with_analyzer=*/false));
    const auto info = log.lines(spdlog::level::info);
    ASSERT_FALSE(info.empty());
    EXPECT_EQ(info[0], "Начат экспорт Excel: " + (dir / "a.xlsx").string() + " (анализатор: нет, ui_rows: 0)");
  }
  // With monitor rows, the result's lists are not read: only the added row of the monitor reaches the book.
  const ReportScenario added = testing::report_scenario(kAddedEntry);
  // The options keep only a pointer to this list, so it has to live until the export returns.
  const MonitorRowList ui_rows = _build_ui_rows(added.result);
  // Options, metadata and source rows belong to the full scenario, while the monitor rows come
  // from the one with an added position only. A sheet made from the wrong source would therefore
  // show up in the titles.
  CompareExportOptions o = options_for(all);
  o.ui_rows = &ui_rows;
  LogTap log;
  export_compare_results(all.result, dir / "b.xlsx", o);
  // at() throws when the line is missing, where operator[] would read past the end.
  EXPECT_EQ(log.lines(spdlog::level::info).at(0),
            "Начат экспорт Excel: " + (dir / "b.xlsx").string() + " (анализатор: да, ui_rows: 1)");
  // The result passed in also holds removed and changed positions, yet their sheets are missing
  // because the monitor rows decide.
  EXPECT_EQ(titles_of(dir / "b.xlsx"), (std::vector<std::string>{"Сводка", "К действиям", "Детально", "Добавлено"}));
  // The end line counts the monitor rows too: 1, not the size of the result's lists. Only part of
  // the line is searched for, as the file path follows.
  EXPECT_NE(log.lines(spdlog::level::info).at(1).find("Экспорт завершён: 1 строк, 4 листов"), std::string::npos);
}

// The window reads the comparison's change records while a workbook is written on another thread: the
// export enriches copies of them, so the shared records stay as they are, and the informational change
// still reaches the information sheet.
TEST(ComparisonWorkbookTest, SharedChangeRecordsAreOnlyRead) {
  testing::TempDir dir;
  const ReportScenario s = testing::report_scenario(kInfoEntry);
  // Precondition of the check after the export: were the event already set here, finding the
  // record unchanged would prove nothing.
  ASSERT_FALSE(s.result.changed[0].changes[0]->semantic_event);
  export_compare_results(s.result, dir / "x.xlsx", options_for(s));
  EXPECT_FALSE(s.result.changed[0].changes[0]->semantic_event);
  EXPECT_EQ(titles_of(dir / "x.xlsx"), (std::vector<std::string>{"Сводка", "Детально", "Инфо"}));
}

TEST(ComparisonWorkbookTest, AFailedSaveRaisesAndLogsNoEndLine) {
  testing::TempDir dir;
  const ReportScenario s = testing::report_scenario(kAllEntries);
  LogTap log;
  // The directory "missing" does not exist and the export doesn't create it, so the write fails
  // with the sheet model's own error type.
  EXPECT_THROW(export_compare_results(s.result, dir / "missing" / "out.xlsx", options_for(s)), sheet_model::WriteError);
  EXPECT_EQ(log.lines(spdlog::level::info).size(), 1u);  // the start line only
  // A failed save leaves nothing behind: neither a partial file nor the missing directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// ---- Sheet contents ------------------------------------------------------------------------------------

class AllSheetsTest : public ::testing::Test {
 protected:
  // Writes the workbook with all entries once for the whole suite, as the tests below only read
  // it. The order matters: the directory must exist before the export, and the parts are read from
  // the finished file.
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    scenario_ = new ReportScenario(testing::report_scenario(kAllEntries));
    path_ = (dir_->path() / "BOM_Compare_Result.xlsx").string();
    export_compare_results(scenario_->result, path_, options_for(*scenario_));
    parts_ = new WorkbookParts(path_);
  }
  // Runs after the last test of the suite and deletes in reverse order of creation, so the
  // directory goes last.
  static void TearDownTestSuite() {
    delete parts_;
    delete scenario_;
    delete dir_;
  }
  // Static because googletest builds a new fixture object for each test, while the workbook is to
  // be shared between them.
  static testing::TempDir* dir_;
  static ReportScenario* scenario_;
  static std::string path_;
  static WorkbookParts* parts_;
};

// Static members need a definition outside the class. The pointers stay null until
// SetUpTestSuite() fills them.
testing::TempDir* AllSheetsTest::dir_ = nullptr;
ReportScenario* AllSheetsTest::scenario_ = nullptr;
std::string AllSheetsTest::path_;
WorkbookParts* AllSheetsTest::parts_ = nullptr;

TEST_F(AllSheetsTest, SummaryRowsAndValues) {
  const xlsx::LoadedSheet ws = load(path_, "Сводка");
  EXPECT_EQ(ws.cell(1, 1), Value("ZELPAN-TRV — Отчёт сверки ревизий"));
  EXPECT_EQ(parts_->merges("Сводка"), std::vector<std::string>{"A1:H1"});
  // The report date depends on when the test runs, so only its form is checked: day, month, year,
  // two spaces, then hours and minutes.
  EXPECT_TRUE(std::regex_match(to_text(ws.cell(3, 2)), std::regex(R"(\d\d\.\d\d\.\d{4}  \d\d:\d\d)")))
      << to_text(ws.cell(3, 2));
  // Row number, then label and value. A none value means that only the label in column A is
  // checked, as for headings and for the date. The weights show both units: Rev01 stays at 750 kg,
  // Rev02 turns from 2050 kg into 2.05 t, and the delta of 1300 kg is given as 1.3 t.
  const std::vector<std::pair<int, std::pair<Value, Value>>> lines = {
      {3, {"Дата отчёта:", {}}},
      {4, {"Ревизия 01:", "Rev01.xlsx"}},
      {5, {"Ревизия 02:", "Rev02.xlsx"}},
      {6, {"Профиль:", "km_kmd"}},
      {7, {"Ключ сопоставления:", "Марка"}},
      {8, {"Полей в сравнении:", 4}},
      {9, {"Полей в отчёте:", 3}},
      {10, {"Полей с изменениями:", 1}},
      {11, {"Строк в рабочем реестре:", 3}},
      {13, {"Как читать отчёт", {}}},
      {14, {"Сводка — быстрый показ для руководства.", {}}},
      {17, {"Изменившиеся_поля — одна строка = одно изменение поля.", {}}},
      {19, {"Итого по ревизиям", {}}},
      {20, {"Вес Rev01, кг:", 750}},   // 50 + 200 + 100 + 400
      {21, {"Вес Rev02, т:", 2.05}},   // 50 + 200 + 1500 + 300
      {22, {"Δ вес, т:", 1.3}},
      {24, {"Управленческий итог", {}}},
      {25, {"К действиям всего:", 3}},
      {26, {"Добавлено позиций:", 1}},
      {27, {"Удалено позиций:", 1}},
      {28, {"Значимо изменено позиций:", 1}},
      {29, {"Информационных изменений:", 1}},
      {31, {"Техническая статистика", {}}},
      {32, {"Строк в Rev01:", 4}},
      {34, {"Сырых добавлений:", 1}},
      {37, {"Без изменений:", 1}},
      {39, {"Разбивка значимых изменений по блокам", {}}},
      {40, {"Блок 1 · Документация:", {}}},
      {44, {"Блок 5 · Огнезащита:", {}}},
      {46, {"Распределение значимых рисков", {}}},
  };
  for (const auto& [row, cells] : lines) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ws.cell(row, 1), cells.first);
    if (!cells.second.is_none()) {
      // Compared by value, since a strict comparison tells the integer 4 from the double 4.0 and
      // would depend on the type the reader returns.
      EXPECT_TRUE(values_equal(ws.cell(row, 2), cells.second)) << to_text(ws.cell(row, 2));
    }
  }
  // Rows 12 and 18 are blank lines that separate the sections.
  EXPECT_TRUE(ws.cell(12, 1).is_none());
  EXPECT_TRUE(ws.cell(18, 1).is_none());

  // Looks: the title, a label, the weights and their formats, the delta in green.
  const testing::CellLook title = parts_->look("Сводка", "A1");
  EXPECT_EQ(title.font_name, "Arial");
  EXPECT_EQ(title.font_size, 14);
  EXPECT_TRUE(title.bold);
  EXPECT_EQ(title.vertical, "center");
  EXPECT_EQ(parts_->look("Сводка", "B20").number_format, "0.000");
  EXPECT_EQ(parts_->look("Сводка", "B20").font_color, "2F5AA6");
  const testing::CellLook delta = parts_->look("Сводка", "B22");
  // Three parts for positive, negative and zero: 1.3 is shown as +1.300, a zero delta without a
  // sign.
  EXPECT_EQ(delta.number_format, "+0.000;-0.000;0.000");
  EXPECT_EQ(delta.font_color, "4CAF50");
  EXPECT_EQ(delta.font_size, 12);
  // The total of actions is set larger than the counts it is made of, 12 against 10 points.
  EXPECT_EQ(parts_->look("Сводка", "B25").font_size, 12);
  EXPECT_EQ(parts_->look("Сводка", "B26").font_size, 10);
  EXPECT_EQ(parts_->look("Сводка", "A40").font_color, "8B9BB4");
  EXPECT_EQ(parts_->look("Сводка", "A44").font_color, "C9B44C");
  // An empty string means that the cell has no fill.
  EXPECT_EQ(parts_->look("Сводка", "A20").fill, "");
  for (const auto& [col, width] : std::vector<std::pair<int, double>>{{1, 38}, {2, 28}, {3, 22}, {4, 46}}) {
    ASSERT_TRUE(parts_->column_width("Сводка", col));
    // The width in the file may differ a little from the nominal one, hence the tolerance of one
    // unit.
    EXPECT_NEAR(*parts_->column_width("Сводка", col), width, 1.0);
  }

  // Below the risk lines: the information section and the change list with its three action rows.
  std::int64_t list_heading = 0;
  // The sections below the risk heading in row 46 are found by their text instead of a fixed row
  // number. Rows count from 1, so 0 means not found and the assertions after the loop stop the
  // test.
  std::int64_t info_heading = 0;
  for (std::int64_t r = 47; r <= ws.max_row(); ++r) {
    if (ws.cell(r, 1) == Value("Изменения ревизии")) list_heading = r;
    if (ws.cell(r, 1) == Value("Информационные изменения")) info_heading = r;
  }
  ASSERT_GT(info_heading, 0);
  EXPECT_EQ(ws.cell(info_heading + 1, 1), Value("Без влияния на производство / закупку / монтаж:"));
  EXPECT_TRUE(values_equal(ws.cell(info_heading + 1, 2), Value(1)));
  EXPECT_EQ(ws.cell(info_heading + 2, 1), Value("Номер чертежа"));
  ASSERT_GT(list_heading, info_heading);
  std::vector<Value> list_headers = ws.row_values(list_heading + 1);
  // The row can be wider than the list, because the sheet's other sections may use more columns;
  // only the first four are compared.
  list_headers.resize(4);
  EXPECT_EQ(list_headers, (std::vector<Value>{"Статус", "Риск", "Марка / ключ", "Что изменилось"}));
  std::vector<std::string> statuses;
  // Reads down to the last row of the sheet, so this also checks that nothing follows the change
  // list.
  for (std::int64_t r = list_heading + 2; r <= ws.max_row(); ++r) statuses.push_back(to_text(ws.cell(r, 1)));
  // Sorted on both sides of the comparison, which leaves the order of the list itself unchecked.
  std::sort(statuses.begin(), statuses.end());
  EXPECT_EQ(statuses, (std::vector<std::string>{"Добавлено", "Изменено", "Удалено"}));
  const std::string first_item = "A" + std::to_string(list_heading + 2);
  EXPECT_EQ(parts_->look("Сводка", "A" + std::to_string(list_heading + 1)).fill, "2F5AA6");
  EXPECT_EQ(parts_->look("Сводка", first_item).horizontal, "center");
}

// Only the weight changed among the compared fields, so it alone gets a Rev01 and Rev02 pair:
// seven fixed columns plus two, against thirteen when no field changed.
TEST_F(AllSheetsTest, DetailRegisterRowsFillsAndHighlights) {
  const xlsx::LoadedSheet ws = load(path_, "Детально");
  EXPECT_EQ(header_row(ws), (std::vector<std::string>{"Статус", "Риск", "Ключ", "Марка", "Что изменилось", "Блоки",
                                                      "Заключение инспектора", "Вес итого, кг — Rev01",
                                                      "Вес итого, кг — Rev02"}));
  // The header and three positions. The unchanged one and the one with a purely informational
  // change don't appear here.
  ASSERT_EQ(ws.max_row(), 4);
  // Changed, added, removed.
  EXPECT_EQ(ws.cell(2, 1), Value("Изменено"));
  EXPECT_EQ(ws.cell(2, 3), Value("Б-1"));
  EXPECT_TRUE(values_equal(ws.cell(2, 8), Value(100)));
  EXPECT_TRUE(values_equal(ws.cell(2, 9), Value(1500)));
  EXPECT_EQ(ws.cell(3, 1), Value("Добавлено"));
  EXPECT_EQ(ws.cell(3, 5), Value("Новая позиция"));
  // An added position has no line in Rev01, so that side of the pair stays empty.
  EXPECT_TRUE(ws.cell(3, 8).is_none());
  EXPECT_EQ(ws.cell(4, 1), Value("Удалено"));
  EXPECT_EQ(ws.cell(4, 5), Value("Позиция удалена"));
  EXPECT_FALSE(to_text(ws.cell(2, 2)).empty());  // the analysed risk word
  EXPECT_FALSE(to_text(ws.cell(2, 6)).empty());  // the affected blocks

  EXPECT_EQ(parts_->look("Детально", "C2").fill, "FFF8E1");
  EXPECT_EQ(parts_->look("Детально", "H2").fill, "FFF2CC");
  EXPECT_EQ(parts_->look("Детально", "I2").fill, "FFF2CC");
  EXPECT_EQ(parts_->look("Детально", "C3").fill, "E8F5E9");
  EXPECT_EQ(parts_->look("Детально", "H3").fill, "E8F5E9");  // no highlight on an added row
  EXPECT_EQ(parts_->look("Детально", "C4").fill, "FFEBEE");
  const testing::CellLook header = parts_->look("Детально", "A1");
  // The whole look is compared at once, so a change in a property that no single check names fails
  // too. The values are positional and must follow the order of the fields in CellLook.
  EXPECT_EQ(header, (testing::CellLook{"Arial", 10, true, false, "FFFFFF", "2F5AA6", "D0D5DD", "center", "center",
                                       true, "General", ""}));
  const testing::CellLook body = parts_->look("Детально", "C2");
  EXPECT_EQ(body.font_name, "Arial");
  EXPECT_EQ(body.font_color, "1B1F26");
  EXPECT_EQ(body.vertical, "top");
  EXPECT_TRUE(body.wrap);
  EXPECT_EQ(body.border, "D0D5DD");
  EXPECT_EQ(parts_->look("Детально", "H2").number_format, "0.###");
  EXPECT_EQ(parts_->row_height("Детально", 2), 34);
  // A missing width counts as 0 and fails the check instead of throwing.
  EXPECT_NEAR(parts_->column_width("Детально", 7).value_or(0), 60, 1.0);

  // "Изменено" holds the changed row alone, with the same values and looks.
  const xlsx::LoadedSheet changed = load(path_, "Изменено");
  EXPECT_EQ(header_row(changed), header_row(ws));
  ASSERT_EQ(changed.max_row(), 2);
  EXPECT_EQ(changed.row_values(2), ws.row_values(2));
  // Both sheets show the same position in row 2, so the risk cell must look the same in each.
  EXPECT_EQ(parts_->look("Изменено", "B2"), parts_->look("Детально", "B2"));
}

// Unlike the register, this sheet has one column per source field and no revision pairs. The value
// comes from Rev02, or from Rev01 when the position was removed.
TEST_F(AllSheetsTest, ActionSheetShowsTheSourceColumnsOfTheCurrentRevision) {
  const xlsx::LoadedSheet ws = load(path_, "К действиям");
  EXPECT_EQ(header_row(ws), (std::vector<std::string>{"Статус", "Риск", "Что изменилось", "Блоки", "Марка",
                                                      "Вес итого, кг"}));
  ASSERT_EQ(ws.max_row(), 4);
  EXPECT_EQ(ws.cell(2, 5), Value("Б-1"));
  // The Rev02 weight; Rev01 had 100.
  EXPECT_TRUE(values_equal(ws.cell(2, 6), Value(1500)));
  EXPECT_EQ(ws.cell(3, 3), Value("Новая позиция"));
  EXPECT_EQ(ws.cell(4, 3), Value("Позиция удалена"));
  EXPECT_TRUE(values_equal(ws.cell(4, 6), Value(400)));  // the Rev01 line of the removed position
  EXPECT_EQ(parts_->look("К действиям", "A2").fill, "FFF8E1");
  EXPECT_EQ(parts_->look("К действиям", "C2").fill, "FFF2CC");
  EXPECT_EQ(parts_->look("К действиям", "F2").fill, "FFF2CC");
  // In a changed row only the cells that tell of the change are coloured: the status, the
  // description and the changed weight. The mark is the same in both revisions and stays white,
  // while added and removed rows colour it as well.
  EXPECT_EQ(parts_->look("К действиям", "E2").fill, "FFFFFF");
  EXPECT_EQ(parts_->look("К действиям", "E3").fill, "E8F5E9");
  EXPECT_EQ(parts_->look("К действиям", "E4").fill, "FFEBEE");
  EXPECT_EQ(parts_->row_height("К действиям", 3), 28);
}

TEST_F(AllSheetsTest, InformationFieldChangesAndSourceSheets) {
  const xlsx::LoadedSheet info = load(path_, "Инфо");
  EXPECT_EQ(header_row(info),
            (std::vector<std::string>{"Риск", "Ключ", "Марка", "Информационные поля", "Комментарий"}));
  // The whole row is compared. Key and mark are equal because the scenario matches positions by
  // "Марка".
  EXPECT_EQ(info.row_values(2),
            (std::vector<Value>{"ИНФО", "Б-2", "Б-2", "Номер чертежа",
                                "Информационные изменения без влияния на производство / закупку / монтаж: Номер "
                                "чертежа."}));
  EXPECT_EQ(parts_->look("Инфо", "A2").fill, "F5F5F5");
  EXPECT_EQ(parts_->look("Инфо", "A2").bold, false);
  EXPECT_EQ(parts_->row_height("Инфо", 2), 28);

  const xlsx::LoadedSheet fields = load(path_, "Изменившиеся_поля");
  EXPECT_EQ(header_row(fields), (std::vector<std::string>{"Риск", "Ключ", "Марка", "Поле", "Блок инспектора", "Rev01",
                                                          "Rev02", "Δ", "Заключение инспектора"}));
  // One row per changed field, not per position: the single significant change gives one line, and
  // the informational one stays on its own sheet.
  ASSERT_EQ(fields.max_row(), 2);
  EXPECT_EQ(fields.cell(2, 4), Value("Вес итого, кг"));
  EXPECT_EQ(to_text(fields.cell(2, 5)), "Масса");
  // New minus old: 1500 - 100.
  EXPECT_TRUE(values_equal(fields.cell(2, 8), Value(1400)));
  EXPECT_FALSE(to_text(fields.cell(2, 9)).empty());
  EXPECT_EQ(parts_->look("Изменившиеся_поля", "D2").fill, "FFF8E1");

  // Both source sheets have the same layout: four analysis columns, then the columns of the source
  // table. That puts the mark in column 6, which is F, and the weight in column 8.
  const std::vector<std::string> source = {"Риск", "Ключ", "Блоки", "Заключение инспектора", "№", "Марка",
                                           "Номер чертежа", "Вес итого, кг", "Кол-во"};
  const xlsx::LoadedSheet added = load(path_, "Добавлено");
  EXPECT_EQ(header_row(added), source);
  EXPECT_EQ(added.cell(2, 6), Value("Б-3"));
  EXPECT_TRUE(values_equal(added.cell(2, 8), Value(300)));
  EXPECT_EQ(parts_->look("Добавлено", "F2").fill, "E8F5E9");
  const xlsx::LoadedSheet removed = load(path_, "Удалено");
  EXPECT_EQ(header_row(removed), source);
  EXPECT_EQ(removed.cell(2, 6), Value("Б-4"));
  EXPECT_EQ(parts_->look("Удалено", "F2").fill, "FFEBEE");
  EXPECT_NEAR(parts_->column_width("Удалено", 7).value_or(0), 16, 1.0);  // "Номер чертежа": floor(12.35) + 4
}

}  // namespace
}  // namespace zelpan
