// The sheet model: what reaches the file (read back with our reader and from the XML parts), tables and
// their column names, restyling attribute by attribute, and failures that must leave the target alone.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "exporter/sheet_model.h"
#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/xlsx_fixture.h"
#include "support/xlsx_parts.h"
#include "xlsx/reader.h"

namespace zelpan::sheet_model {
namespace {

namespace fs = std::filesystem;

// Goes through the project's own reader, so the value checks cover writing and reading together.
// Formatting is checked through WorkbookParts instead.
xlsx::LoadedSheet load(const fs::path& path, const std::string& title) {
  return xlsx::Workbook::open(path)->worksheet(title)->load();
}

// Reads in binary mode so that two results can be compared byte for byte. A missing file reads as
// an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(SheetModelTest, ValuesReachTheFileAsTheirKind) {
  struct Case {
    Value written;
    Value read;
  };
  // Longer than the 32767 characters an Excel cell can hold, so the text must come back cut to
  // that length.
  const std::string long_text(40000, 'x');
  // A number cell cannot hold nan or infinity, so these come back as texts. In the malformed-byte
  // case the literals are split before the b because b is a hex digit and would otherwise be taken
  // into the \x escape.
  const std::vector<Case> cases = {
      {Value("Б-1"), Value("Б-1")},
      {Value(12), Value(12)},
      {Value(12.5), Value(12.5)},
      {Value(true), Value(true)},
      {Value("=SUM(A1:A3)"), Value("=SUM(A1:A3)")},  // a text, never a formula
      {Value(std::nan("")), Value("nan")},
      {Value(std::numeric_limits<double>::infinity()), Value("inf")},
      {Value(long_text), Value(std::string(32767, 'x'))},
      {Value(std::string("a\xff") + "b"), Value("a\xEF\xBF\xBD" "b")},  // a malformed byte as U+FFFD
      {Value("_x0041_"), Value("_x0041_")},  // kept literally, not read as "A"
  };
  Workbook book;
  Sheet& ws = book.add_sheet("Значения");
  for (std::size_t i = 0; i < cases.size(); ++i) ws.set_value(static_cast<std::int64_t>(i + 1), 1, cases[i].written);
  // The xlsx format stores a date as a plain number, and the cell's number format is what marks it
  // as a date. Column 2 keeps it clear of the cases in column 1.
  ws.set_value(1, 2, Value(DateTime{2025, 2, 1, 10, 30, 0, 0}));
  ws.set_number_format(1, 2, "DD.MM.YYYY HH:MM");
  testing::TempDir dir;
  book.save(dir / "v.xlsx");

  const xlsx::LoadedSheet sheet = load(dir / "v.xlsx", "Значения");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sheet.cell(static_cast<std::int64_t>(i + 1), 1), cases[i].read);
  }
  EXPECT_EQ(sheet.cell(1, 2), Value(DateTime{2025, 2, 1, 10, 30, 0, 0}));
  EXPECT_EQ(testing::WorkbookParts(dir / "v.xlsx").look("Значения", "B1").number_format, "DD.MM.YYYY HH:MM");
}

