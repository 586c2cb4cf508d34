// Reading whole workbooks through a profile: header search, data rows, messages and detection.

#include "parser/excel_parser_v2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/builtin_profiles.h"
#include "parser/compat.h"
#include "support/field_semantics_dir.h"
#include "support/profile_fixtures.h"
#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/xlsx_fixture.h"
#include "xlsx/reader.h"

namespace zelpan {
namespace {

using testing::raw_row;
using testing::Row;
using testing::TempDir;

// This must stay above the header rows that copy it: objects at namespace scope are initialised in
// the order of their definition within a file.
const Value e;

// The two-row steel-structure header of the built-in "km_kmd" profile (21 columns).
const Row kKmMain = {Value("№ п/п"), Value("Марка"), Value("DP"), Value("Кол-во\n(количество), шт"),
                     Value("Ряд/Ось"), Value("Название элемента"), Value("Номер листа"), Value("Номер чертежа"),
                     Value("Ревизия"), Value("Габариты, мм"), Value("Главный профиль"), Value("Вес нетто, кг"), e,
                     Value("Вес итого со сваркой, кг"), e, Value("Тип ЛКП"), Value("RAL"),
                     Value("Предел огнестойкости"), Value("S[м2] общая"), Value("S[м2] АКЗ"), Value("S[м2] грунт")};
// Columns 12 to 15 hold two merged weight headers. The main row has text in 12 and 14, and this
// row tells "1 шт" from "Всех" below each of them. Both rows must keep 21 cells, or the column
// letters and header texts checked below would shift.
const Row kKmSub = {e, e, e, e, e, e, e, e, e, e, e, Value("1 шт"), Value("Всех"), Value("1 шт"), Value("Всех"),
                    e, e, e, Value("Всех"), Value("Всех"), Value("Всех")};

// Integers from 1 to n, one per cell. At least eight are needed for the row to be recognised as a
// numbering row.
Row numbering_row(int n) {
  Row row;
  for (int i = 1; i <= n; ++i) row.emplace_back(i);
  return row;
}

// A km_kmd data row: mark, quantity and per-item weight given, the total weight left to compute.
Row km_row(std::int64_t number, const std::string& mark, std::int64_t qty, double weight) {
  // Columns 13 to 15 stay blank, so the total can come only from column 12 times the quantity in
  // column 4, for example 12.5 * 2 = 25.
  return {Value(number), Value(mark), Value("DP-1"), Value(qty), Value("А/1"), Value("Балка"), Value(3),
          Value("КМД-001"), Value(0), Value("6000x200"), Value("I20Б1"), Value(weight), e, e, e,
          Value("ПФ-115"), Value("7035"), Value("R15"), Value(1.5), Value(1.5), Value(1.5)};
}

BOMProfile simple_profile() {
  BOMProfile p;
  p.profile_id = "simple";
  p.name = "Простой";
  // Keywords match as parts of the row text, so "кол" finds "Кол-во".
  p.header_detect.required_keywords = {"марка", "кол"};
  p.header_detect.has_sub_row = false;
  p.key_normalization = "strip_only";
  ColumnDef mark = testing::key_column("mark", "марка");
  mark.display_label = "Марка";
  ColumnDef qty;
  qty.name = "quantity";
  qty.search_keywords = {"кол"};
  // A missing required column adds a message to the errors but does not stop the reading of rows.
  qty.required = true;
  // Tests that alter the quantity column address it as columns[1], so the order of the two
  // matters.
  p.columns = {mark, qty};
  return p;
}

// Each test gets its own fixture and with it its own directory for the workbooks it writes. SetUp
// puts the field-semantics directory in place before a parser is made.
class UniversalExcelParserTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::use_temp_field_semantics_dir(); }
  TempDir dir_;
};

