// The fixed-layout reader over generated workbooks.

#include "parser/excel_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/xlsx_fixture.h"
#include "xlsx/reader.h"

namespace zelpan {
namespace {

using testing::Row;
using testing::TempDir;

// A default-made Value, used for blank cells. It must stay above kMain and kSub: globals in one
// file are initialized in order, and both copy it.
const Value e;

// Марка, DP, "Вес нетто, кг" merged over two columns (1 шт / Всех), Кол-во.
const Row kMain = {Value("Марка"), Value("DP"), Value("Вес нетто, кг"), e, Value("Кол-во")};
// Column D has no text of its own in kMain and takes the heading to its left, so C and D become
// "вес нетто, кг 1 шт." and "вес нетто, кг всех".
const Row kSub = {e, e, Value("1 шт."), Value("Всех"), e};

// Writes rows to a workbook in a temporary directory and reads them back. parse() runs the whole
// reader and leaves its findings in parser_; load() gives just the sheet, for tests that call the
// static steps one at a time.
class ExcelParserTest : public ::testing::Test {
 protected:
  // Overwrites the same file on each call. The result is a reference, so finish with one list
  // before parsing again.
  const MarkItemList& parse(const std::vector<Row>& rows) {
    testing::write_workbook(path_, rows);
    return parser_.parse_file(path_, "Rev01");
  }
  xlsx::LoadedSheet load(const std::vector<Row>& rows) {
    testing::write_workbook(path_, rows);
    // The workbook is a temporary that is gone on return, so the loaded sheet has to stand on its
    // own.
    return xlsx::Workbook::open(path_)->first_worksheet()->load();
  }