TEST(SheetModelTest, StylesChangeAttributeByAttributeAndShareOneFormat) {
  Workbook book;
  Sheet& ws = book.add_sheet("Лист1");
  // Odd and even rows differ only in their fill, so these 200 cells need just two formats until
  // row 7 is changed.
  for (std::int64_t r = 1; r <= 200; ++r) {
    ws.set_value(r, 1, Value(r));
    ws.set_font(r, 1, Font{"Arial", 10, true, false, 0x1B1F26});
    ws.set_fill(r, 1, r % 2 ? 0xF7F8FA : 0xFFFFFF);
    ws.set_alignment(r, 1, Alignment{HAlign::kCenter, VAlign::kTop, true});
    ws.set_border(r, 1, 0xD0D5DD);
  }
  ws.set_fill(7, 1, 0xFFF2CC);  // a later fill over the row fill keeps the font
  ws.set_number_format(7, 1, "0.###");
  // The style can be queried before saving, and it already shows the merged attributes: the old
  // font with the new fill.
  EXPECT_EQ(ws.style(7, 1).font->bold, true);
  EXPECT_EQ(ws.style(7, 1).fill, 0xFFF2CCu);
  EXPECT_EQ(ws.max_row(), 200);
  EXPECT_EQ(ws.max_column(), 1);
  testing::TempDir dir;
  book.save(dir / "s.xlsx");

  const testing::WorkbookParts parts(dir / "s.xlsx");
  EXPECT_EQ(parts.look("Лист1", "A7"), (testing::CellLook{"Arial", 10, true, false, "1B1F26", "FFF2CC", "D0D5DD",
                                                          "center", "top", true, "0.###", ""}));
  EXPECT_EQ(parts.look("Лист1", "A8").fill, "FFFFFF");
  EXPECT_EQ(parts.look("Лист1", "A9").fill, "F7F8FA");
  // Three distinct styles over 200 cells, besides the default.
  std::smatch m;
  // The match object keeps iterators into the searched text, so the text needs a name that lives
  // as long as m.
  const std::string& styles = parts.part("xl/styles.xml");
  ASSERT_TRUE(std::regex_search(styles, m, std::regex("<cellXfs count=\"(\\d+)\"")));
  // The default, 99 odd rows, 100 even rows and row 7 make four. One format per cell or per setter
  // call would give far more.
  EXPECT_EQ(std::stoi(m[1]), 4);
}

TEST(SheetModelTest, SheetSettingsReachTheFile) {
  Workbook book;
  Sheet& ws = book.add_sheet("Сводка");
  ws.set_value(1, 1, "Заголовок");
  // A range is first row, first column, last row, last column, so {1, 1, 1, 8} is A1:H1.
  ws.merge({1, 1, 1, 8});
  // The named cell is the first one that scrolls: row 1 and columns A to D stay in place.
  ws.freeze_panes("E2");
  ws.set_tab_color(rgb("2F5AA6"));
  ws.set_column_width(4, 46);
  ws.set_row_height(2, 34);
  // Row 2 gets its first value after its height was set, so the height has to survive later writes
  // to the row.
  ws.set_value(2, 1, 1);
  testing::TempDir dir;
  book.save(dir / "g.xlsx");
  const testing::WorkbookParts parts(dir / "g.xlsx");
  EXPECT_EQ(parts.tab_color("Сводка"), "2F5AA6");
  EXPECT_EQ(parts.frozen_cell("Сводка"), "E2");
  EXPECT_EQ(parts.merges("Сводка"), std::vector<std::string>{"A1:H1"});
  EXPECT_EQ(parts.row_height("Сводка", 2), 34);
  // The stored width may differ slightly from the requested one, hence the tolerance. A missing
  // width becomes 0 and fails.
  EXPECT_NEAR(parts.column_width("Сводка", 4).value_or(0), 46, 1.0);
}