// The sheet has the title in row 1, an empty row 2, the header in row 3, the sub-header in row 4
// and the numbering row in row 5, so data starts in row 6. The same results are expected whether
// the profile is given or detected.
TEST_F(UniversalExcelParserTest, FirstItemComesAfterHeaderSubHeaderAndNumberingRow) {
  const auto path = dir_ / "km.xlsx";
  testing::write_workbook(path, {{Value("Ведомость отправочных марок")}, {}, kKmMain, kKmSub, numbering_row(21),
                                 km_row(1, " Б-1 ", 2, 12.5), km_row(2, "Б-2", 3, 10)});
  for (const bool detect : {false, true}) {
    SCOPED_TRACE(detect ? "detected" : "given");
    // A null profile makes parse_file detect one from the workbook itself.
    UniversalExcelParser parser(detect ? nullptr : get_profile("km_kmd"));
    const UniversalItemList& items = parser.parse_file(path, "Rev01");
    // The streamed part is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(parser.errors.empty()) << parser.errors.front();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(parser.active_profile, get_profile("km_kmd"));
    EXPECT_EQ(parser.sheet_name, "Sheet1");
    ASSERT_EQ(parser.headers.size(), 21u);
    // Index 11 is column 12, where the merged main text and its sub-header are joined.
    EXPECT_EQ(parser.headers[11], "вес нетто, кг 1 шт");
    EXPECT_EQ(parser.detected.at("mark"), "B");
    EXPECT_EQ(parser.detected.at("primer_area_total_all"), "U");

    const UniversalBOMItem& first = *items[0];
    // Row numbers are those of the sheet, not positions in the item list.
    EXPECT_EQ(first.row_number(), 6);
    EXPECT_EQ(first.profile_id(), "km_kmd");
    EXPECT_EQ(first.get_attribute("mark"), Value("Б-1"));  // "strip_only" trims
    EXPECT_EQ(first.primary_key_value(), "Б-1");
    // The total cell is blank, so the value is computed as 12.5 * 2.
    EXPECT_EQ(first.get_attribute("weight_total"), Value(25.0));
    EXPECT_EQ(first.get_attribute("weight_per_item"), Value(12.5));
    EXPECT_EQ(first.get_attribute("dp"), Value("DP-1"));
    // The computed total goes into weight_total; the field of the blank column itself is not
    // filled in.
    EXPECT_TRUE(first.get_attribute("weight_total_all").is_none());
    // Raw fields are found by the normalised header but keep the cell as it was read, with its
    // spaces.
    EXPECT_EQ(*first.raw_fields().find("марка"), Value(" Б-1 "));
    // Comparing addresses shows that the items share one list of headers instead of holding a copy
    // each.
    EXPECT_EQ(&first.raw_headers(), &items[1]->raw_headers());
    EXPECT_EQ(items[1]->row_number(), 7);
    EXPECT_EQ(items[1]->get_attribute("weight_total"), Value(30.0));

    const MarkItemAdapter adapter(items[0]);
    // The cell holds the integer 2, and the adapter is expected to give the quantity as a
    // floating-point number.
    EXPECT_EQ(adapter.get_attribute("quantity"), Value(2.0));
    EXPECT_EQ(adapter.get_attribute("akz_area_total"), Value(1.5));
    EXPECT_EQ(adapter.get_attribute("fire_resistance"), Value("R15"));
  }
}

