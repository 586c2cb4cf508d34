// The monitor-selection workbook as a whole, read back with our own reader (values and the cached results
// of the card formulas) and from its XML parts (styles, merges, formulas, links, rules, formats, widths,
// heights, autofilter, panes, calculation settings); the meta texts, units and number formats of the cards;
// and the edge cases: no row, one column, ten cards, a failing save.

#include "exporter/selection_workbook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "exporter/sheet_model.h"
#include "support/fake_bom_item.h"
#include "support/selection_scenario.h"
#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/xlsx_parts.h"
#include "xlsx/reader.h"

namespace zelpan {
namespace {

namespace fs = std::filesystem;
using testing::CellLook;
using testing::ConditionalPart;
using testing::LinkPart;
using testing::WorkbookParts;

// The name holds a space, so a link target that points into this sheet must wrap it in single
// quotes, as CardsSumTheirColumnsAndLinkToThem expects.
const std::string kSheet = "Выборка монитора";

// Opens and reads the file afresh on each call, so it must come after the export. It returns cell
// values only; for a formula cell that is the cached result. Styles, merges and formulas come from
// WorkbookParts instead.
xlsx::LoadedSheet load(const fs::path& path) { return xlsx::Workbook::open(path)->worksheet(kSheet)->load(); }

// Rows and columns are 1-based and cols is inclusive. An empty cell comes out as a default Value,
// so the result has exactly cols entries and a blank row equals std::vector<Value>(cols).
std::vector<Value> row_of(const xlsx::LoadedSheet& sheet, std::int64_t row, std::int64_t cols) {
  std::vector<Value> out;
  for (std::int64_t c = 1; c <= cols; ++c) out.push_back(sheet.cell(row, c));
  return out;
}

TEST(SelectionTextsTest, DeltaCardUnit) {
  struct Case {
    const char* title;
    const char* unit;
  };
  // A non-empty unit starts with a space because it is pasted straight after the number in the
  // card's format. Tokens match in either letter case and also inside a word: "Masskg" gives "
  // кг". Where a title holds several tokens, the order of the tests decides.
  const std::vector<Case> cases = {
      {"Вес всего", ""},
      {"Вес 1 шт.", " шт."},
      {"Вес нетто [кг] 1 шт.", " кг"},  // the mass test comes first
      {"Масса, КГ", " кг"},
      {"Mass KG", " кг"},
      {"Masskg", " кг"},
      {"Площадь, мм2", " м²"},  // it also holds "м2", and the area test comes first
      {"Площадь, м²", " м²"},
      {"Area m2", " м²"},
      {"Длина, мм", " мм"},
      {"Length mm", " мм"},
      {"Количество, шт", " шт."},
      {"Qty pcs", " шт."},
      {"Масса, тонн", " т"},
      {"Weight ton", " т"},
      {"Масса, т", ""},  // a lone "т" is no token
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(excel_selection::delta_card_unit(c.title), c.unit);
  }
}

// The format has three sections split by semicolons: positive, negative, zero. The unit stands
// quoted in each of them, so that Excel prints it as plain text; an empty unit adds no quotes at
// all. The first two expectations spell the non-ASCII characters as UTF-8 bytes, which pins the
// exact output whatever the encoding this source is read in.
TEST(SelectionTextsTest, DeltaCardNumberFormatByteForByte) {
  EXPECT_EQ(excel_selection::delta_card_number_format(""),
            "\xE2\x96\xB2 +#,##0.###;\xE2\x96\xBC -#,##0.###;\xE2\x97\x8F 0");
  EXPECT_EQ(excel_selection::delta_card_number_format(" кг"),
            "\xE2\x96\xB2 +#,##0.###\" \xD0\xBA\xD0\xB3\";\xE2\x96\xBC -#,##0.###\" \xD0\xBA\xD0\xB3\";"
            "\xE2\x97\x8F 0\" \xD0\xBA\xD0\xB3\"");
  EXPECT_EQ(excel_selection::delta_card_number_format(" м²"), "▲ +#,##0.###\" м²\";▼ -#,##0.###\" м²\";● 0\" м²\"");
}

TEST(SelectionTextsTest, ActiveFiltersText) {
  using excel_selection::MonitorFilters;
  // The filters have three parts: the status set, the search text and the weight-only flag.
  // std::nullopt stands for a part that could not be read, which differs from an empty set, an
  // empty text or false, though none of these adds to the text.
  struct Case {
    const char* name;
    MonitorFilters filters;
    const char* text;
  };
  // The statuses come out in a fixed order of their own, not in that of std::set, which would put
  // "added" before "changed". The search text loses its outer blanks but keeps its inner
  // separators and letter case, and it is dropped when it holds separators alone.
  const std::vector<Case> cases = {
      {"nothing narrows", {std::set<std::string>{}, "", false}, "Все строки"},
      {"nothing could be read", {}, "Все строки"},
      {"every part, in order",
       {std::set<std::string>{"unchanged", "removed", "added", "changed"}, "  балка  ", true},
       "Статусы: Изменено, Добавлено, Удалено, Без изменений; Поиск: балка; Только изменение по весу"},
      {"a search without a term", {std::set<std::string>{"added"}, " ;, ", false}, "Статусы: Добавлено"},
      {"the search as typed", {std::nullopt, "Б-1; б-2", std::nullopt}, "Поиск: Б-1; б-2"},
      {"an unreadable part is left out", {std::nullopt, std::nullopt, true}, "Только изменение по весу"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(excel_selection::active_filters_text(c.filters), c.text);
  }
}

TEST(SelectionTextsTest, SelectionActive) {
  using excel_selection::MonitorFilters;
  using excel_selection::selection_active;
  // The filters were read and none of them narrows anything: an empty status set means no
  // restriction, not an empty selection.
  EXPECT_FALSE(selection_active(true, {std::set<std::string>{}, "", false}));
  EXPECT_FALSE(selection_active(true, {std::set<std::string>{}, " ; | ", false}));  // no search term
  EXPECT_FALSE(selection_active(true, {}));
  // Naming all four statuses counts as a selection, unlike the empty set, even though it lists
  // every status that these tests use.
  EXPECT_TRUE(selection_active(true, {std::set<std::string>{"changed", "added", "removed", "unchanged"}, "", false}));
  // One part that narrows is enough; the unreadable ones neither help nor block it.
  EXPECT_TRUE(selection_active(true, {std::nullopt, std::nullopt, true}));
  EXPECT_TRUE(selection_active(true, {std::nullopt, "балка", std::nullopt}));
  // A false first argument wins over the filters, even when all three of them would narrow.
  EXPECT_FALSE(selection_active(false, {std::set<std::string>{"added"}, "балка", true}));
}

// A missing sort state and a default one read the same. The flag in the state means descending
// when true. The column is shown by its heading in the profile; "wt_each" has neither a column nor
// a heading in this one, so the key itself is printed.
TEST(SelectionTextsTest, SortText) {
  const DisplayProfile profile = testing::profile_with({"status", "raw::Масса"}, {{"status", "Статус"}});
  EXPECT_EQ(excel_selection::sort_text(std::nullopt, profile, "control"), "Без сортировки");
  EXPECT_EQ(excel_selection::sort_text(MonitorSortState{}, profile, "control"), "Без сортировки");
  EXPECT_EQ(excel_selection::sort_text(MonitorSortState{"status", false}, profile, "full"), "Статус — по возрастанию");
  EXPECT_EQ(excel_selection::sort_text(MonitorSortState{"wt_each", true}, profile, "control"), "wt_each — по убыванию");
}

TEST(SelectionTextsTest, ExportTime) {
  // The seconds are cut off, not rounded: 14:05:59 stays 14:05. Day and month are padded to two
  // digits.
  EXPECT_EQ(excel_selection::export_time_text(DateTime{2026, 3, 7, 14, 5, 59, 0}), "07.03.2026 14:05");
  EXPECT_EQ(excel_selection::export_time_text(DateTime{2025, 12, 31, 0, 0, 0, 0}), "31.12.2025 00:00");
}

// ---- The workbook of the scenario ---------------------------------------------------------------------

class SelectionWorkbookTest : public ::testing::Test {
 protected:
  // Runs the export once for the whole suite, since the tests below only read the result. The
  // order matters: the path needs the directory, and WorkbookParts needs the finished file.
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir;
    path_ = new fs::path(*dir_ / "selection.xlsx");
    const testing::SelectionScenario s = testing::selection_scenario();
    export_monitor_selection_to_excel(s.rows, s.meta, *path_);
    parts_ = new WorkbookParts(*path_);
  }
  // Deletes in the reverse order of creation, so the parts and the path go before the directory
  // they were made from.
  static void TearDownTestSuite() {
    delete parts_;
    delete path_;
    delete dir_;
  }

  // These are static because GoogleTest builds a new fixture object for each test; plain members
  // would mean one export per test. The suite owns them from set-up to tear-down, and a test must
  // not change the file behind them.
  static testing::TempDir* dir_;
  static fs::path* path_;
  static WorkbookParts* parts_;
};

// The pointers stay null until SetUpTestSuite has run.
testing::TempDir* SelectionWorkbookTest::dir_ = nullptr;
fs::path* SelectionWorkbookTest::path_ = nullptr;
WorkbookParts* SelectionWorkbookTest::parts_ = nullptr;

// Columns of the scenario: A status, B key "Марка", C-D "Ревизия" (no difference), E-G "Масса, кг",
// H-J "Комментарий", K-M "Старая колонка, мм" (Rev01 only), N-P "Количество", Q mark, R changes.
TEST_F(SelectionWorkbookTest, OneSheetWithTitleMetaAndHeader) {
  EXPECT_EQ(xlsx::Workbook::open(*path_)->worksheet_titles(), std::vector<std::string>{kSheet});
  const xlsx::LoadedSheet ws = load(*path_);
  EXPECT_EQ(ws.cell(1, 1), Value("ZELPAN-TRV · Выборка монитора"));
  // Nine label and value pairs, labels in column A and values in column B. The row count is
  // written as a number, not as text.
  const std::vector<std::pair<std::string, Value>> meta = {
      {"Версия программы", Value("1.8.0")},
      {"Дата и время выгрузки", Value("07.03.2026 14:05")},
      {"Rev01", Value("rev01.xlsx")},
      {"Rev02", Value("rev02.xlsx")},
      {"Профиль ведомости", Value("km_kmd")},
      {"Ключ", Value("Марка + Позиция")},
      {"Активные фильтры", Value("Статусы: Изменено, Добавлено; Поиск: Б; Только изменение по весу")},
      {"Сортировка", Value("Масса, кг — по убыванию")},
      {"Строк в выборке", Value(4)},
  };
  // Entry i stands in row i + 2, under the title, so the block fills rows 2 to 10. Row 11 is then
  // the blank separator, row 12 the header and row 13 the first data row; the formulas, the filter
  // and the frozen pane all rest on these positions.
  for (std::size_t i = 0; i < meta.size(); ++i) {
    SCOPED_TRACE(meta[i].first);
    EXPECT_EQ(ws.cell(static_cast<std::int64_t>(i + 2), 1), Value(meta[i].first));
    EXPECT_EQ(ws.cell(static_cast<std::int64_t>(i + 2), 2), meta[i].second);
  }
  EXPECT_EQ(row_of(ws, 11, 18), std::vector<Value>(18));
  // A pair takes two columns, and a third one for "Δ" when it has a difference. Here that is 1 + 1
  // + 2 + 4 * 3 + 1 + 1 = 18 columns, the last one being R.
  const std::vector<Value> header = {"Статус",
                                     "Марка",
                                     "Ревизия · было",
                                     "Ревизия · стало",
                                     "Масса, кг · было",
                                     "Масса, кг · стало",
                                     "Масса, кг · Δ",
                                     "Комментарий · было",
                                     "Комментарий · стало",
                                     "Комментарий · Δ",
                                     "Старая колонка, мм · было",
                                     "Старая колонка, мм · стало",
                                     "Старая колонка, мм · Δ",
                                     "Количество · было",
                                     "Количество · стало",
                                     "Количество · Δ",
                                     "Марка (монитор)",
                                     "Изменения"};
  EXPECT_EQ(row_of(ws, 12, 18), header);
  // The cards end at column K, inside the table, so they do not widen the sheet here;
  // NarrowTablesWidenTheBandForTheCards covers the other case.
  EXPECT_EQ(ws.max_column(), 18);
}

TEST_F(SelectionWorkbookTest, DataRowsHoldNumbersTextsAndDifferences) {
  const xlsx::LoadedSheet ws = load(*path_);
  // Header row 12 plus the four rows of the scenario. It is an ASSERT because the row checks below
  // mean nothing if the rows are missing.
  ASSERT_EQ(ws.max_row(), 16);
  // A default Value equals an empty cell; it keeps "empty" apart from the 0 that fills the blanks
  // of a pair with a difference.
  const Value none;
  // Changed: every pair side a number where it reads as one; the comment stays a (guarded) text and counts
  // as 0 in its difference; the Rev01-only column has no new side.
  EXPECT_EQ(row_of(ws, 13, 18), (std::vector<Value>{"Изменен", "Б-1", 1, 2, 100.5, 120.25, 19.75, "старый", "'=SUM(A1)",
                                                    0, 10, 0, -10, 2, 3, 1, "Б-1", "Изм."}));
  // Added: no old side; blanks in a pair with a difference are 0, elsewhere empty.
  EXPECT_EQ(row_of(ws, 14, 18), (std::vector<Value>{"Добавлен", "Б-2", none, "A", 0, 50, 50, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                                    "Б-2", "Новая"}));
  // Removed: the key from the old item; "—" is 0.
  EXPECT_EQ(row_of(ws, 15, 18), (std::vector<Value>{"Удален", "Б-3", none, none, 0, 0, 0, 0, 0, 0, 5, 0, -5, 4, 0, -4,
                                                    "Б-3", "Удалена"}));
  // Unchanged: the status word, not the monitor's text that begins with "="; no sort marker.
  EXPECT_EQ(row_of(ws, 16, 18), (std::vector<Value>{"Без изменений", "Б-4", none, none, 10, 10, 0, 0, 0, 0, 0, 0, 0, 1,
                                                    1, 0, "Б-4", none}));
}

TEST_F(SelectionWorkbookTest, TitleMetaHeaderAndDataStyles) {
  const WorkbookParts& p = *parts_;
  // In a CellLook, border is the colour of a line on all four edges and bottom_border that of a
  // single line underneath. The looks compared here carry one or the other, not both.
  EXPECT_EQ(p.look(kSheet, "A1"), (CellLook{"Calibri", 16, true, false, "FFFFFF", "1B1F26", "", "left", "center", false,
                                            "General", "B7C3D0"}));
  // The last cell of the merged title has the fill too, so the band is styled in every column and
  // not just in its top left cell.
  EXPECT_EQ(p.look(kSheet, "R1").fill, "1B1F26");
  EXPECT_EQ(p.look(kSheet, "A2"), (CellLook{"Calibri", 10, true, false, "D9E6FF", "23477F", "", "left", "center", false,
                                            "General", "B7C3D0"}));
  EXPECT_EQ(p.look(kSheet, "B10"), (CellLook{"Calibri", 10, false, false, "FFFFFF", "23477F", "", "left", "center",
                                             false, "General", "B7C3D0"}));
  // The dark fill of the meta block runs on to the last table column. Only the label and value
  // columns are aligned left; a cell beyond them, such as this one, is centred.
  EXPECT_EQ(p.look(kSheet, "R6"), (CellLook{"Calibri", 10, false, false, "FFFFFF", "23477F", "", "center", "center",
                                            false, "General", "B7C3D0"}));
  // Row 11 is empty, with only the line under it.
  EXPECT_EQ(p.look(kSheet, "C11"), (CellLook{"Calibri", 11, false, false, "", "", "", "", "", false, "General", "B7C3D0"}));

  const CellLook header{"Calibri", 11, true, false, "FFFFFF", "2F5AA6", "B7C3D0", "center", "center", true, "General", ""};
  EXPECT_EQ(p.look(kSheet, "A12"), header);
  // A difference header differs from a plain one in its fill alone.
  CellLook delta_header = header;
  delta_header.fill = "173B6C";
  EXPECT_EQ(p.look(kSheet, "G12"), delta_header);
  // These columns exist in Rev01 only, and that colour covers the whole group. It also wins over
  // the difference fill, as M12 is a "Δ" header.
  for (const char* ref : {"K12", "L12", "M12"}) EXPECT_EQ(p.look(kSheet, ref).fill, "B45309") << ref;

  struct Fill {
    int row;
    const char* fill;
  };
  // The fill follows the status of the row: changed, added, removed, unchanged. The four letters
  // sample a single column, one side of a pair, a difference and the last column.
  for (const Fill& f : {Fill{13, "FFF8E1"}, Fill{14, "E8F5E9"}, Fill{15, "FFEBEE"}, Fill{16, "F7F8FA"}}) {
    for (const char* col : {"A", "D", "G", "R"}) {
      const std::string ref = col + std::to_string(f.row);
      EXPECT_EQ(p.look(kSheet, ref).fill, f.fill) << ref;
      EXPECT_EQ(p.look(kSheet, ref).border, "B7C3D0") << ref;
    }
  }
  // Alignment follows the value and not the column: a number in a pair goes right, a text such as
  // "A" in the next check goes left. Differences are the cells that do not wrap.
  const CellLook number = p.look(kSheet, "E13");
  EXPECT_EQ(std::make_tuple(number.horizontal, number.vertical, number.wrap), std::make_tuple("right", "center", true));
  const CellLook text = p.look(kSheet, "D14");  // "A" in a pair
  EXPECT_EQ(std::make_tuple(text.horizontal, text.vertical, text.wrap), std::make_tuple("left", "center", true));
  const CellLook diff = p.look(kSheet, "G13");
  EXPECT_EQ(std::make_tuple(diff.horizontal, diff.vertical, diff.wrap), std::make_tuple("right", "center", false));
  const CellLook single = p.look(kSheet, "A13");
  EXPECT_EQ(std::make_tuple(single.horizontal, single.vertical, single.wrap), std::make_tuple("left", "center", true));
}

TEST_F(SelectionWorkbookTest, CardsSumTheirColumnsAndLinkToThem) {
  const WorkbookParts& p = *parts_;
  struct Card {
    const char* first;  // first column letter
    const char* last;
    const char* column;
    const char* header;
    const char* title;
    const char* format;
    Value sum;
    const char* hint;
  };
  // Cards stand side by side from column D, two columns each, whatever column they sum. The sums
  // add up the data rows: the mass gives 19.75 + 50 + 0 + 0 = 69.75, the old column -10 + 0 - 5 +
  // 0 = -15 and the quantity 1 + 1 - 4 + 0 = -2. The comment card shows " мм" because the word
  // "Комментарий" itself holds those letters and units match inside words.
  const std::vector<Card> cards = {
      {"D", "E", "G", "Масса, кг · Δ", "Δ Масса, кг", "▲ +#,##0.###\" кг\";▼ -#,##0.###\" кг\";● 0\" кг\"", Value(69.75),
       "↘ увеличение · к столбцу"},
      {"F", "G", "J", "Комментарий · Δ", "Δ Комментарий", "▲ +#,##0.###\" мм\";▼ -#,##0.###\" мм\";● 0\" мм\"", Value(0),
       "↘ без изменений · к столбцу"},
      {"H", "I", "M", "Старая колонка, мм · Δ", "Δ Старая колонка, мм",
       "▲ +#,##0.###\" мм\";▼ -#,##0.###\" мм\";● 0\" мм\"", Value(-15), "↘ уменьшение · к столбцу"},
      {"J", "K", "P", "Количество · Δ", "Δ Количество", "▲ +#,##0.###;▼ -#,##0.###;● 0", Value(-2),
       "↘ уменьшение · к столбцу"},
  };
  const xlsx::LoadedSheet ws = load(*path_);
  std::vector<std::string> merges = {"A1:R1"};
  std::vector<LinkPart> links;
  std::vector<ConditionalPart> rules;
  for (const Card& c : cards) {
    SCOPED_TRACE(c.title);
    const std::string f = c.first;
    const std::string col = c.column;
    // Function 109 of SUBTOTAL leaves out hidden rows, so the card follows the autofilter of the
    // table; a plain SUM would keep showing the total of all rows.
    const std::string sum = "SUBTOTAL(109,$" + col + "$13:$" + col + "$16)";
    // The link leads to the header cell in row 12, not to the first data row.
    const std::string target = "'Выборка монитора'!" + col + "12";
    const std::string tooltip = std::string("Перейти к столбцу: ") + c.header;
    // The pair comes back as row, then column: "D2" gives 2 and 4.
    const auto [first_row, first_col] = sheet_model::parse_cell_ref(f + "2");
    EXPECT_EQ(ws.cell(first_row, first_col), Value(c.title));
    EXPECT_EQ(ws.cell(3, first_col), c.sum);  // the shown value of the formula: the sum of all rows
    EXPECT_EQ(ws.cell(5, first_col), Value(c.hint));
    EXPECT_EQ(p.formula(kSheet, f + "3"), sum);
    // The hint repeats the whole sum instead of pointing at the number cell. The third text is
    // what remains when the sum is neither above nor below zero.
    EXPECT_EQ(p.formula(kSheet, f + "5"), "IF(" + sum + ">0,\"↘ увеличение · к столбцу\",IF(" + sum +
                                              "<0,\"↘ уменьшение · к столбцу\",\"↘ без изменений · к столбцу\"))");
    EXPECT_EQ(p.formula(kSheet, f + "2"), "");
    EXPECT_EQ(p.look(kSheet, f + "2"), (CellLook{"Calibri", 9, true, false, "D9E6FF", "23477F", "B7C3D0", "center",
                                                 "center", true, "General", ""}));
    EXPECT_EQ(p.look(kSheet, f + "3"), (CellLook{"Calibri", 14, true, false, "FBBF24", "23477F", "B7C3D0", "center",
                                                 "center", true, c.format, ""}));
    EXPECT_EQ(p.look(kSheet, f + "5"), (CellLook{"Calibri", 8, false, false, "FBBF24", "23477F", "B7C3D0", "center",
                                                 "center", true, "General", ""}));
    // The card's other cells keep the meta block's font under the card's fill, border and alignment.
    EXPECT_EQ(p.look(kSheet, std::string(c.last) + "4"), (CellLook{"Calibri", 10, false, false, "FFFFFF", "23477F",
                                                                  "B7C3D0", "center", "center", true, "General", ""}));
    // A card is three merged areas: the title in row 2, the number over rows 3 and 4, the hint in
    // row 5.
    merges.push_back(f + "2:" + c.last + "2");
    merges.push_back(f + "3:" + c.last + "4");
    merges.push_back(f + "5:" + c.last + "5");
    // Each of the three areas carries its own link on its top left cell, so a click anywhere on
    // the card works; that makes 12 links for four cards.
    for (const char* row : {"2", "3", "5"}) links.push_back({f + row, target, tooltip});
    // Read once, before the pushes below make the list grow. Priorities start at 1 and run on
    // across the cards: the first card takes 1 to 4, the second 5 to 8. A sum of zero meets
    // neither rule, so the cell keeps its own font colour, FBBF24.
    const int n = static_cast<int>(rules.size());
    rules.push_back({f + "3", sum + ">0", n + 1, "4FD186", true, false});
    rules.push_back({f + "3", sum + "<0", n + 2, "FF6B6B", true, false});
    rules.push_back({f + "5", sum + ">0", n + 3, "4FD186", false, false});
    rules.push_back({f + "5", sum + "<0", n + 4, "FF6B6B", false, false});
  }
  // Merges and links are compared as sets: both sides are sorted, so the order in which the file
  // stores them does not matter.
  std::vector<std::string> got_merges = p.merges(kSheet);
  std::sort(got_merges.begin(), got_merges.end());
  std::sort(merges.begin(), merges.end());
  EXPECT_EQ(got_merges, merges);
  std::vector<LinkPart> got_links = p.hyperlinks(kSheet);
  auto by_ref = [](const LinkPart& a, const LinkPart& b) { return a.ref < b.ref; };
  std::sort(got_links.begin(), got_links.end(), by_ref);
  std::sort(links.begin(), links.end(), by_ref);
  EXPECT_EQ(got_links, links);
  std::vector<ConditionalPart> got_rules = p.conditional_formats(kSheet);
  // The expected rules were built in priority order, so sorting the read ones by priority is
  // enough to line both lists up.
  std::sort(got_rules.begin(), got_rules.end(),
            [](const ConditionalPart& a, const ConditionalPart& b) { return a.priority < b.priority; });
  EXPECT_EQ(got_rules, rules);
}

TEST_F(SelectionWorkbookTest, SheetFinishing) {
  const WorkbookParts& p = *parts_;
  // The filter spans the header row and the data rows, without the title and meta rows above.
  EXPECT_EQ(p.autofilter(kSheet), "A12:R16");
  // A13 is the first cell that scrolls: rows 1 to 12 stay in view and no column is frozen.
  EXPECT_EQ(p.frozen_cell(kSheet), "A13");
  // A width missing from the file turns into 0 and fails the comparison. Column 19 lies outside
  // the table and must have no width of its own.
  for (int c = 1; c <= 18; ++c) EXPECT_NEAR(p.column_width(kSheet, c).value_or(0), 23, 0.75) << c;
  EXPECT_EQ(p.column_width(kSheet, 19), std::nullopt);
  EXPECT_EQ(p.row_height(kSheet, 1), 28);
  EXPECT_EQ(p.row_height(kSheet, 2), 18);
  EXPECT_EQ(p.row_height(kSheet, 3), 20);
  EXPECT_EQ(p.row_height(kSheet, 4), 20);
  EXPECT_EQ(p.row_height(kSheet, 5), 18);
  // The header and data rows get no fixed height, which leaves room for their wrapped texts to
  // make them taller.
  EXPECT_EQ(p.row_height(kSheet, 12), std::nullopt);
  EXPECT_EQ(p.row_height(kSheet, 13), std::nullopt);
  // These settings make Excel recalculate the card formulas when it opens the file. The cached
  // results checked elsewhere serve readers that do not calculate.
  const std::map<std::string, std::string> calc = p.calc_properties();
  EXPECT_EQ(calc.at("calcMode"), "auto");
  EXPECT_EQ(calc.at("fullCalcOnLoad"), "1");
  EXPECT_EQ(calc.at("forceFullCalc"), "1");

  // Number formats by column: whole numbers, decimals, none for text columns; on every data cell.
  struct Format {
    const char* col;
    const char* format;
  };
  // The format belongs to the column and not to the single value: E16 holds 10 but still has the
  // decimal format, because the column also holds 100.5. Column D keeps its whole-number format
  // even where it holds the text "A".
  for (const Format& f : {Format{"A", "General"}, Format{"B", "General"}, Format{"C", "#,##0"}, Format{"D", "#,##0"},
                          Format{"E", "#,##0.###"}, Format{"F", "#,##0.###"}, Format{"G", "#,##0.###"},
                          Format{"I", "#,##0"}, Format{"J", "#,##0"}, Format{"P", "#,##0"}, Format{"R", "General"}}) {
    for (int row = 13; row <= 16; ++row) {
      const std::string ref = f.col + std::to_string(row);
      EXPECT_EQ(p.look(kSheet, ref).number_format, f.format) << ref;
    }
  }
  // A line under every cell above the header row, except the cards, which keep four edges.
  for (const char* ref : {"A1", "R1", "A5", "C3", "L2", "L5", "R10", "A11", "R11", "D6", "K6"}) {
    const CellLook look = p.look(kSheet, ref);
    EXPECT_EQ(look.bottom_border, "B7C3D0") << ref;
    EXPECT_EQ(look.border, "") << ref;
  }
  for (const char* ref : {"D2", "E2", "D4", "K5"}) {
    const CellLook look = p.look(kSheet, ref);
    EXPECT_EQ(look.border, "B7C3D0") << ref;
    EXPECT_EQ(look.bottom_border, "") << ref;
  }
}

// ---- Edge cases ---------------------------------------------------------------------------------------

TEST(SelectionWorkbookEdgeTest, NoRowWritesTheFrameWithoutCards) {
  testing::SelectionScenario s = testing::selection_scenario();
  // Only the rows go; the meta texts and the profile stay, so the header is still written in full.
  s.rows.clear();
  testing::TempDir dir;
  const fs::path path = dir / "empty.xlsx";
  export_monitor_selection_to_excel(s.rows, s.meta, path);
  const xlsx::LoadedSheet ws = load(path);
  EXPECT_EQ(ws.cell(10, 2), Value(0));
  EXPECT_EQ(ws.max_row(), 12);
  // The difference columns are still there, so the missing cards below come from the missing rows.
  EXPECT_EQ(ws.cell(12, 7), Value("Масса, кг · Δ"));
  const WorkbookParts p(path);
  EXPECT_EQ(p.merges(kSheet), std::vector<std::string>{"A1:R1"});
  EXPECT_TRUE(p.hyperlinks(kSheet).empty());
  EXPECT_TRUE(p.conditional_formats(kSheet).empty());
  // With no data row the filter covers the header alone.
  EXPECT_EQ(p.autofilter(kSheet), "A12:R12");
  EXPECT_EQ(p.frozen_cell(kSheet), "A13");
  // The fixed heights of rows 2 to 5 belong to the cards and are not set without them. In the same
  // way D3, inside a card otherwise, has just the bottom line here.
  for (int row = 2; row <= 5; ++row) EXPECT_EQ(p.row_height(kSheet, row), std::nullopt) << row;
  EXPECT_EQ(p.look(kSheet, "D3").bottom_border, "B7C3D0");
  EXPECT_NEAR(p.column_width(kSheet, 18).value_or(0), 23, 0.75);
}

// The band reaches to the last column of the table or of the cards, whichever lies further right.
// Card n ends at column 3 + 2n, so a single card needs five columns. The autofilter keeps to the
// table itself.
TEST(SelectionWorkbookEdgeTest, NarrowTablesWidenTheBandForTheCards) {
  struct Case {
    const char* name;
    std::vector<std::string> columns;
    std::vector<std::pair<std::string, std::string>> headings;
    std::vector<std::string> merges;
    std::string autofilter;
    int band_cols;  // title band, meta fill, widths and bottom lines
  };
  const std::vector<Case> cases = {
      // One column: a title "band" of one cell is no merge.
      {"one column", {"mark"}, {}, {}, "A12:A13", 1},
      // A status column and the quantity pair: the card takes D:E, one column beyond the table.
      {"one pair", {"status", "qty_old"}, {}, {"A1:E1", "D2:E2", "D3:E4", "D5:E5"}, "A12:D13", 5},
      // A single column whose heading ends with "· Δ" gets no card but counts for the band.
      {"a single headed like a difference", {"dp"}, {{"dp", "Номер · Δ"}}, {"A1:E1"}, "A12:A13", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::SelectionScenario s = testing::selection_scenario();
    // One row is enough for cards to appear, and it puts the last data row at 13.
    s.rows.resize(1);
    // Naming one side of a pair, here "qty_old", brings in both sides and the difference: with the
    // status that makes four columns, A to D.
    s.meta.profile = testing::profile_with(c.columns, c.headings);
    testing::TempDir dir;
    const fs::path path = dir / "narrow.xlsx";
    export_monitor_selection_to_excel(s.rows, s.meta, path);
    const WorkbookParts p(path);
    std::vector<std::string> merges = p.merges(kSheet);
    std::sort(merges.begin(), merges.end());
    EXPECT_EQ(merges, c.merges);
    EXPECT_EQ(p.autofilter(kSheet), c.autofilter);
    EXPECT_NEAR(p.column_width(kSheet, c.band_cols).value_or(0), 23, 0.75);
    // The column after the band has no width, which shows that the band ends exactly there.
    EXPECT_EQ(p.column_width(kSheet, c.band_cols + 1), std::nullopt);
    const std::string last = xlsx::column_letter(c.band_cols);
    EXPECT_EQ(p.look(kSheet, last + "1").fill, "1B1F26");
    EXPECT_EQ(p.look(kSheet, last + "7").fill, "23477F");
    EXPECT_EQ(p.look(kSheet, last + "11").bottom_border, "B7C3D0");
  }
}

TEST(SelectionWorkbookEdgeTest, TenDifferenceColumnsGetTenCards) {
  std::vector<std::string> columns;
  testing::RawCells old_cells;
  testing::RawCells new_cells;
  std::vector<std::string> headers;
  for (int i = 1; i <= 10; ++i) {
    const std::string header = "Длина " + std::to_string(i) + ", мм";
    headers.push_back(header);
    columns.push_back("raw::" + header);
    old_cells.push_back({header, Value(i)});
    // Each difference is 2.5 * i - i = 1.5 * i, so every card has a sum of its own and a mix-up of
    // cards would show.
    new_cells.push_back({header, Value(i * 2.5)});
  }
  auto row = std::make_shared<MonitorRow>();
  row->status = "changed";
  row->item_old = testing::fake_item({}, old_cells);
  row->item_new = testing::fake_item({}, new_cells);
  testing::SelectionScenario s = testing::selection_scenario();
  s.rows = testing::prepared({row});
  s.meta.profile = testing::profile_with(columns);
  s.meta.sources = {headers, headers, {}};
  testing::TempDir dir;
  const fs::path path = dir / "ten.xlsx";
  export_monitor_selection_to_excel(s.rows, s.meta, path);

  const WorkbookParts p(path);
  const std::vector<LinkPart> links = p.hyperlinks(kSheet);
  // Ten cards with three links each. The loop below then checks every card.
  ASSERT_EQ(links.size(), 30u);
  const xlsx::LoadedSheet ws = load(path);
  for (int i = 0; i < 10; ++i) {
    // Cards advance by two columns from D, while the difference columns advance by three from C:
    // the second card stands at F and sums F, the third stands at H and sums I.
    const std::string first = xlsx::column_letter(4 + 2 * i);
    const std::string delta_col = xlsx::column_letter(3 * (i + 1));
    SCOPED_TRACE(first);
    EXPECT_EQ(ws.cell(2, 4 + 2 * i), Value("Δ Длина " + std::to_string(i + 1) + ", мм"));
    EXPECT_DOUBLE_EQ(ws.cell(3, 4 + 2 * i).number(), (i + 1) * 1.5);
    EXPECT_EQ(p.formula(kSheet, first + "3"), "SUBTOTAL(109,$" + delta_col + "$13:$" + delta_col + "$13)");
  }
  // Ties the letters used below to the tenth card, which fills V and W. The table is 10 * 3 = 30
  // columns wide and so ends at AD.
  EXPECT_EQ(xlsx::column_letter(4 + 2 * 9), "V");
  const std::vector<std::string> merges = p.merges(kSheet);
  EXPECT_NE(std::find(merges.begin(), merges.end(), "V3:W4"), merges.end());
  EXPECT_NE(std::find(merges.begin(), merges.end(), "A1:AD1"), merges.end());
  EXPECT_EQ(p.autofilter(kSheet), "A12:AD13");
  // Four rules per card: two for the number and two for the hint.
  EXPECT_EQ(p.conditional_formats(kSheet).size(), 40u);
}

// Enough rows to be read on several threads: they still come out in their order, and a row whose item
// cannot be read ends the export before anything is written.
TEST(SelectionWorkbookEdgeTest, ManyRowsKeepTheirOrderAndAFailingRowWritesNothing) {
  constexpr int kRows = 5000;
  MonitorRowList rows;
  for (int i = 0; i < kRows; ++i) {
    auto row = std::make_shared<MonitorRow>();
    row->status = "added";
    row->mark = "М-" + std::to_string(i);
    // Only the new side exists, and its quantity is the row's index. The old side then counts as 0
    // and the difference equals the index, so a row in the wrong place is noticed.
    row->item_new = testing::fake_item({{"quantity", Value(i)}});
    rows.push_back(row);
  }
  testing::SelectionScenario s = testing::selection_scenario();
  s.meta.profile = testing::profile_with({"mark", "qty_new"});
  testing::TempDir dir;
  const fs::path path = dir / "many.xlsx";
  export_monitor_selection_to_excel(testing::prepared(rows), s.meta, path);
  const xlsx::LoadedSheet ws = load(path);
  ASSERT_EQ(ws.max_row(), 12 + kRows);
  // Samples eleven rows, from 0 to 4990, instead of comparing all of them.
  for (int i = 0; i < kRows; i += 499) {
    EXPECT_EQ(row_of(ws, 13 + i, 4), (std::vector<Value>{"М-" + std::to_string(i), 0, i, i})) << i;
  }
  // The card in D3 sums the indices 0 to 4999, which is 12497500; this also covers the rows the
  // sample skips.
  EXPECT_EQ(ws.cell(3, 4), Value(kRows * (kRows - 1) / 2));

  // Works on a copy, so the row object built above stays as it was and only the list entry
  // changes.
  auto failing = std::make_shared<MonitorRow>(*rows[3000]);
  // The third argument names the fields whose reading throws. The row sits well inside the list,
  // so the failure comes with many readable rows before and after it.
  failing->item_new = std::make_shared<const testing::FakeBomItem>(FieldMap{}, testing::RawCells{},
                                                                    std::set<std::string>{"quantity"});
  rows[3000] = failing;
  const fs::path broken = dir / "broken.xlsx";
  EXPECT_THROW(export_monitor_selection_to_excel(testing::prepared(rows), s.meta, broken), std::runtime_error);
  EXPECT_FALSE(fs::exists(broken));
  // The directory holds many.xlsx alone: the failed export left neither its target nor a temporary
  // file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(SelectionWorkbookEdgeTest, AFailedSaveLeavesTheTargetAlone) {
  const testing::SelectionScenario s = testing::selection_scenario();
  testing::TempDir dir;
  // A folder where the file should go cannot be replaced by it.
  fs::create_directories(dir / "taken.xlsx" / "inside");
  EXPECT_THROW(export_monitor_selection_to_excel(s.rows, s.meta, dir / "taken.xlsx"), sheet_model::WriteError);
  // The folder and its content survive the failed save, so the target is not cleared away
  // beforehand.
  EXPECT_TRUE(fs::is_directory(dir / "taken.xlsx" / "inside"));
  // The export does not create a missing parent folder; it reports the same WriteError.
  EXPECT_THROW(export_monitor_selection_to_excel(s.rows, s.meta, dir / "missing" / "x.xlsx"), sheet_model::WriteError);
  // The one entry left is the folder "taken.xlsx": neither failure leaves a temporary file next to
  // it, and "missing" was not created.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zelpan