// Formulas with their shown values, links to other sheets and formula-based fonts, for the selection book.
TEST(SheetModelTest, FormulasLinksAndConditionalFonts) {
  Workbook book;
  Sheet& ws = book.add_sheet("Выборка");
  ws.set_value(1, 1, 1);
  ws.set_value(2, 1, 2);
  // The last argument is the result to show, here 1 + 2 = 3, and it is what the reader returns.
  // The leading equals sign is optional, as the next call shows, and it is not part of the formula
  // in the file.
  ws.set_formula(3, 1, "=SUM(A1:A2)", 3);
  ws.set_formula(4, 1, "IF(A1>0,\"да\",\"нет\")", "да");
  ws.set_value(5, 1, "К листу");
  // The target sheet is added only further down, so a link may be set before its sheet exists. The
  // title contains a space and therefore needs the quotes.
  ws.set_internal_link(5, 1, "'Лист 2'!A1", "Перейти");
  // The formula is written for the first cell of the range and shifts with the row: A1 holds 1 and
  // stays plain, A2 holds 2 and gets the font.
  ws.add_conditional_font({1, 1, 2, 1}, "$A1>1", Font{"Arial", 10, true, false, 0xE05252});
  book.add_sheet("Лист 2").set_value(1, 1, "x");
  testing::TempDir dir;
  book.save(dir / "f.xlsx");

  const xlsx::LoadedSheet sheet = load(dir / "f.xlsx", "Выборка");
  EXPECT_EQ(sheet.cell(3, 1), Value(3));
  EXPECT_EQ(sheet.cell(4, 1), Value("да"));
  // The link must not replace the text the cell already had.
  EXPECT_EQ(sheet.cell(5, 1), Value("К листу"));
  const testing::WorkbookParts parts(dir / "f.xlsx");
  const std::string& xml = parts.sheet_xml("Выборка");
  EXPECT_NE(xml.find("<f>SUM(A1:A2)</f>"), std::string::npos);
  EXPECT_NE(xml.find("location=\"'Лист 2'!A1\""), std::string::npos);
  EXPECT_NE(xml.find("tooltip=\"Перейти\""), std::string::npos);
  EXPECT_NE(xml.find("<conditionalFormatting sqref=\"A1:A2\">"), std::string::npos);
  // The greater-than sign is escaped in XML, so the search text has to use the escaped form.
  EXPECT_NE(xml.find("<formula>$A1&gt;1</formula>"), std::string::npos);
}