TEST_F(UniversalExcelParserTest, TwentyEmptyRowsInARowEndTheData) {
  const BOMProfile p = simple_profile();
  const auto profile = std::make_shared<const BOMProfile>(p);
  struct Case {
    const char* what;
    int empty_rows;
    bool as_gap;           // missing rows instead of rows without values
    bool dash_in_between;  // a row whose key is a dash in the middle of the run
    std::size_t items;
  };
  // In the last case the dash row comes at i = 15, with 15 empty rows before it and 14 after it.
  // Both runs stay below 20, so the second item is reached although 29 empty rows lie between the
  // items in total.
  const Case cases[] = {
      {"19 empty rows continue", 19, false, false, 2},
      {"20 empty rows stop", 20, false, false, 1},
      {"a gap of 19 rows continues", 19, true, false, 2},
      {"a gap of 20 rows stops", 20, true, false, 1},
      {"a row skipped for its key resets the run", 30, false, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string data = raw_row(1, {Value("Марка"), Value("Кол-во")}) + raw_row(2, {Value("Б-1"), Value(1)});
    std::int64_t r = 3;
    // The row number goes up even when nothing is written, and that leaves the gap in the sheet.
    for (int i = 0; i < c.empty_rows; ++i, ++r) {
      if (c.dash_in_between && i == c.empty_rows / 2) {
        // The 5 keeps this row from being empty, while its dash is no data value for a key. The
        // row gives no item but ends the run of empty rows.
        data += raw_row(r, {Value("-"), Value(5)});
      } else if (!c.as_gap) {
        // This row is present in the sheet, but its cells are empty texts or have no value, so it
        // counts as empty.
        data += raw_row(r, {Value(""), e, Value("")});
      }
    }
    // After the loop r is 3 plus the length of the run, so with 19 rows the second item stands in
    // row 22.
    data += raw_row(r, {Value("Б-2"), Value(2)});
    const auto path = dir_ / "gaps.xlsx";
    testing::write_sheet_workbook(path, data);
    UniversalExcelParser parser(profile);
    EXPECT_EQ(parser.parse_file(path, "Rev01").size(), c.items);
    EXPECT_TRUE(parser.errors.empty());
  }
}

TEST_F(UniversalExcelParserTest, NumberingRowsAreSkippedOnlyRightUnderTheHeader) {
  const auto profile = std::make_shared<const BOMProfile>(simple_profile());
  const auto path = dir_ / "numbers.xlsx";
  Row numbers = numbering_row(8);
  // The header is in row 1, the numbering rows in 2 and 3, the first item in 4, an empty row in 5,
  // the numbers again in 6 and the last item in 7.
  testing::write_workbook(path, {{Value("Марка"), Value("Кол-во")}, numbers, numbers, {Value("Б-1"), Value(1)},
                                 {}, numbers, {Value("Б-2"), Value(2)}});
  UniversalExcelParser parser(profile);
  const UniversalItemList& items = parser.parse_file(path);
  // Rows 2 and 3 are skipped; row 6, after an empty row, is data and its key cell holds a digit.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]->row_number(), 4);
  EXPECT_EQ(items[1]->row_number(), 6);
  // The number 1 in the key cell becomes the text "1" when the key is normalised.
  EXPECT_EQ(items[1]->get_attribute("mark"), Value("1"));
}

TEST_F(UniversalExcelParserTest, MissingRequiredColumnIsReportedOnceAndRowsAreRead) {
  BOMProfile p = simple_profile();
  // The sheet has no "Кол-во", so keeping "кол" among the required keywords would end the reading
  // at the header search, before the columns are checked.
  p.header_detect.required_keywords = {"марка"};
  p.columns[1].name = "qty_total";
  // No header of the sheet contains this word, so the column stays unresolved while it is still
  // marked as required.
  p.columns[1].search_keywords = {"количество"};
  p.columns[1].display_label = "Кол-во";
  ColumnDef dp;
  dp.name = "dp";
  dp.search_keywords = {"dp"};
  p.columns.push_back(dp);

  const auto path = dir_ / "no_qty.xlsx";
  testing::write_workbook(path, {{Value("Марка"), Value("DP"), Value("Масса")},
                                 {Value("Б-1"), Value("3"), Value(2.5)},
                                 {Value("Б-2"), Value("4"), Value(3.5)}});
  UniversalExcelParser parser;
  const UniversalItemList& items = parser.parse_file(path, "Rev02", std::make_shared<const BOMProfile>(p));
  // There is one message for the whole sheet although two rows lack the value, and it names the
  // column by its display label.
  EXPECT_EQ(parser.errors, (std::vector<std::string>{"Rev02: обязательная колонка 'Кол-во' не найдена в шапке."}));
  ASSERT_EQ(items.size(), 2u);
  // The rows are read all the same; the attribute of the missing column is none.
  EXPECT_TRUE(items[0]->get_attribute("qty_total").is_none());
  EXPECT_EQ(items[1]->get_attribute("dp"), Value("4"));
  // Unresolved columns have no letter and are left out of this map.
  EXPECT_FALSE(parser.detected.contains("qty_total"));
  EXPECT_EQ(parser.detected.at("dp"), "B");

  // The label falls back to the column's name.
  p.columns[1].display_label.clear();
  parser.parse_file(path, "Rev01", std::make_shared<const BOMProfile>(p));
  // The message of the first call is gone: each parse_file starts with an empty error list.
  EXPECT_EQ(parser.errors, (std::vector<std::string>{"Rev01: обязательная колонка 'qty_total' не найдена в шапке."}));
}

TEST_F(UniversalExcelParserTest, NoHeaderAmongTheFirstEightyRows) {
  // These rows fill the whole search window of 80, which puts the real header in row 81.
  std::vector<Row> rows(80, Row{Value("Б-1"), Value(1)});
  rows.push_back({Value("Марка"), Value("Кол-во")});
  rows.push_back({Value("Б-2"), Value(2)});
  const auto path = dir_ / "late.xlsx";
  testing::write_workbook(path, rows);
  UniversalExcelParser parser(std::make_shared<const BOMProfile>(simple_profile()));
  EXPECT_TRUE(parser.parse_file(path, "Rev01").empty());
  EXPECT_EQ(parser.errors,
            (std::vector<std::string>{"Rev01: не найдена строка шапки (ожидаемые ключевые слова: марка, кол)."}));
  // The sheet name is set before the header search, so it is known even when that search fails.
  EXPECT_EQ(parser.sheet_name, "Sheet1");
  EXPECT_TRUE(parser.headers.empty());
  EXPECT_TRUE(parser.detected.empty());
}

// Raw fields are keyed by header text, so the second "примечание" overwrites the value of the
// first but not its position. Four columns give three raw fields, while the header list keeps all
// four.
TEST_F(UniversalExcelParserTest, DuplicateHeaderKeepsItsFirstPlaceAndTheRightHandValue) {
  const auto path = dir_ / "dup.xlsx";
  testing::write_workbook(path, {{Value("Марка"), Value("Примечание"), Value("Кол-во"), Value("Примечание")},
                                 {Value("Б-1"), Value("левое"), Value(1), Value("правое")}});
  UniversalExcelParser parser(std::make_shared<const BOMProfile>(simple_profile()));
  const UniversalItemList& items = parser.parse_file(path);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(parser.headers, (std::vector<std::string>{"марка", "примечание", "кол-во", "примечание"}));
  const RawFields& raw = items[0]->raw_fields();
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw.key_at(1), "примечание");
  EXPECT_EQ(raw.value_at(1), Value("правое"));
  EXPECT_EQ(items[0]->raw_headers().size(), 4u);

  // A profile column read from a column whose header repeats keeps that column's own cell.
  BOMProfile p = simple_profile();
  ColumnDef note;
  note.name = "note";
  note.search_keywords = {"примечание"};
  p.columns.push_back(note);
  UniversalExcelParser with_note(std::make_shared<const BOMProfile>(p));
  // Profile columns are read by column number, not by header text. The search takes the leftmost
  // match, column 2, so the right-hand cell does not replace this value.
  EXPECT_EQ(with_note.parse_file(path).front()->get_attribute("note"), Value("левое"));
}