  // Must be declared before path_, which is initialized from it; members are initialized in the
  // order of declaration.
  TempDir dir_;
  std::filesystem::path path_ = dir_ / "bom.xlsx";
  ExcelParser parser_;
};

TEST_F(ExcelParserTest, MergedHeadersNumberingRowAndItems) {
  // A row of 1 to 12, as tables often have under the header; it must not become an item.
  Row numbers;
  for (int i = 1; i <= 12; ++i) numbers.emplace_back(i);
  const MarkItemList& items =
      parse({{Value("Ведомость")}, kMain, kSub, numbers, {Value("\u00A0Б-1 "), Value(3), Value(12.5), e, Value(2)},
             {Value("Б-2"), e, e, Value(30), Value(3)}});
  // The message calls front() only when the check fails, and then errors has an element.
  ASSERT_TRUE(parser_.errors.empty()) << parser_.errors.front();
  // Headers come out in lower case, with the upper and lower header texts joined by a space.
  EXPECT_EQ(parser_.headers,
            (std::vector<std::string>{"марка", "dp", "вес нетто, кг 1 шт.", "вес нетто, кг всех", "кол-во"}));
  EXPECT_EQ(parser_.detected.at("weight_total_1"), "C");
  EXPECT_EQ(parser_.detected.at("weight_total_all"), "D");
  EXPECT_EQ(parser_.detected.at("number"), "A");  // no "№" column: the first one
  EXPECT_FALSE(parser_.detected.contains("axis"));
  EXPECT_EQ(parser_.sheet_name, "Sheet1");

  ASSERT_EQ(items.size(), 2u);
  const MarkItem& first = *items[0];
  // Rows count from 1 and include the title, two header rows and the numbering row, so the first
  // item is in row 5.
  EXPECT_EQ(first.row_number(), 5);
  EXPECT_EQ(first.mark, "Б-1");
  EXPECT_EQ(first.dp, "3");
  EXPECT_EQ(first.quantity, 2);
  EXPECT_EQ(first.weight_per_item, 12.5);
  // The total is derived: 12.5 per item times quantity 2.
  EXPECT_EQ(first.weight_total, 25.0);
  EXPECT_EQ(first.number, 0);  // column 1 holds the mark, which reads as no number
  // The raw cell keeps its no-break and trailing spaces, although the mark above was trimmed.
  EXPECT_EQ(*first.raw_fields().find("марка"), Value("\u00A0Б-1 "));
  // Same address: the items of one read share one header table.
  EXPECT_EQ(&first.raw_headers(), &items[1]->raw_headers());
  // The reverse derivation: total 30 divided by quantity 3.
  EXPECT_EQ(items[1]->weight_per_item, 10.0);
  EXPECT_EQ(items[1]->weight_total, 30.0);
}

TEST_F(ExcelParserTest, WeightsAreDerivedFromTheOtherColumn) {
  struct Case {
    const char* what;
    Value qty, per_item, total;
    Value expected_per_item, expected_total;  // the field map's values, before MarkItem converts them
  };
  // A missing total is the per-item weight times the quantity, "12,5" * 2 = 25.0, and a missing
  // per-item weight is the total divided by it, 30 / 3 = 10.0. Given values keep their type, so
  // the text stays text. A quantity that is absent or can't be read gives 0.0 for the derived
  // side. A per-item weight of 0 counts as given and is not replaced by 10.0.
  const Case cases[] = {
      {"total from a text per-item weight", Value(2), Value("12,5"), e, Value("12,5"), Value(25.0)},
      {"no quantity", e, Value(12.5), e, Value(12.5), Value(0.0)},
      {"per-item from the total", Value(3), e, Value(30), Value(10.0), Value(30)},
      {"a quantity that does not read", Value("2 шт"), Value(12.5), e, Value(12.5), Value(0.0)},
      {"a quantity that does not read, total given", Value("2 шт"), e, Value(30), Value(0.0), Value(30)},
      {"a per-item weight of 0 counts", Value(3), Value(0), Value(30), Value(0), Value(30)},
      {"neither", Value(3), e, e, Value(0.0), Value(0.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cells follow the columns of kMain, not the order of the struct: mark, DP, per-item,
    // total, quantity.
    const xlsx::LoadedSheet sheet = load({kMain, kSub, {Value("Б-1"), e, c.per_item, c.total, c.qty}});
    // The steps parse_file would otherwise cover, run by hand: header rows 1 and 2, then data row
    // 3 with the bound columns.
    const HeaderMap header_map = ExcelParser::build_header_map(sheet, 1, 2);
    const FieldMap fields = ExcelParser::extract_fields(sheet, 3, ExcelParser::resolve_columns(header_map));
    EXPECT_EQ(fields.at("weight_per_item"), c.expected_per_item);
    EXPECT_EQ(fields.at("weight_total"), c.expected_total);
    // The field count is the same in every case, although most of the columns are not in this
    // sheet.
    EXPECT_EQ(fields.size(), 20u);
  }
}

TEST_F(ExcelParserTest, AreasAndPrimerColumns) {
  const Row main = {Value("Марка"), Value("DP"), Value("Кол-во"), Value("S[м2] общая"), Value("S[м2] грунт"),
                    Value("S[м2] грунт"), Value("S[м2] АКЗ")};
  const Row sub = {e, e, e, Value("Всех"), Value("Всех"), Value("Всех"), Value("Всех")};
  struct Case {
    Value area, primer1, primer2;
    Value expected_area;
    double expected_primer;
  };
  // Primer columns are added up: "1,5" + 2 gives 3.5. "1 234,5", with a space inside, adds nothing
  // here, unlike in compat::to_float, and neither does false. An absent or zero area gives 0.0,
  // while a text of one space is passed through unchanged.
  const Case cases[] = {
      {e, Value("1,5"), Value(2), Value(0.0), 3.5},
      {Value(0), Value("1 234,5"), e, Value(0.0), 0.0},
      {Value(" "), e, e, Value(" "), 0.0},
      {Value(12), Value(false), e, Value(12), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(to_text(c.area));
    // The row stops before the last column, so the «АКЗ» cell is absent and its area is expected
    // as 0.0.
    const xlsx::LoadedSheet sheet = load({main, sub, {Value("Б-1"), e, Value(1), c.area, c.primer1, c.primer2}});
    const ExcelParser::ColumnBinding binding = ExcelParser::resolve_columns(ExcelParser::build_header_map(sheet, 1, 2));
    // Both columns with the same heading are bound, not just the leftmost. Numbers count from 1,
    // so 5 and 6 are E and F.
    EXPECT_EQ(binding.primer_area_total_all__many, (std::vector<std::int64_t>{5, 6}));
    const FieldMap fields = ExcelParser::extract_fields(sheet, 3, binding);
    EXPECT_EQ(fields.at("area_total"), c.expected_area);
    EXPECT_EQ(fields.at("akz_area_total"), Value(0.0));
    EXPECT_EQ(fields.at("primer_area_total"), Value(c.expected_primer));
  }
}

TEST_F(ExcelParserTest, OnlyMarksWithALetterBecomeItems) {
  // Two identifiers make the row under the header a data row, so there is no sub-header row.
  const MarkItemList& items = parse({{Value("Марка"), Value("DP"), Value("Количество")},
                                     {Value("М-1"), Value("DP-1"), Value(1)},
                                     {Value("123"), Value("DP-1"), Value(1)},
                                     {Value(DateTime{2024, 1, 31}), Value("DP-1"), Value(1)},
                                     {Value("ё1"), Value("DP-1"), Value(1)},
                                     {Value(456), Value("DP-1"), Value(1)},
                                     {Value("A12"), Value("DP-1"), Value(1)}});
  // Kept are a Cyrillic and a Latin mark. Digits alone, as text or number, a date and «ё1» are
  // left out; ё does not count as a letter here.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->mark, "М-1");
  EXPECT_EQ(items[1]->mark, "A12");
  // Skipped rows are not reported as errors.
  EXPECT_TRUE(parser_.errors.empty());
}

TEST_F(ExcelParserTest, ARowUnderAOneRowHeaderThatHoldsDataIsTheFirstItem) {
  const MarkItemList& items = parse({{Value("Марка"), Value("DP"), Value("Кол-во"), Value("Масса")},
                                     {Value("Б-1"), Value(3), Value(2), Value(12.5)},
                                     {Value("Б-2"), Value(4), Value(1), Value(7.5)}});
  EXPECT_EQ(parser_.headers, (std::vector<std::string>{"марка", "dp", "кол-во", "масса"}));
  ASSERT_EQ(items.size(), 2u);
  // The data starts right under the header; taking row 2 for a sub-header would lose the first
  // item.
  EXPECT_EQ(items[0]->row_number(), 2);
  EXPECT_EQ(items[0]->quantity, 2);

  // A header row that is the last used row: no sub-header row, no items and no message.
  EXPECT_TRUE(parse({{Value("Марка"), Value("DP"), Value("Кол-во")}}).empty());
  EXPECT_TRUE(parser_.errors.empty());
  // The headers are still filled in although no row follows.
  EXPECT_EQ(parser_.headers.size(), 3u);
}

TEST_F(ExcelParserTest, HeaderSearch) {
  struct Case {
    const char* what;
    std::vector<Row> rows;
    bool found;
  };
  // Eighty filler rows put the header in row 81, one past the last row searched.
  std::vector<Row> late(80, Row{Value("x")});
  late.push_back({Value("Марка"), Value("DP"), Value("Кол-во")});
  // Eighty cells already, so push_back puts the third word in column 81, just outside the searched
  // width.
  Row wide(80, e);
  wide[0] = Value("Марка");
  wide[1] = Value("DP");
  wide.push_back(Value("Кол-во"));
  const Case cases[] = {
      {"«Количество» instead of «Кол-во»", {{Value("Марка"), Value("DP"), Value("Количество")}}, true},
      {"words in one cell", {{Value("Марка, DP, кол-во")}}, true},
      {"no DP", {{Value("Марка"), Value("Кол-во")}}, false},
      {"below row 80", late, false},
      {"a word beyond column 80", {wide}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The returned list is not needed; the outcome is read from the parser's fields.
    parse(c.rows);
    if (c.found) {
      EXPECT_TRUE(parser_.errors.empty());
    } else {
      // Comparing the whole list also shows that errors starts afresh: the failing cases run one
      // after another on the same parser, and each must leave just one message.
      EXPECT_EQ(parser_.errors, (std::vector<std::string>{"Rev01: не найдена строка шапки (Марка/DP/Кол-во)."}));
      EXPECT_TRUE(parser_.headers.empty());
      EXPECT_TRUE(parser_.detected.empty());
      // The sheet was opened, so its name is known even without a header.
      EXPECT_EQ(parser_.sheet_name, "Sheet1");
    }
  }
}

TEST_F(ExcelParserTest, ColumnsAreBoundByKeywordsLeftmostFirst) {
  // Maps column numbers, counted from 1, to header texts already in lower case. Several headers
  // match the same field, to test which one wins.
  const HeaderMap header_map = {{1, "марка"},          {2, "марка отправочная"}, {3, "количество"},
                                {4, "кол-во"},         {5, "ось"},               {6, "обозначение чертежа"},
                                {7, "№ п/п"},          {8, "вес итого со сваркой 1 шт"}};
  const ExcelParser::ColumnBinding binding = ExcelParser::resolve_columns(header_map);
  // Columns 1 and 2 both contain «марка»; the leftmost is taken.
  EXPECT_EQ(binding.column("mark"), 1);
  EXPECT_EQ(binding.column("quantity"), 4);  // «кол-во» is tried first, wherever it stands
  EXPECT_EQ(binding.column("axis"), 5);
  EXPECT_EQ(binding.column("drawing_number"), 6);
  EXPECT_EQ(binding.column("number"), 7);
  EXPECT_EQ(binding.column("total_weight_total_1"), 8);
  // The weld heading names «1 шт» and not «всех», so only the per-piece field is bound. A field
  // without a column gives nullopt.
  EXPECT_EQ(binding.column("total_weight_total_all"), std::nullopt);
  EXPECT_EQ(binding.column("dp"), std::nullopt);
  EXPECT_TRUE(binding.primer_area_total_all__many.empty());
}

TEST_F(ExcelParserTest, TwentyEmptyRowsEndTheData) {
  // Both sides of the limit: 19 empty rows are skipped over, 20 stop the reading.
  for (const int gap : {19, 20}) {
    SCOPED_TRACE(gap);
    // The sheet XML is written by hand so that rows without cells and cells with empty text can
    // both be present. Row 1 is the header, row 2 the sub-header, row 3 the first item.
    std::string data = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Марка DP Кол-во</t></is></c></row>"
                       "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>шт</t></is></c></row>"
                       "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>Б-1</t></is></c></row>";
    int r = 4;
    for (int i = 0; i < gap; ++i, ++r) {
      // Cells that hold only an empty text, or nothing at all, count as empty.
      data += "<row r=\"" + std::to_string(r) + "\">" +
              (i % 2 ? "<c r=\"B" + std::to_string(r) + "\" t=\"inlineStr\"><is><t></t></is></c>" : "") + "</row>";
    }
    // After the loop r is 4 + gap, so «Б-2» stands in row 23 or 24.
    data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
            "\" t=\"inlineStr\"><is><t>Б-2</t></is></c></row>";
    testing::write_sheet_workbook(path_, data);
    // With 19 empty rows «Б-2» is still read, giving two items; with 20 only «Б-1» remains.
    EXPECT_EQ(parser_.parse_file(path_, "Rev01").size(), gap == 19 ? 2u : 1u);
  }
}

TEST_F(ExcelParserTest, UnreadableFileGivesOneMessage) {
  // An existing file with the right extension but the wrong content, next to one that does not
  // exist: opening fails in two different ways.
  testing::write_bytes(dir_ / "text.xlsx", "not a workbook");
  for (const char* name : {"missing.xlsx", "text.xlsx"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(parser_.parse_file(dir_ / name, "Rev02").empty());
    // Fatal, because errors[0] is read next. The second pass also needs the message of the first
    // to be gone.
    ASSERT_EQ(parser_.errors.size(), 1u);
    // Only the prefix is fixed; the text after it is left open.
    EXPECT_TRUE(parser_.errors[0].starts_with("Rev02: ошибка загрузки файла: ")) << parser_.errors[0];
    // Unlike a sheet without a header, nothing was opened here, so there is no sheet name.
    EXPECT_FALSE(parser_.sheet_name.has_value());
  }
}

}  // namespace
}  // namespace zelpan