// What the selection book needs beyond the comparison book: a formula cell that is a link as well, a
// tooltip longer than applications accept, a merge of one cell, an autofilter, a bottom line alone, and
// the request to recalculate everything when the file is opened.
TEST(SheetModelTest, LinkedFormulasAutofilterBottomLinesAndRecalculation) {
  Workbook book;
  book.set_recalculate_on_open(true);
  Sheet& ws = book.add_sheet("Выборка");
  ws.set_value(1, 1, "Заголовок");
  // Applications do not accept a merge of a single cell, so the request is dropped without an
  // error and no merge reaches the file.
  ws.merge({1, 1, 1, 1});
  ws.set_value(2, 1, 4);
  ws.set_value(3, 1, 5);
  // The shown result is 4 + 5 = 9. Setting the link on the same cell afterwards must keep both the
  // formula and this result.
  ws.set_formula(4, 1, "=SUBTOTAL(109,$A$2:$A$3)", 9);
  // The text has 301 characters and is cut to 255, the first letter and 254 x. The first letter
  // takes two bytes in UTF-8, so a limit counted in bytes would keep one x fewer.
  ws.set_internal_link(4, 1, "'Выборка'!A2", "Ж" + std::string(300, 'x'));
  ws.set_autofilter({1, 1, 3, 2});
  // The three rows cover the three cases: A1 has a bottom line from the start, A2 swaps four edges
  // for a bottom line, and A3 keeps its four edges.
  ws.set_bottom_border(1, 1, rgb("B7C3D0"));
  ws.set_border(2, 1, rgb("B7C3D0"));
  ws.set_bottom_border(2, 1, rgb("B7C3D0"));  // replaces the four edges
  ws.set_border(3, 1, rgb("B7C3D0"));
  EXPECT_EQ(ws.autofilter(), (Range{1, 1, 3, 2}));
  testing::TempDir dir;
  const fs::path path = dir / "s.xlsx";
  book.save(path);

  const xlsx::LoadedSheet sheet = load(path, "Выборка");
  EXPECT_EQ(sheet.cell(1, 1), Value("Заголовок"));
  EXPECT_EQ(sheet.cell(4, 1), Value(9));
  const testing::WorkbookParts parts(path);
  EXPECT_EQ(parts.formula("Выборка", "A4"), "SUBTOTAL(109,$A$2:$A$3)");
  const std::vector<testing::LinkPart> links = parts.hyperlinks("Выборка");
  // Checked with ASSERT because links[0] is read next.
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].ref, "A4");
  EXPECT_EQ(links[0].location, "'Выборка'!A2");
  EXPECT_EQ(links[0].tooltip, "Ж" + std::string(254, 'x'));
  EXPECT_TRUE(parts.merges("Выборка").empty());
  EXPECT_EQ(parts.autofilter("Выборка"), "A1:B3");
  for (const char* ref : {"A1", "A2"}) {
    EXPECT_EQ(parts.look("Выборка", ref).bottom_border, "B7C3D0") << ref;
    // A bottom line alone must not be reported as a full border, and the full border of A3 must
    // not be reported as a bottom line.
    EXPECT_EQ(parts.look("Выборка", ref).border, "") << ref;
  }
  EXPECT_EQ(parts.look("Выборка", "A3").border, "B7C3D0");
  EXPECT_EQ(parts.look("Выборка", "A3").bottom_border, "");
  const std::map<std::string, std::string> calc = parts.calc_properties();
  EXPECT_EQ(calc.at("calcMode"), "auto");
  EXPECT_EQ(calc.at("fullCalcOnLoad"), "1");
  EXPECT_EQ(calc.at("forceFullCalc"), "1");
  EXPECT_EQ(calc.count("calcId"), 1u);  // the library's own attribute stays
  // The rewrite leaves no file behind and the workbook readable by others as before.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST(SheetModelTest, RecalculationSettingsFailSoftly) {
  testing::TempDir dir;
  // Not a workbook: nothing to rewrite, and the file stays as it was.
  testing::write_bytes(dir / "x.xlsx", "not a zip");
  // Failure is reported through the return value, not by an exception, for a file that is no
  // workbook as well as for a missing one.
  EXPECT_FALSE(set_full_calculation_on_load(dir / "x.xlsx"));
  EXPECT_EQ(read_file(dir / "x.xlsx"), "not a zip");
  EXPECT_FALSE(set_full_calculation_on_load(dir / "missing.xlsx"));
  // Without the request the library's own settings stand.
  Workbook book;
  book.add_sheet("Лист").set_value(1, 1, 1);
  book.save(dir / "plain.xlsx");
  // Taken before the rewrite, as the reference for the attributes that must be kept.
  const std::map<std::string, std::string> calc = testing::WorkbookParts(dir / "plain.xlsx").calc_properties();
  EXPECT_EQ(calc.count("forceFullCalc"), 0u);
  // Any saved workbook can be given them afterwards, its other attributes kept.
  EXPECT_TRUE(set_full_calculation_on_load(dir / "plain.xlsx"));
  const std::map<std::string, std::string> after = testing::WorkbookParts(dir / "plain.xlsx").calc_properties();
  EXPECT_EQ(after.at("forceFullCalc"), "1");
  EXPECT_EQ(after.at("calcId"), calc.at("calcId"));
  // A workbook part without calculation properties is left alone (where they go is the writer's to say).
  std::vector<testing::ZipEntry> entries = testing::read_zip(dir / "plain.xlsx");
  // Only the calcPr element is removed and the other entries are written back unchanged, so its
  // absence is the one thing this case tests.
  for (testing::ZipEntry& e : entries) {
    if (e.name == "xl/workbook.xml") e.content = std::regex_replace(e.content, std::regex("<calcPr[^>]*/>"), "");
  }
  testing::write_zip(dir / "bare.xlsx", entries);
  // Comparing the whole content shows that a refused file is not altered at all, not even
  // repacked.
  const std::string before = read_file(dir / "bare.xlsx");
  EXPECT_FALSE(set_full_calculation_on_load(dir / "bare.xlsx"));
  EXPECT_EQ(read_file(dir / "bare.xlsx"), before);
}