TEST_F(UniversalExcelParserTest, AnErrorInTheMiddleKeepsTheItemsReadBefore) {
  // Row 4 has the cell reference "!!", which the reader cannot turn into a column. Row 5 is sound,
  // but it comes after the failure and is not read.
  std::string data = raw_row(1, {Value("Марка"), Value("Кол-во")}) + raw_row(2, {Value("Б-1"), Value(1)}) +
                     raw_row(3, {Value("Б-2"), Value(2)}) + "<row r=\"4\"><c r=\"!!\"><v>1</v></c></row>" +
                     raw_row(5, {Value("Б-3"), Value(3)});
  const auto path = dir_ / "broken.xlsx";
  // The stored extent keeps the broken row out of the header preview, so it is met by the data pass.
  testing::RawWorkbook book;
  book.sheets = {{"Sheet1", testing::worksheet_xml(data, "A1:B3")}};
  testing::write_raw_workbook(path, book);
  UniversalExcelParser parser(std::make_shared<const BOMProfile>(simple_profile()));
  const UniversalItemList& items = parser.parse_file(path, "Rev01");
  // The items of rows 2 and 3 survive the failure, so a caller must look at the errors as well as
  // the items to know whether the list is complete.
  ASSERT_EQ(items.size(), 2u);
  ASSERT_EQ(parser.errors.size(), 1u);
  // Only the prefix is compared, because the reader's own reason follows it.
  EXPECT_TRUE(parser.errors[0].starts_with("Rev01: ошибка загрузки файла: ")) << parser.errors[0];
  EXPECT_EQ(parser.sheet_name, "Sheet1");
}

TEST_F(UniversalExcelParserTest, UnreadableFileGivesOneMessageWithAProfileAndRaisesWithout) {
  // An xlsx file is a ZIP archive, so plain text under that extension cannot be opened.
  testing::write_bytes(dir_ / "text.xlsx", "Марка;Кол-во\n");
  for (const char* name : {"text.xlsx", "missing.xlsx"}) {
    SCOPED_TRACE(name);
    UniversalExcelParser given(get_profile("km_kmd"));
    EXPECT_TRUE(given.parse_file(dir_ / name, "Rev01").empty());
    // With a given profile the failure is caught and turned into a message for the caller.
    ASSERT_EQ(given.errors.size(), 1u);
    EXPECT_TRUE(given.errors[0].starts_with("Rev01: ошибка загрузки файла: ")) << given.errors[0];
    // The message must be longer than its prefix, so the reason for the failure may not be empty.
    EXPECT_GT(given.errors[0].size(), std::string("Rev01: ошибка загрузки файла: ").size());
    EXPECT_FALSE(given.sheet_name.has_value());

    UniversalExcelParser detecting;
    // Without a profile the file is first opened for detection, and an error there leaves
    // parse_file as an exception. A caller that relies on detection has to catch it.
    EXPECT_THROW(detecting.parse_file(dir_ / name, "Rev01"), xlsx::XlsxError);
    EXPECT_TRUE(detecting.errors.empty());
  }
}

// The same header is parsed twice, first alone and then with one data row. Detection is equally
// unsure both times, but the message appears only when the result is empty.
TEST_F(UniversalExcelParserTest, DoubtfulDetectionIsReportedOnlyWhenNothingWasRead) {
  const Row header = {Value("Марка"), Value("Кол-во"), Value("Масса"), Value("Вес нетто"), Value("DP"),
                      Value("Ревизия")};
  const std::string doubtful =
      "Rev01: профиль определён неуверенно (КМ/КМД — Стальные конструкции, score=4%). Рекомендуется проверить "
      "профиль перед загрузкой.";
  const auto path = dir_ / "doubt.xlsx";

  testing::write_workbook(path, {header});
  UniversalExcelParser parser;
  EXPECT_TRUE(parser.parse_file(path, "Rev01").empty());
  EXPECT_EQ(parser.errors, (std::vector<std::string>{doubtful}));
  // A low score is still enough to choose the profile; it affects the message, not the choice.
  EXPECT_EQ(parser.active_profile, get_profile("km_kmd"));

  testing::write_workbook(path, {header, {Value("Б-1"), Value(1), Value(2.5)}});
  EXPECT_EQ(parser.parse_file(path, "Rev01").size(), 1u);
  // One item was read, so the doubt is dropped, and the message of the first call on this parser
  // is cleared too.
  EXPECT_TRUE(parser.errors.empty());
}