TEST(SheetModelTest, TableColumnNames) {
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::vector<std::string> names;
  };
  // Table column names must be unique ignoring case. A repeat gets the next free number: in A, A
  // (2), a the last would become a (2), which is taken, so it becomes a (3). For a blank header
  // the number is the column's position, so the third column gives 3. Longer names are cut to 255
  // characters.
  const std::vector<Case> cases = {
      {"plain", {"Статус", "Риск"}, {"Статус", "Риск"}},
      {"repeats ignoring case", {"Марка", "марка", "МАРКА"}, {"Марка", "марка (2)", "МАРКА (3)"}},
      {"empty", {"Статус", "", " "}, {"Статус", "Столбец 2", "Столбец 3"}},
      {"line breaks and tabs", {"Кол-во\n(количество),\tшт"}, {"Кол-во (количество), шт"}},
      {"a number stays its text", {"123", "0.5"}, {"123", "0.5"}},
      {"a suffix that is taken already", {"A", "A (2)", "a"}, {"A", "A (2)", "a (3)"}},
      {"long", {std::string(300, 'x')}, {std::string(255, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(table_column_names(c.headers), c.names);
  }
}

TEST(SheetModelTest, ATableOverItsHeaderRowAloneTakesOneEmptyRow) {
  Workbook book;
  Sheet& ws = book.add_sheet("Детально");
  ws.set_value(1, 1, "Статус");
  ws.set_value(1, 2, "Статус");
  // A number used as a header: the table needs text names that match the header cells, so the cell
  // itself is rewritten as the text 2024.
  ws.set_value(1, 3, 2024);
  // The range covers row 1 only, but a table needs at least one data row, so the file must say
  // A1:C2.
  ws.add_table("TblDetailRegistry", {1, 1, 1, 3});
  testing::TempDir dir;
  book.save(dir / "t.xlsx");
  const testing::WorkbookParts parts(dir / "t.xlsx");
  const auto tables = parts.tables("Детально");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].ref, "A1:C2");
  EXPECT_EQ(tables[0].columns, (std::vector<std::string>{"Статус", "Статус (2)", "2024"}));
  // The header cells carry the column names, as texts.
  const xlsx::LoadedSheet sheet = load(dir / "t.xlsx", "Детально");
  EXPECT_EQ(sheet.row_values(1), (std::vector<Value>{"Статус", "Статус (2)", "2024"}));
}

TEST(SheetModelTest, FailuresRaiseAndLeaveTheTargetAlone) {
  testing::TempDir dir;
  const fs::path target = dir / "BOM_Compare_Result.xlsx";
  // Stands in for an export already on disk, which every failed save below has to leave byte for
  // byte as it is.
  testing::write_bytes(target, "the earlier export");
  struct Case {
    const char* name;
    std::function<void(Workbook&)> build;
  };
  // None of these steps may throw while the book is being built: build runs outside the try block,
  // so the error has to surface in save. The second case shows that sheet titles are compared
  // ignoring case, for Cyrillic letters too.
  const std::vector<Case> cases = {
      {"a sheet title the format forbids", [](Workbook& b) { b.add_sheet("К/действиям").set_value(1, 1, 1); }},
      {"two sheets of one title",
       [](Workbook& b) {
         b.add_sheet("Лист");
         b.add_sheet("лист");
       }},
      {"an unknown table style",
       [](Workbook& b) {
         Sheet& ws = b.add_sheet("Лист");
         ws.set_value(1, 1, "A");
         ws.add_table("Tbl", {1, 1, 2, 1}, "TableStyleFancy");
       }},
      {"no sheet", [](Workbook&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook book;
    c.build(book);
    try {
      book.save(target);
      // Reached only when save returns normally, which is itself the failure here.
      ADD_FAILURE() << "saved";
    } catch (const WriteError& e) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix
      // check.
      EXPECT_EQ(std::string(e.what()).rfind("Не удалось записать книгу Excel", 0), 0u) << e.what();
    }
    EXPECT_TRUE(read_file(target) == "the earlier export");
    // One entry means that the target is alone in the folder and no partly written file was left
    // beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
  Workbook book;
  book.add_sheet("Лист").set_value(1, 1, 1);
  // Saving does not create the parent folder; its absence raises the same error type as the other
  // failures.
  EXPECT_THROW(book.save(dir / "missing" / "x.xlsx"), WriteError);
  Sheet& ws = book.sheet(0);
  // Unlike the cases above, a cell outside the grid is refused at once by the setter. Rows and
  // columns count from 1, so column 0 is outside as well, while sheets are indexed from 0.
  EXPECT_THROW(ws.set_value(kMaxRows + 1, 1, 1), WriteError);
  EXPECT_THROW(ws.set_value(1, 0, 1), WriteError);
}

}  // namespace
}  // namespace zelpan::sheet_model