TEST_F(UniversalExcelParserTest, PlainSteelListFallbackAndUndetectedSheets) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    const char* profile;  // null: no profile
  };
  const Row header = {Value("Марка"), Value("Кол-во"), Value("Масса кг"), Value("Чертеж")};
  // The fallback needs its words together in one row and within the first twelve rows. In the last
  // case twelve empty rows push the header down to row 13, one row too far.
  const Case cases[] = {
      {"a simple list in row 3", {{Value("Ведомость")}, {}, header}, "km_kmd_simple"},
      {"words spread over two rows",
       {{Value("Марка"), Value("Кол-во")}, {Value("Масса кг"), Value("Чертеж")}},
       nullptr},
      {"Чертёж with ё and no other word",
       {{Value("Марка"), Value("Кол-во"), Value("Масса"), Value("Чертёж")}},
       nullptr},
      {"a simple list below row 12", {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, header}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir_ / "simple.xlsx";
    testing::write_workbook(path, c.rows);
    UniversalExcelParser parser(nullptr);
    // A profile is put here beforehand to show what parse_file does with it: a successful
    // detection replaces it, a failed one leaves it alone.
    parser.active_profile = get_profile("zhbk");
    // The list is empty even where a profile is found, because that sheet lacks words its header
    // search asks for, such as "длина" and "ширина".
    EXPECT_TRUE(parser.parse_file(path, "Rev02").empty());
    ASSERT_EQ(parser.errors.size(), 1u);
    if (c.profile) {
      EXPECT_EQ(parser.active_profile, get_profile(c.profile));
      EXPECT_EQ(parser.errors[0],
                "Rev02: не найдена строка шапки (ожидаемые ключевые слова: чертеж, марка, наименование, длина, высота, "
                "ширина).");
    } else {
      EXPECT_EQ(parser.errors[0], "Rev02: не удалось определить тип ведомости. Укажите профиль вручную.");
      EXPECT_EQ(parser.active_profile, get_profile("zhbk"));
      // Without a profile the parse ends before a sheet name is set.
      EXPECT_FALSE(parser.sheet_name.has_value());
    }
    // The check used for the fallback can be called on its own and must agree with the outcome of
    // the parse.
    EXPECT_EQ(UniversalExcelParser::looks_like_simple_km_kmd(path), c.profile != nullptr);
  }
  // A file that cannot be opened gives false here instead of an exception.
  EXPECT_FALSE(UniversalExcelParser::looks_like_simple_km_kmd(dir_ / "missing.xlsx"));
}

TEST_F(UniversalExcelParserTest, TheCallsProfileWinsAndAnotherKeyNameAddsTheMark) {
  const auto path = dir_ / "piping.xlsx";
  testing::write_workbook(path, {{Value("Позиция"), Value("DN"), Value("Кол-во"), Value("Длина")},
                                 {Value(" p-1 "), Value("50"), Value(2), Value(6.5)},
                                 {Value("***"), Value("80"), Value(1), Value(1.0)},
                                 {Value("P-2"), Value("80"), Value(1), Value(1.0)}});
  // This profile is passed to the constructor, but the one given to parse_file is used for that
  // call and becomes active_profile. The parser's own profile is not changed by it.
  UniversalExcelParser parser(get_profile("km_kmd"));
  const UniversalItemList& items = parser.parse_file(path, "Rev01", get_profile("piping"));
  EXPECT_EQ(parser.profile, get_profile("km_kmd"));
  EXPECT_EQ(parser.active_profile, get_profile("piping"));
  ASSERT_EQ(items.size(), 2u) << (parser.errors.empty() ? "" : parser.errors.front());
  EXPECT_EQ(items[0]->get_attribute("position"), Value("P-1"));  // "upper"
  // The key of this profile is "position", so its value is added again under "mark" for code that
  // looks an item up by that name.
  EXPECT_EQ(items[0]->get_attribute("mark"), Value("P-1"));
  EXPECT_EQ(items[0]->get("_primary_key_value"), Value("P-1"));
  // The added mark comes after the profile's own fields.
  EXPECT_EQ(items[0]->keys().back(), "mark");
  EXPECT_EQ(MarkItemAdapter(items[0]).get_attribute("mark"), Value("P-1"));
  // The key "***" in row 3 has no letter or digit, so that row is skipped and the second item is
  // the one from row 4.
  EXPECT_EQ(items[1]->row_number(), 4);

  // Without a key column every row is skipped.
  BOMProfile keyless = simple_profile();
  // No column has this name, so no row can have a key value. The result is an empty list even
  // though the data row is filled.
  keyless.primary_key = "nothing";
  testing::write_workbook(path, {{Value("Марка"), Value("Кол-во")}, {Value("Б-1"), Value(1)}});
  EXPECT_TRUE(parser.parse_file(path, "Rev01", std::make_shared<const BOMProfile>(keyless)).empty());
}

TEST_F(UniversalExcelParserTest, PreviewFollowsTheStoredExtentWhileTheDataPassReadsToTheEnd) {
  std::string data = raw_row(1, {Value("Марка"), Value("Кол-во"), Value("x"), Value("y")});
  // Rows 2 to 10 make nine items, each with four filled columns.
  for (int r = 2; r <= 10; ++r) data += raw_row(r, {Value("Б-" + std::to_string(r)), Value(r), Value(1), Value(2)});
  const auto path = dir_ / "extent.xlsx";
  // The first extent is smaller than the data, the second covers a single cell and the third is
  // absent. The last two are expected to behave alike.
  for (const char* dimension : {"A1:C5", "A1", ""}) {
    SCOPED_TRACE(dimension);
    testing::RawWorkbook book;
    book.sheets = {{"Лист", testing::worksheet_xml(data, dimension)}};
    testing::write_raw_workbook(path, book);

    const auto workbook = xlsx::Workbook::open(path);
    const auto sheet = workbook->first_worksheet();
    // This has to run before the preview, which takes its size from the sheet's dimensions. An
    // extent of just "A1" would otherwise cut the preview to a single cell.
    UniversalExcelParser::prepare_sheet_dimensions(*sheet);
    const std::vector<SheetRow> preview = UniversalExcelParser::read_preview_rows(*sheet);
    const bool claimed = std::string(dimension) == "A1:C5";
    ASSERT_EQ(preview.size(), claimed ? 5u : 10u);
    // Without a usable extent each preview row is filled up to 80 cells; with "A1:C5" it has the
    // three claimed columns.
    EXPECT_EQ(preview[0].size(), claimed ? 3u : 80u);

    UniversalExcelParser parser(std::make_shared<const BOMProfile>(simple_profile()));
    // The stored extent limits the preview but not the data pass, so nine items are read in each
    // case.
    EXPECT_EQ(parser.parse_file(path).size(), 9u);
    EXPECT_EQ(parser.sheet_name, "Лист");
    // Headers come from the preview, so with "A1:C5" the fourth column is lost. In the other cases
    // the blanks after column 4 add no headers.
    EXPECT_EQ(parser.headers.size(), claimed ? 3u : 4u);
  }

  const std::vector<SheetRow> rows = {{Value(1)}, {Value(2)}};
  // Row numbers count from 1, and the result points into the given vector, so it is valid only as
  // long as that vector is. A missing number, zero, a negative one or one past the end gives a
  // null pointer.
  EXPECT_EQ(UniversalExcelParser::preview_row(rows, 1), &rows[0]);
  for (const std::optional<std::int64_t> n : {std::optional<std::int64_t>(), std::optional<std::int64_t>(0),
                                              std::optional<std::int64_t>(-1), std::optional<std::int64_t>(3)}) {
    EXPECT_EQ(UniversalExcelParser::preview_row(rows, n), nullptr);
  }
}

TEST_F(UniversalExcelParserTest, TheFirstWorksheetInWorkbookOrderIsRead) {
  testing::RawWorkbook book;
  // The chart sheet comes first in the workbook and is passed over. The third sheet has a header
  // but no data, so reading it by mistake would give no items instead of one.
  book.sheets = {{"Диаграмма", "<chartsheet/>", true},
                 {"Первый", testing::worksheet_xml(raw_row(1, {Value("Марка"), Value("Кол-во")}) +
                                                   raw_row(2, {Value("Б-1"), Value(1)}))},
                 {"Второй", testing::worksheet_xml(raw_row(1, {Value("Марка"), Value("Кол-во")}))}};
  const auto path = dir_ / "order.xlsx";
  testing::write_raw_workbook(path, book);
  UniversalExcelParser parser(std::make_shared<const BOMProfile>(simple_profile()));
  EXPECT_EQ(parser.parse_file(path).size(), 1u);
  EXPECT_EQ(parser.sheet_name, "Первый");
}

}  // namespace
}  // namespace zelpan
