#include "xlsx/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "core/files.h"
#include "support/export_sheet.h"
#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/xlsx_fixture.h"
#include "support/zip_writer.h"
#include "xlsx/archive.h"

namespace zelpan::xlsx {
namespace {

using testing::fake_entry_field;
using testing::fake_entry_size;
using testing::kCentralHeader;
using testing::kLocalHeader;
using testing::patch_headers;
using testing::put_le;
using testing::RawSheet;
using testing::RawWorkbook;
using testing::TempDir;
using testing::worksheet_xml;
using testing::write_raw_workbook;
using testing::write_sheet_workbook;
using Rows = std::vector<std::vector<Value>>;

const Value kNone;

struct Streamed {
  std::vector<std::int64_t> numbers;
  Rows rows;
};

Streamed stream_all(Worksheet& sheet, const RowBounds& bounds = {}) {
  Streamed out;
  auto stream = sheet.stream(bounds);
  while (stream->next()) {
    out.numbers.push_back(stream->row_number());
    out.rows.push_back(stream->values());
  }
  return out;
}

Streamed stream_first(const std::filesystem::path& path, const RowBounds& bounds = {}) {
  auto book = Workbook::open(path);
  return stream_all(*book->first_worksheet(), bounds);
}

TEST(XlsxReaderTest, CellTypesReadAsTypedValues) {
  TempDir dir;
  const auto path = dir / "types.xlsx";
  write_sheet_workbook(path,
                       R"(<row r="1">)"
                       R"(<c r="A1" t="s"><v>0</v></c>)"
                       R"(<c r="B1" t="inlineStr"><is><t>Инлайн</t></is></c>)"
                       R"(<c r="C1" t="str"><f>"Фор"&amp;"мула"</f><v>Формула</v></c>)"
                       R"(<c r="D1" t="b"><v>1</v></c>)"
                       R"(<c r="E1" t="b"><v>0</v></c>)"
                       R"(<c r="F1" t="e"><f>1/0</f><v>#DIV/0!</v></c>)"
                       R"(<c r="G1"><v>12</v></c>)"
                       R"(<c r="H1" t="n"><v>12.0</v></c>)"
                       R"(<c r="I1"><v>1.5E3</v></c>)"
                       R"(<c r="J1"><v>-7</v></c>)"
                       R"(<c r="K1"><f>SUM(G1:J1)</f></c>)"
                       R"(<c r="L1"><f>SUM(G1:G1)</f><v>42</v></c>)"
                       R"(<c r="M1" t="d"><v>2024-01-31T08:05:00</v></c>)"
                       R"(<c r="N1"><v>99999999999999999999</v></c>)"
                       R"(<c r="O1" t="str"><f>A1&amp;""</f><v></v></c>)"
                       R"(<c r="P1" s="0"/>)"
                       R"(<c r="Q1" t="s"><v>1</v></c>)"
                       R"(</row>)",
                       {"<t>Марка</t>", "<t xml:space=\"preserve\">  с пробелами  </t>"});
  const Rows rows = stream_first(path).rows;
  ASSERT_EQ(rows.size(), 1u);
  const std::vector<Value> expected = {
      Value("Марка"), Value("Инлайн"), Value("Формула"), Value(true), Value(false), Value("#DIV/0!"),
      Value(12), Value(12.0), Value(1500.0), Value(-7),
      kNone,  // a formula without a cached value
      Value(42), Value(DateTime{2024, 1, 31, 8, 5, 0}), Value(1e20),
      kNone,  // an empty cached text
      kNone, Value("  с пробелами  "),
  };
  ASSERT_EQ(rows[0].size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(rows[0][i], expected[i]) << column_letter(i + 1);
}

TEST(XlsxReaderTest, RichTextJoinsRunsAndSkipsPhoneticRuns) {
  TempDir dir;
  const auto path = dir / "rich.xlsx";
  const std::string rich =
      "<r><rPr><b/></rPr><t>Балка </t></r><r><rPr><i/></rPr><t xml:space=\"preserve\">Б-1</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>ハリ</t></rPh><phoneticPr fontId=\"1\"/>";
  write_sheet_workbook(path,
                       R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
                       R"(<c r="C1" t="inlineStr"><is>)" + rich + R"(</is></c></row>)",
                       {rich, "<t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>カンジ</t></rPh>"});
  const Rows rows = stream_first(path).rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<Value>{Value("Балка Б-1"), Value("漢字"), Value("Балка Б-1")}));
}

TEST(XlsxReaderTest, EscapesDecodedInEveryKindOfText) {
  TempDir dir;
  const auto path = dir / "escapes.xlsx";
  write_sheet_workbook(path,
                       R"(<row r="1"><c r="A1" t="s"><v>0</v></c>)"
                       R"(<c r="B1" t="inlineStr"><is><t>Б_x000D__x000A_1</t></is></c>)"
                       R"(<c r="C1" t="str"><f>X1</f><v>_x005F_x0041_</v></c>)"
                       R"(<c r="D1" t="e"><v>#N/A</v></c></row>)",
                       {"<t>Строка_x0009_с табуляцией</t>"});
  const Rows rows = stream_first(path).rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<Value>{Value("Строка\tс табуляцией"), Value("Б\r\n1"), Value("_x0041_"),
                                         Value("#N/A")}));
}

// Sheet order comes from workbook.xml and each sheet's part from the relationships, not from the part
// names; a chartsheet is listed but never taken as a worksheet.
TEST(XlsxReaderTest, SheetsInWorkbookOrderWithAChartsheetFirst) {
  TempDir dir;
  const auto path = dir / "order.xlsx";
  RawWorkbook book;
  book.sheets = {
      {"Диаграмма", "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>", true},
      {"Спецификация", worksheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>спец</t></is></c></row>)")},
      {"Ведомость", worksheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>вед</t></is></c></row>)")},
  };
  book.extra = {{"xl/workbook.xml",
                 R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                 R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)"
                 R"(<sheet name="Диаграмма" sheetId="1" r:id="rId1"/>)"
                 R"(<sheet name="Ведомость" sheetId="3" r:id="rId3"/>)"
                 R"(<sheet name="Спецификация" sheetId="2" r:id="rId2"/>)"
                 R"(</sheets></workbook>)"}};
  write_raw_workbook(path, book);

  auto workbook = Workbook::open(path);
  const auto& sheets = workbook->sheets();
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].title, "Диаграмма");
  EXPECT_TRUE(sheets[0].is_chartsheet);
  EXPECT_EQ(sheets[0].part, "xl/chartsheets/sheet1.xml");
  EXPECT_EQ(sheets[1].part, "xl/worksheets/sheet3.xml");
  EXPECT_FALSE(sheets[1].is_chartsheet);
  EXPECT_EQ(workbook->worksheet_titles(), (std::vector<std::string>{"Ведомость", "Спецификация"}));

  auto first = workbook->first_worksheet();
  EXPECT_EQ(first->title(), "Ведомость");
  EXPECT_EQ(stream_all(*first).rows, (Rows{{Value("вед")}}));
  EXPECT_EQ(stream_all(*workbook->worksheet("Спецификация")).rows, (Rows{{Value("спец")}}));
  EXPECT_THROW(workbook->worksheet("Диаграмма"), XlsxError);
  EXPECT_THROW(workbook->worksheet("Нет такого"), XlsxError);
}

// A sheet that workbook.xml lists with an empty or dangling relationship id (a leftover macro or dialog
// sheet) is passed over like a chartsheet; only asking for that sheet fails, or finding no other.
TEST(XlsxReaderTest, SheetsWithoutAPartArePassedOver) {
  struct Case {
    const char* what;
    // The <sheet> elements of workbook.xml; the archive below relates rId1 and rId2, and "Макрос" has no part.
    std::string sheets;
    std::vector<std::string> titles;
    std::string first;  // the first worksheet's title, or the error of asking for it
  };
  const std::string no_part = "файл книги повреждён: для листа 'Макрос' нет ссылки на его часть";
  const Case cases[] = {
      {"an empty id after a good sheet",
       R"(<sheet name="Ведомость" sheetId="1" r:id="rId2"/><sheet name="Макрос" sheetId="2" r:id=""/>)",
       {"Ведомость"}, "Ведомость"},
      {"a dangling id first",
       R"(<sheet name="Макрос" sheetId="2" r:id="rId9"/><sheet name="Ведомость" sheetId="1" r:id="rId2"/>)",
       {"Ведомость"}, "Ведомость"},
      {"no id between a chartsheet and a good sheet",
       R"(<sheet name="Диаграмма" sheetId="3" r:id="rId1"/><sheet name="Макрос" sheetId="2"/>)"
       R"(<sheet name="Ведомость" sheetId="1" r:id="rId2"/>)",
       {"Ведомость"}, "Ведомость"},
      {"no other worksheet",
       R"(<sheet name="Диаграмма" sheetId="3" r:id="rId1"/><sheet name="Макрос" sheetId="2" r:id=""/>)",
       {}, no_part},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto path = dir / "no_part.xlsx";
    RawWorkbook book;
    book.sheets = {
        {"Диаграмма", "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>", true},
        {"Ведомость", worksheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>вед</t></is></c></row>)")},
    };
    book.extra = {{"xl/workbook.xml",
                   R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                   R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)" +
                       c.sheets + "</sheets></workbook>"}};
    write_raw_workbook(path, book);

    auto workbook = Workbook::open(path);
    EXPECT_EQ(workbook->worksheet_titles(), c.titles) << c.what;
    try {
      auto first = workbook->first_worksheet();
      EXPECT_EQ(first->title(), c.first) << c.what;
      EXPECT_EQ(stream_all(*first).rows, (Rows{{Value("вед")}})) << c.what;
    } catch (const XlsxError& e) {
      EXPECT_EQ(e.what(), c.first) << c.what;
    }
    try {
      workbook->worksheet("Макрос");
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const XlsxError& e) {
      EXPECT_EQ(e.what(), no_part) << c.what;
    }
  }
}

TEST(XlsxReaderTest, StoredExtentA1OverRealDataAndItsReset) {
  TempDir dir;
  const auto path = dir / "dimension.xlsx";
  RawWorkbook book;
  book.sheets = {{"Sheet1", worksheet_xml(R"(<row r="1"><c r="A1"><v>1</v></c><c r="C1"><v>3</v></c></row>)"
                                          R"(<row r="3"><c r="B3"><v>5</v></c></row>)",
                                          "A1")}};
  write_raw_workbook(path, book);
  auto workbook = Workbook::open(path);
  auto sheet = workbook->first_worksheet();
  EXPECT_EQ(sheet->stored_max_row(), 1);
  EXPECT_EQ(sheet->stored_max_column(), 1);
  // Bounded by the stored extent, as a caller that trusts it would read.
  const Streamed bounded = stream_all(*sheet, {1, sheet->stored_max_row(), sheet->stored_max_column()});
  EXPECT_EQ(bounded.rows, (Rows{{Value(1)}}));

  sheet->reset_dimensions();
  EXPECT_EQ(sheet->stored_max_row(), std::nullopt);
  EXPECT_EQ(sheet->stored_max_column(), std::nullopt);
  const Streamed all = stream_all(*sheet, {1, sheet->stored_max_row(), sheet->stored_max_column()});
  EXPECT_EQ(all.rows, (Rows{{Value(1), kNone, Value(3)}, {}, {kNone, Value(5)}}));
}

TEST(XlsxReaderTest, StoredExtentForms) {
  struct Case {
    const char* dimension;  // nullptr: no <dimension> element
    std::optional<std::int64_t> rows;
    std::optional<std::int64_t> cols;
  };
  const Case cases[] = {
      {"A1:K250", 250, 11},
      {"$A$1:$C$5", 5, 3},
      {"B2", 2, 2},
      {"A1:XFZ2000000", kMaxRows, kMaxCols},  // clamped to the sheet's limits
      {"A:C", std::nullopt, std::nullopt},
      {"1:5", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"мусор", std::nullopt, std::nullopt},
      {nullptr, std::nullopt, std::nullopt},
  };
  TempDir dir;
  for (const Case& c : cases) {
    const auto path = dir / "extent.xlsx";
    const std::string data = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
    std::string xml = c.dimension ? worksheet_xml(data, "X") : worksheet_xml(data);
    if (c.dimension) xml.replace(xml.find("ref=\"X\""), 7, "ref=\"" + std::string(c.dimension) + "\"");
    RawWorkbook book;
    book.sheets = {{"Sheet1", xml}};
    write_raw_workbook(path, book);
    auto sheet = Workbook::open(path)->first_worksheet();
    const std::string label = c.dimension ? c.dimension : "(none)";
    EXPECT_EQ(sheet->stored_max_row(), c.rows) << label;
    EXPECT_EQ(sheet->stored_max_column(), c.cols) << label;
  }
}

TEST(XlsxReaderTest, RowGapsComeOutAsEmptyRows) {
  TempDir dir;
  const auto path = dir / "gaps.xlsx";
  write_sheet_workbook(path,
                       R"(<row r="2"><c r="B2"><v>1</v></c></row>)"
                       R"(<row r="5"><c><v>1</v></c><c r="C5"><v>3</v></c><c><v>4</v></c></row>)"
                       R"(<row><c r="A6"><v>6</v></c></row>)"  // no number: the one after the last
                       R"(<row r="7"/>)"
                       R"(<row r="4"><c r="A4"><v>99</v></c></row>)"  // goes back: passed over
                       R"(<row r="9"><c r="A9" s="1"/></row>)");
  const Streamed all = stream_first(path);
  EXPECT_EQ(all.numbers, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(all.rows, (Rows{{},
                            {kNone, Value(1)},
                            {},
                            {},
                            {Value(1), kNone, Value(3), Value(4)},
                            {Value(6)},
                            {},
                            {},
                            {kNone}}));

  // Bounds: rows from 3 to 6, every row padded or cut to two columns.
  const Streamed bounded = stream_first(path, {3, 6, 2});
  EXPECT_EQ(bounded.numbers, (std::vector<std::int64_t>{3, 4, 5, 6}));
  EXPECT_EQ(bounded.rows, (Rows{{kNone, kNone}, {kNone, kNone}, {Value(1), kNone}, {Value(6), kNone}}));

  // A last row beyond the file's end: the stream stops with the file.
  EXPECT_EQ(stream_first(path, {8, 100, std::nullopt}).numbers, (std::vector<std::int64_t>{8, 9}));
}

TEST(XlsxReaderTest, FullLoadGivesRandomAccessAndTheRecordedExtent) {
  TempDir dir;
  const auto path = dir / "load.xlsx";
  write_sheet_workbook(path,
                       R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1"><v>2.5</v></c></row>)"
                       R"(<row r="3"><c r="B3"><v>7</v></c></row>)"
                       R"(<row r="6"><c r="E6" s="3"/></row>)",  // formatting only: counts for the extent
                       {"<t>Марка</t>"});
  auto workbook = Workbook::open(path);
  const LoadedSheet sheet = workbook->first_worksheet()->load();
  EXPECT_EQ(sheet.max_row(), 6);
  EXPECT_EQ(sheet.max_column(), 5);
  EXPECT_EQ(sheet.cell(1, 1), Value("Марка"));
  EXPECT_EQ(sheet.cell(1, 3), Value(2.5));
  EXPECT_EQ(sheet.cell(3, 2), Value(7));
  EXPECT_EQ(sheet.cell(2, 1), kNone);
  EXPECT_EQ(sheet.cell(6, 5), kNone);
  EXPECT_EQ(sheet.cell(0, 0), kNone);
  EXPECT_EQ(sheet.cell(1000, 1000), kNone);
  EXPECT_EQ(sheet.row_values(3), (std::vector<Value>{kNone, Value(7), kNone, kNone, kNone}));
  EXPECT_EQ(sheet.row_values(99), std::vector<Value>(5));

  const auto empty_path = dir / "empty.xlsx";
  write_sheet_workbook(empty_path, "");
  const LoadedSheet empty = Workbook::open(empty_path)->first_worksheet()->load();
  EXPECT_EQ(empty.max_row(), 1);
  EXPECT_EQ(empty.max_column(), 1);
  EXPECT_EQ(empty.cell(1, 1), kNone);
  EXPECT_TRUE(stream_first(empty_path).rows.empty());
}

TEST(XlsxReaderTest, DateFormattedNumbersInBothDateSystems) {
  // Cell formats by index: 0 General, 1 built-in 14, 2 built-in 22, 3 custom date, 4 custom non-date
  // with a quoted word, 5 elapsed hours, 6 colour only, 7 built-in 45 (mm:ss).
  const std::string styles = testing::styles_xml(
      {{164, "dd.mm.yyyy"}, {165, "0.00 \"дней\""}, {166, "[h]:mm:ss"}, {167, "[Red]0.00"}},
      {0, 14, 22, 164, 165, 166, 167, 45});
  auto make = [&](const std::filesystem::path& path, bool date1904, std::string_view data) {
    RawWorkbook book;
    book.sheets = {{"Sheet1", worksheet_xml(data)}};
    book.styles = styles;
    book.date1904 = date1904;
    write_raw_workbook(path, book);
  };
  TempDir dir;
  make(dir / "1900.xlsx", false,
       R"(<row r="1"><c r="A1" s="1"><v>45322</v></c><c r="B1" s="2"><v>45322.336805555555</v></c>)"
       R"(<c r="C1" s="3"><v>45322</v></c><c r="D1" s="4"><v>45322</v></c><c r="E1" s="5"><v>1.5</v></c>)"
       R"(<c r="F1" s="6"><v>45322</v></c><c r="G1" s="7"><v>0.5</v></c><c r="H1"><v>45322</v></c>)"
       R"(<c r="I1" s="99"><v>45322</v></c><c r="J1" s="1"><v>1e7</v></c></row>)"
       R"(<row r="2"><c r="A2" s="1"><v>59</v></c><c r="B2" s="1"><v>60</v></c><c r="C2" s="1"><v>61</v></c></row>)");
  const Rows rows1900 = stream_first(dir / "1900.xlsx").rows;
  ASSERT_EQ(rows1900.size(), 2u);
  EXPECT_EQ(rows1900[0], (std::vector<Value>{
                             Value(DateTime{2024, 1, 31}), Value(DateTime{2024, 1, 31, 8, 5}),
                             Value(DateTime{2024, 1, 31}), Value(45322), Value(DateTime{1900, 1, 1, 12}),
                             Value(45322), Value(DateTime{1899, 12, 30, 12}), Value(45322),
                             Value(45322),   // a format index beyond the styles
                             Value(1e7),     // past the year 9999: stays a number
                         }));
  EXPECT_EQ(rows1900[1], (std::vector<Value>{Value(DateTime{1900, 2, 28}), Value(DateTime{1900, 2, 28}),
                                             Value(DateTime{1900, 3, 1})}));

  make(dir / "1904.xlsx", true,
       R"(<row r="1"><c r="A1" s="1"><v>43860</v></c><c r="B1" s="2"><v>0</v></c>)"
       R"(<c r="C1" s="1"><v>59</v></c><c r="D1"><v>43860</v></c></row>)");
  EXPECT_EQ(stream_first(dir / "1904.xlsx").rows,
            (Rows{{Value(DateTime{2024, 1, 31}), Value(DateTime{1904, 1, 1}), Value(DateTime{1904, 2, 29}),
                   Value(43860)}}));
}

// The value builder and the reader agree, .xlsm reads like .xlsx, and listing entries reads no content.
TEST(XlsxReaderTest, ValuesWrittenByLibxlsxwriterReadBack) {
  TempDir dir;
  const auto path = dir / "values.xlsm";
  testing::write_workbook(
      path,
      {{Value("Марка"), Value("Кол."), Value("Масса, кг"), Value("Дата"), Value("Готово")},
       {Value("Б-1"), Value(2), Value(125.5), Value(DateTime{2024, 1, 31, 8, 5}), Value(true)},
       {Value("Б-2\x01"), Value(), Value(12.0), Value(), Value(false)}},
      {{"Второй", {{}, {Value("x")}}}});
  auto workbook = Workbook::open(path);
  EXPECT_EQ(workbook->worksheet_titles(), (std::vector<std::string>{"Sheet1", "Второй"}));
  EXPECT_EQ(stream_all(*workbook->first_worksheet()).rows,
            (Rows{{Value("Марка"), Value("Кол."), Value("Масса, кг"), Value("Дата"), Value("Готово")},
                  {Value("Б-1"), Value(2), Value(125.5), Value(DateTime{2024, 1, 31, 8, 5}), Value(true)},
                  {Value("Б-2\x01"), kNone, Value(12), kNone, Value(false)}}));
  EXPECT_EQ(stream_all(*workbook->worksheet("Второй")).rows, (Rows{{}, {Value("x")}}));

  const auto entries = Workbook::list_entries(path);
  EXPECT_NE(std::find(entries.begin(), entries.end(), "xl/workbook.xml"), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "xl/worksheets/sheet2.xml"), entries.end());
}

// A stream keeps what it needs: it outlives its worksheet and workbook objects.
TEST(XlsxReaderTest, StreamOutlivesItsWorkbook) {
  TempDir dir;
  const auto path = dir / "life.xlsx";
  testing::write_workbook(path, {{Value("a")}, {Value("b")}});
  std::unique_ptr<RowStream> stream;
  {
    auto workbook = Workbook::open(path);
    stream = workbook->first_worksheet()->stream();
  }
  ASSERT_TRUE(stream->next());
  EXPECT_EQ(stream->values(), std::vector<Value>{Value("a")});
  ASSERT_TRUE(stream->next());
  EXPECT_EQ(stream->values(), std::vector<Value>{Value("b")});
  EXPECT_FALSE(stream->next());
  EXPECT_FALSE(stream->next());
}

// ---- Hostile and broken files ----

// Everything a caller may do with a workbook.
void read_everything(const std::filesystem::path& path, const ReaderLimits& limits) {
  auto workbook = Workbook::open(path, limits);
  if (workbook->worksheet_titles().empty()) workbook->first_worksheet();
  for (const std::string& title : workbook->worksheet_titles()) {
    auto sheet = workbook->worksheet(title);
    auto stream = sheet->stream();
    while (stream->next()) {
    }
    sheet->load();
  }
}

std::string billion_laughs() {
  return "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
         "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
         "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>";
}

void write_sheet_part(const std::filesystem::path& path, const std::string& sheet_xml,
                      const std::vector<std::string>& strings = {}) {
  RawWorkbook book;
  book.sheets = {{"Sheet1", sheet_xml}};
  book.shared_strings = strings;
  write_raw_workbook(path, book);
}

// `piece` `times` times over.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Letters that deflate hardly at all.
std::string incompressible(std::size_t size) {
  std::string out(size, 'a');
  std::uint32_t state = 12345;
  for (char& c : out) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>('a' + (state >> 24) % 26);
  }
  return out;
}

// A one-sheet workbook whose part `name` is `xml` instead of the generated one.
void write_with_part(const std::filesystem::path& path, const std::string& name, const std::string& xml) {
  RawWorkbook book;
  book.sheets = {{"Sheet1", worksheet_xml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)")}};
  book.shared_strings = {"<t>a</t>"};
  book.styles = testing::styles_xml({}, {0});
  book.extra = {{name, xml}};
  write_raw_workbook(path, book);
}

// A sheet of table-export code (support/export_sheet.h) of `rows` rows.
std::string export_sheet_xml(int filled, int empty, int rows, const std::string& prefix = "x:") {
  return bench::ExportSheet(filled, empty, prefix).xml(rows);
}

// A one-sheet workbook of the sheet part `xml`, deflated at `level`.
void write_sheet_at_level(const std::filesystem::path& path, const std::string& xml, int level) {
  RawWorkbook book;
  book.sheets = {{"Sheet1", xml}};
  bench::ZipForm form;
  form.level = level;
  bench::ZipWriter zip(path, form);
  for (const testing::ZipEntry& e : testing::workbook_entries(book)) zip.add(e.name, e.content, !e.stored);
  zip.close();
  testing::save_fuzz_seed(path);
}

// The end-of-central-directory record of a zip without a comment, moved behind a zip64 record and its locator
// that declare `entries` entries; the 16-bit counts say "see the zip64 record".
std::string with_zip64_entry_count(const std::string& zip, std::uint64_t entries) {
  const std::size_t eocd = zip.size() - 22;
  std::string record("PK\x06\x06", 4);
  auto put = [](std::string& out, std::uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  auto get = [&](std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int k = bytes - 1; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(zip[at + static_cast<std::size_t>(k)]);
    return v;
  };
  put(record, 44, 8);                // the size of the rest of the record
  put(record, 45, 2);                // made by
  put(record, 45, 2);                // needed
  put(record, 0, 4);                 // this disk
  put(record, 0, 4);                 // the directory's disk
  put(record, entries, 8);           // entries on this disk
  put(record, entries, 8);           // entries in all
  put(record, get(eocd + 12, 4), 8);  // the directory's size
  put(record, get(eocd + 16, 4), 8);  // its offset
  std::string locator("PK\x06\x07", 4);
  put(locator, 0, 4);
  put(locator, eocd, 8);
  put(locator, 1, 4);
  std::string end = zip.substr(eocd);
  for (std::size_t at : {8u, 10u}) end[at] = end[at + 1] = static_cast<char>(0xFF);
  return zip.substr(0, eocd) + record + locator + end;
}

struct HostileCase {
  const char* name;
  std::function<void(const std::filesystem::path&)> make;
  ReaderLimits limits;
  const char* message_part;  // a piece of the message the user sees
};

std::vector<HostileCase> hostile_cases() {
  ReaderLimits small_parts;
  small_parts.max_part_bytes = 1 << 20;
  ReaderLimits small_strings;
  small_strings.max_shared_string_bytes = 1000;
  ReaderLimits few_cells;
  few_cells.max_loaded_cells = 10;
  ReaderLimits no_ratio;  // the element counts alone
  no_ratio.max_inflate_ratio = 1'000'000;
  ReaderLimits few_entries;
  few_entries.max_archive_entries = 10'000;
  const std::string one_row = R"(<row r="1"><c r="A1"><v>1</v></c></row>)";
  const std::string spaces(8 << 20, ' ');
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string workbook_open = head + "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  const std::string sheets_list = "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
  const std::string rels_open =
      head + "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\"/>";
  return {
      // Small parts that inflate to floods of tiny elements, each of which would become a record: refused once
      // past the inflate ratio's grace, in a split second and with little memory.
      {"workbook.xml inflating a thousandfold",
       [=](const auto& p) {
         write_with_part(p, "xl/workbook.xml",
                         workbook_open + sheets_list + "<definedNames>" + repeated("<definedName/>", 300'000) +
                             "</definedNames></workbook>");
       },
       {}, "часть xl/workbook.xml при распаковке выросла более чем в 100 раз: файл похож на zip-бомбу"},
      {"workbook relationships inflating a thousandfold",
       [=](const auto& p) {
         write_with_part(p, "xl/_rels/workbook.xml.rels",
                         rels_open + repeated("<Relationship/>", 200'000) + "</Relationships>");
       },
       {}, "часть xl/_rels/workbook.xml.rels при распаковке выросла более чем в 100 раз"},
      {"styles inflating a thousandfold",
       [=](const auto& p) {
         write_with_part(p, "xl/styles.xml", head + "<styleSheet><cellXfs>" + repeated("<xf/>", 600'000) +
                                                 "</cellXfs></styleSheet>");
       },
       {}, "часть xl/styles.xml при распаковке выросла более чем в 100 раз"},
      {"empty shared strings inflating a thousandfold",
       [=](const auto& p) {
         write_with_part(p, "xl/sharedStrings.xml", head + "<sst>" + repeated("<si/>", 600'000) + "</sst>");
       },
       {}, "часть xl/sharedStrings.xml при распаковке выросла более чем в 100 раз"},
      // The ratio is that of the compressed bytes taken so far: padding that does not compress, behind the flood,
      // does not hide it.
      {"a flood of shared strings before padding that does not compress",
       [=](const auto& p) {
         write_with_part(p, "xl/sharedStrings.xml",
                         head + "<sst>" + repeated("<si/>", 600'000) + "<!--" + incompressible(4 << 20) + "--></sst>");
       },
       {}, "часть xl/sharedStrings.xml при распаковке выросла более чем в 100 раз"},
      // The element counts hold where the ratio does not.
      {"more sheets than a workbook has",
       [=](const auto& p) {
         write_with_part(p, "xl/workbook.xml",
                         workbook_open + "<sheets>" + repeated("<sheet name=\"Sheet1\" r:id=\"rId1\"/>", 10'001) +
                             "</sheets></workbook>");
       },
       no_ratio, "файл книги повреждён: в книге больше 10000 листов"},
      {"workbook relationships past their element count",
       [=](const auto& p) {
         write_with_part(p, "xl/_rels/workbook.xml.rels",
                         rels_open + repeated("<Relationship/>", 100'000) + "</Relationships>");
       },
       no_ratio, "файл книги повреждён: в части xl/_rels/workbook.xml.rels больше 100000 элементов XML"},
      {"styles past their element count",
       [=](const auto& p) {
         write_with_part(p, "xl/styles.xml", head + "<styleSheet><cellXfs>" + repeated("<xf/>", 1'000'000) +
                                                 "</cellXfs></styleSheet>");
       },
       no_ratio, "файл книги повреждён: в части xl/styles.xml больше 1000000 элементов XML"},
      // The entry count is held to the limit while the directory is walked.
      {"more entries than allowed",
       [](const auto& p) {
         RawWorkbook book;
         book.sheets = {{"Sheet1", worksheet_xml("")}};
         for (int i = 0; i < 10'000; ++i) book.extra.push_back({"xl/media/image" + std::to_string(i) + ".png", ""});
         write_raw_workbook(p, book);
       },
       few_entries, "файл книги повреждён: частей в архиве больше допустимого (10000)"},
      // An end record that counts more entries than its directory holds: the directory was cut, or the count
      // is made up.
      {"a zip64 record counting more entries than its directory holds",
       [one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row));
         testing::write_bytes(p, with_zip64_entry_count(read_file(p), 70'000));
       },
       {}, "файл книги повреждён: каталог архива обрывается раньше, чем перечислены все его части"},
      {"an end record counting more entries than its directory holds",
       [one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row));
         std::string bytes = read_file(p);
         put_le(bytes, bytes.size() - 22 + 8, 9, 2);
         put_le(bytes, bytes.size() - 22 + 10, 9, 2);
         testing::write_bytes(p, bytes);
       },
       {}, "каталог архива обрывается"},
      // An encrypted workbook is a compound file of another format: an end-record signature among its bytes is
      // data, and does not make it an archive.
      {"a compound file holding an end-record signature",
       [](const auto& p) {
         std::string bytes = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + incompressible(4000);
         bytes += std::string("PK\x05\x06\0\0\0\0\x30\xF0\x30\xF0\0\x10\0\0\0\0\0\0\0\0", 22) + incompressible(300);
         testing::write_bytes(p, bytes);
       },
       {}, "файл не является книгой Excel (.xlsx)"},
      {"a part whose data runs past the end of the file",
       [one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row));
         std::string bytes = read_file(p);
         fake_entry_field(bytes, "xl/worksheets/sheet1.xml", &testing::ZipHeader::compressed_size, 1u << 30);
         testing::write_bytes(p, bytes);
       },
       {}, "файл книги повреждён: часть xl/worksheets/sheet1.xml: она обрывается"},
      {"a directory record pointing where no local header is",
       [one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row));
         std::string bytes = read_file(p);
         patch_headers(bytes, kCentralHeader, "xl/worksheets/sheet1.xml",
                       [&](std::size_t at) { put_le(bytes, at + 42, 3, 4); });
         testing::write_bytes(p, bytes);
       },
       {}, "часть xl/worksheets/sheet1.xml: её заголовка нет там, где его указывает каталог архива"},
      {"a part compressed by a method spreadsheet programs do not write",
       [one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row));
         std::string bytes = read_file(p);
         for (const testing::ZipHeader* header : {&kLocalHeader, &kCentralHeader}) {
           patch_headers(bytes, *header, "xl/worksheets/sheet1.xml",
                         [&](std::size_t at) { put_le(bytes, at + header->flags + 2, 12, 2); });
         }
         testing::write_bytes(p, bytes);
       },
       {}, "часть xl/worksheets/sheet1.xml сжата неподдерживаемым методом (12)"},
      {"an encrypted part",
       [one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row));
         std::string bytes = read_file(p);
         for (const testing::ZipHeader* header : {&kLocalHeader, &kCentralHeader}) {
           patch_headers(bytes, *header, "xl/worksheets/sheet1.xml",
                         [&](std::size_t at) { put_le(bytes, at + header->flags, 1, 2); });
         }
         testing::write_bytes(p, bytes);
       },
       {}, "часть xl/worksheets/sheet1.xml зашифрована"},
      // The sheet's rows end long before its part does: the part is still read to its end and its checksum
      // checked before any row is given.
      {"a stored sheet changed after its checksum was written",
       [](const auto& p) {
         RawWorkbook book;
         book.sheets = {{"Sheet1", ""}};
         std::vector<testing::ZipEntry> entries = testing::workbook_entries(book);
         for (testing::ZipEntry& entry : entries) {
           if (entry.name != "xl/worksheets/sheet1.xml") continue;
           entry.content = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1005</v></c></row></sheetData>" +
                           std::string(3 << 20, ' ') + "</worksheet>";
           entry.stored = true;
         }
         testing::write_zip(p, entries);
         std::string bytes = read_file(p);
         bytes.replace(bytes.find("<v>1005</v>"), 11, "<v>9005</v>");
         testing::write_bytes(p, bytes);
       },
       {}, "файл книги повреждён: часть xl/worksheets/sheet1.xml: CRC не совпадает"},
      // Part names compare without regard to letter case: which of the two a reader takes is anybody's guess.
      {"part names that differ only in letter case",
       [one_row](const auto& p) {
         RawWorkbook book;
         book.sheets = {{"Sheet1", worksheet_xml(one_row)}};
         book.extra = {{"XL/WORKSHEETS/SHEET1.XML", worksheet_xml(one_row + one_row)}};
         write_raw_workbook(p, book);
       },
       {}, "файл книги повреждён: часть xl/worksheets/sheet1.xml записана в архиве дважды (второй раз как "
           "XL/WORKSHEETS/SHEET1.XML)"},
      {"doctype in a sheet",
       [](const auto& p) {
         write_sheet_part(p, billion_laughs() +
                                 "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&lol3;"
                                 "</t></is></c></row></sheetData></worksheet>");
       },
       {}, "DOCTYPE"},
      {"doctype in the shared strings",
       [](const auto& p) {
         RawWorkbook book;
         book.sheets = {{"Sheet1", worksheet_xml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)")}};
         book.shared_strings = {"<t>x</t>"};
         book.extra = {{"xl/sharedStrings.xml", billion_laughs() + "<sst><si><t>&lol3;</t></si></sst>"}};
         write_raw_workbook(p, book);
       },
       {}, "DOCTYPE"},
      {"doctype in workbook.xml",
       [](const auto& p) {
         RawWorkbook book;
         book.sheets = {{"Sheet1", worksheet_xml("")}};
         book.extra = {{"xl/workbook.xml", "<!DOCTYPE w SYSTEM \"http://example.com/w.dtd\"><workbook/>"}};
         write_raw_workbook(p, book);
       },
       {}, "DOCTYPE"},
      {"external entity",
       [](const auto& p) {
         write_sheet_part(p, "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                             "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&x;</t>"
                             "</is></c></row></sheetData></worksheet>");
       },
       {}, "DOCTYPE"},
      {"undeclared entity",
       [](const auto& p) {
         write_sheet_part(p, worksheet_xml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>&x;</t></is></c></row>)"));
       },
       {}, "XML"},
      {"zip bomb",
       [spaces, one_row](const auto& p) { write_sheet_part(p, worksheet_xml(one_row + spaces)); },
       small_parts, "больше допустимого размера"},
      // Sheets are streamed, so they are held to a ratio of their own above every real form's: a sheet bomb of
      // rows 16,000 empty text cells wide reaches 408:1, one of pure repetition about 1000:1.
      {"a sheet bomb of empty text cells",
       [](const auto& p) {
         write_sheet_at_level(p,
                              worksheet_xml(repeated("<row>" + repeated("<c t=\"str\"><v /></c>", 16'000) + "</row>", 32)),
                              9);
       },
       {}, "часть xl/worksheets/sheet1.xml при распаковке выросла более чем в 395 раз: файл похож на zip-бомбу"},
      {"a sheet bomb of pure repetition",
       [spaces, one_row](const auto& p) { write_sheet_part(p, worksheet_xml(one_row + spaces)); },
       {}, "часть xl/worksheets/sheet1.xml при распаковке выросла более чем в 395 раз"},
      {"zip bomb with a false size in its headers",
       [spaces, one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row + spaces));
         std::string bytes = read_file(p);
         fake_entry_size(bytes, "xl/worksheets/sheet1.xml", 1000);
         testing::write_bytes(p, bytes);
       },
       small_parts, ""},
      // Refused from the archive directory alone: nothing near 3 GB is ever inflated (the part is small).
      {"a sheet part that declares 3 GB",
       [one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row));
         std::string bytes = read_file(p);
         fake_entry_size(bytes, "xl/worksheets/sheet1.xml", 3u << 30);
         testing::write_bytes(p, bytes);
       },
       {}, "xl/worksheets/sheet1.xml больше допустимого размера (2048 МБ)"},
      // Under the cap, but the part grows past what it declares: refused then, not at the cap.
      {"a sheet part that grows past its declared size",
       [spaces, one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row + spaces));
         std::string bytes = read_file(p);
         fake_entry_size(bytes, "xl/worksheets/sheet1.xml", 1000);
         testing::write_bytes(p, bytes);
       },
       {}, "часть xl/worksheets/sheet1.xml больше размера, указанного в архиве (1000 байт)"},
      {"shared strings that grow past their declared size",
       [](const auto& p) {
         write_sheet_part(p, worksheet_xml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"),
                          std::vector<std::string>(2000, "<t>0123456789</t>"));
         std::string bytes = read_file(p);
         fake_entry_size(bytes, "xl/sharedStrings.xml", 100);
         testing::write_bytes(p, bytes);
       },
       {}, "часть xl/sharedStrings.xml больше размера, указанного в архиве (100 байт)"},
      {"shared strings past their cap",
       [](const auto& p) {
         write_sheet_part(p, worksheet_xml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"),
                          std::vector<std::string>(200, "<t>0123456789</t>"));
       },
       small_strings, "общие строки"},
      {"many empty shared strings past their cap",
       [](const auto& p) {
         write_sheet_part(p, worksheet_xml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)"),
                          std::vector<std::string>(200, ""));
       },
       small_strings, "общие строки"},
      {"loaded cells past their cap",
       [](const auto& p) {
         std::string data;
         for (int r = 1; r <= 4; ++r) {
           data += "<row r=\"" + std::to_string(r) + "\">";
           for (int c = 0; c < 4; ++c) data += "<c><v>1</v></c>";
           data += "</row>";
         }
         write_sheet_workbook(p, data);
       },
       few_cells, "слишком велик"},
      {"a column beyond XFD",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="1"><c r="XFE1"><v>1</v></c></row>)"); }, {},
       "за пределами листа"},
      {"a cell row beyond 1048576",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="1"><c r="A1048577"><v>1</v></c></row>)"); }, {},
       "за пределами листа"},
      {"a row beyond 1048576",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="1048577"><c><v>1</v></c></row>)"); }, {},
       "за пределами листа"},
      {"a row number with a sign",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="-1"><c><v>1</v></c></row>)"); }, {},
       "номер строки"},
      {"cells in sequence past the last column",
       [](const auto& p) {
         std::string data = "<row r=\"1\">";
         for (int c = 0; c <= kMaxCols; ++c) data += "<c/>";
         write_sheet_workbook(p, data + "</row>");
       },
       {}, "16384"},
      {"a malformed reference",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="1"><c r="1A"><v>1</v></c></row>)"); }, {},
       "ссылка"},
      // expat reports the end of an empty element even after its start has failed.
      {"a malformed reference on an empty cell",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="1"><c r="1A"/></row>)"); }, {}, "ссылка"},
      {"a shared string that does not exist",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="1"><c r="B1" t="s"><v>5</v></c></row>)", {"<t>a</t>"}); },
       {}, "B1"},
      {"a number that is not one",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="1"><c r="A1"><v>1,5</v></c></row>)"); }, {},
       "A1"},
      // The first fault in the file is the one reported, whichever kinds follow it in the same row.
      {"a number that is not one before a malformed reference",
       [](const auto& p) {
         write_sheet_workbook(p, R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="A2"><v>1,5</v></c>)"
                                 R"(<c r="2B"><v>1</v></c></row>)");
       },
       {}, "ячейка A2: некорректное число"},
      {"a number that is not one before malformed XML",
       [](const auto& p) {
         write_sheet_workbook(p, R"(<row r="1"><c r="C1"><v>x</v></c><c r="D1"><v>1</v></row>)");
       },
       {}, "ячейка C1: некорректное число"},
      {"a boolean that is not one",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="1"><c r="A1" t="b"><v>да</v></c></row>)"); }, {},
       "A1"},
      {"malformed XML",
       [](const auto& p) { write_sheet_workbook(p, R"(<row r="1"><c r="A1"><v>1</v></row>)"); }, {}, "XML"},
      {"a missing sheet part",
       [](const auto& p) {
         RawWorkbook book;
         book.sheets = {{"Sheet1", worksheet_xml("")}};
         auto entries = testing::workbook_entries(book);
         std::erase_if(entries, [](const auto& e) { return e.name == "xl/worksheets/sheet1.xml"; });
         testing::write_zip(p, entries);
       },
       {}, "xl/worksheets/sheet1.xml"},
      // The directory's checksum is checked whatever the local header says.
      {"a sheet part whose checksum is wrong",
       [one_row](const auto& p) {
         write_sheet_part(p, worksheet_xml(one_row));
         std::string bytes = read_file(p);
         fake_entry_field(bytes, "xl/worksheets/sheet1.xml", &testing::ZipHeader::crc, 0x12345678);
         testing::write_bytes(p, bytes);
       },
       {}, "часть xl/worksheets/sheet1.xml: CRC"},
      // Two entries named alike: which one a reader takes would depend on the reader.
      {"a part name given twice",
       [one_row](const auto& p) {
         RawWorkbook book;
         book.sheets = {{"Sheet1", worksheet_xml(one_row)}, {"Sheet2", worksheet_xml(one_row + one_row)}};
         write_raw_workbook(p, book);
         std::string bytes = read_file(p);
         for (const testing::ZipHeader* header : {&kLocalHeader, &kCentralHeader}) {
           patch_headers(bytes, *header, "xl/worksheets/sheet2.xml",
                         [&](std::size_t at) { bytes[at + header->name + 19] = '1'; });
         }
         testing::write_bytes(p, bytes);
       },
       {}, "файл книги повреждён: часть xl/worksheets/sheet1.xml записана в архиве дважды"},
      {"a zip that is no workbook",
       [](const auto& p) { testing::write_zip(p, {{"word/document.xml", "<document/>"}}); }, {},
       "файл не является книгой Excel (.xlsx)"},
      {"only a chartsheet",
       [](const auto& p) {
         RawWorkbook book;
         book.sheets = {{"Диаграмма", "<chartsheet/>", true}};
         write_raw_workbook(p, book);
       },
       {}, "нет рабочих листов"},
      {"a text file named .xlsx",
       [](const auto& p) { testing::write_bytes(p, "Марка;Кол.\nБ-1;2\n"); }, {},
       "файл не является книгой Excel (.xlsx)"},
      {"an empty file", [](const auto& p) { testing::write_bytes(p, ""); }, {},
       "файл не является книгой Excel (.xlsx)"},
      {"a missing file", [](const auto&) {}, {}, "файл не найден"},
  };
}

// Reads on the caller's thread only, or in stages on threads of their own with the given hand-over size,
// while it lives.
class ReadThreadsScope {
 public:
  explicit ReadThreadsScope(ReadThreads mode, std::size_t batch_rows = 256) : saved_(read_threading()) {
    set_read_threading({mode, batch_rows});
  }
  explicit ReadThreadsScope(const ReadThreading& threading) : saved_(read_threading()) {
    set_read_threading(threading);
  }
  ~ReadThreadsScope() { set_read_threading(saved_); }

 private:
  ReadThreading saved_;
};

// The ways of reading: one thread; stages on threads with hand-overs small enough that batches end inside
// runs of rows; and several parsing threads, the text cut into runs of a few kilobytes.
const std::vector<std::pair<const char*, ReadThreading>> kThreadings = {
    {"one thread", {ReadThreads::kOne, 256}},
    {"stages", {ReadThreads::kSeveral, 3, 1}},
    {"several parsing threads", {ReadThreads::kSeveral, 3, 4, 4096}},
};

TEST(XlsxHostileTest, EachGivesAReadableException) {
  TempDir dir;
  for (const auto& [how, threading] : kThreadings) {
    ReadThreadsScope scope(threading);
    for (const HostileCase& c : hostile_cases()) {
      const auto path = dir / (std::string(c.name) + ".xlsx");
      c.make(path);
      try {
        read_everything(path, c.limits);
        ADD_FAILURE() << how << ", " << c.name << ": no exception";
      } catch (const XlsxError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos)
            << how << ", " << c.name << ": " << e.what();
      }
    }
  }
}

// What a stream gives until it ends or fails: the rows with their numbers, then the error's text.
struct Outcome {
  Streamed streamed;
  std::string error;
  std::optional<std::int64_t> loaded_rows;  // the extent of a full load, when it succeeds
  std::string load_error;
};

Outcome outcome_of(const std::filesystem::path& path, const ReaderLimits& limits, const RowBounds& bounds) {
  Outcome out;
  try {
    auto book = Workbook::open(path, limits);
    auto sheet = book->first_worksheet();
    auto stream = sheet->stream(bounds);
    while (stream->next()) {
      out.streamed.numbers.push_back(stream->row_number());
      out.streamed.rows.push_back(stream->values());
    }
  } catch (const XlsxError& e) {
    out.error = e.what();
  }
  try {
    auto book = Workbook::open(path, limits);
    out.loaded_rows = book->first_worksheet()->load().max_row();
  } catch (const XlsxError& e) {
    out.load_error = e.what();
  }
  return out;
}

// The staged read gives the rows, the bounds and the errors of the one-threaded read, for every hostile
// file and for sheets with gaps, rows that go back and a failure after good rows.
TEST(XlsxReaderTest, StagedReadGivesWhatOneThreadGives) {
  TempDir dir;
  std::vector<std::pair<std::string, ReaderLimits>> files;
  for (const HostileCase& c : hostile_cases()) {
    const auto path = dir / (std::string(c.name) + ".xlsx");
    c.make(path);
    files.emplace_back(path.string(), c.limits);
  }
  std::string rows;
  for (int r = 1; r <= 700; ++r) {
    if (r % 50 == 0) continue;  // gaps
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>Б-" +
            std::to_string(r) + "</t></is></c><c r=\"C" + std::to_string(r) + "\"><v>" + std::to_string(r * 3) +
            ".5</v></c><c r=\"E" + std::to_string(r) + "\" t=\"s\"><v>" + std::to_string(r % 2) + "</v></c></row>";
    if (r == 300) rows += R"(<row r="120"><c r="A120"><v>9</v></c></row>)";  // goes back: passed over
  }
  const auto good = dir / "good.xlsx";
  write_sheet_workbook(good, rows, {"<t>Балка</t>", "<t>Колонна</t>"});
  files.emplace_back(good.string(), ReaderLimits{});
  const auto late_failure = dir / "late failure.xlsx";
  write_sheet_workbook(late_failure, rows + R"(<row r="900"><c r="A900"><v>1,5</v></c></row>)");
  files.emplace_back(late_failure.string(), ReaderLimits{});

  // A sheet of several pieces whose text fails part-way: damaged, and grown past its declared size.
  std::string long_rows;
  for (int r = 1; r <= 20000; ++r) {
    long_rows += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>Балка Б-" + std::to_string(r) +
                 "</t></is></c><c><v>" + std::to_string(r * 7) + "</v></c><c><v>" + std::to_string(r % 97) +
                 ".25</v></c></row>";
  }
  const auto long_sheet = dir / "long.xlsx";
  write_sheet_workbook(long_sheet, long_rows);
  const std::string long_bytes = read_file(long_sheet);
  const std::size_t sheet_at = long_bytes.find("xl/worksheets/sheet1.xml");
  std::string damaged = long_bytes;
  const std::size_t damage_at = sheet_at + (long_bytes.size() - sheet_at) * 7 / 10;
  for (std::size_t k = 0; k < 16; ++k) damaged[damage_at + k] ^= 0x5A;
  const auto damaged_sheet = dir / "damaged long.xlsx";
  testing::write_bytes(damaged_sheet, damaged);
  files.emplace_back(damaged_sheet.string(), ReaderLimits{});
  std::string grown = long_bytes;
  fake_entry_size(grown, "xl/worksheets/sheet1.xml", 2200000);
  const auto grown_sheet = dir / "grown long.xlsx";
  testing::write_bytes(grown_sheet, grown);
  files.emplace_back(grown_sheet.string(), ReaderLimits{});
  // Rows thousands of cells wide: hand-overs end at their cell count, not at their row count.
  const auto wide = dir / "wide.xlsx";
  write_sheet_at_level(wide, export_sheet_xml(2, 5'000, 20, ""), 6);
  files.emplace_back(wide.string(), ReaderLimits{});

  std::vector<RowBounds> bounds(4);
  bounds[1].min_row = 120;
  bounds[2].max_col = 4;
  bounds[3].min_row = 2;
  bounds[3].max_row = 1600;
  for (const auto& [path, limits] : files) {
    for (const RowBounds& b : bounds) {
      Outcome one;
      {
        ReadThreadsScope scope(ReadThreads::kOne);
        one = outcome_of(path, limits, b);
      }
      for (const auto& [how, threading] : kThreadings) {
        ReadThreadsScope scope(threading);
        const Outcome staged = outcome_of(path, limits, b);
        const std::string what = path + " from row " + std::to_string(b.min_row) + ", " + how;
        EXPECT_EQ(staged.streamed.numbers, one.streamed.numbers) << what;
        EXPECT_EQ(staged.streamed.rows, one.streamed.rows) << what;
        EXPECT_EQ(staged.error, one.error) << what;
        EXPECT_EQ(staged.loaded_rows, one.loaded_rows) << what;
        EXPECT_EQ(staged.load_error, one.load_error) << what;
      }
    }
  }
  // A part damaged past its start fails when its sheet is opened, before any row is given: the stored extent
  // read there counts only once the whole part is known to be intact.
  Outcome grown_outcome;
  {
    ReadThreadsScope scope(ReadThreads::kOne);
    grown_outcome = outcome_of(grown_sheet, {}, {});
  }
  EXPECT_TRUE(grown_outcome.streamed.rows.empty());
  EXPECT_NE(grown_outcome.error.find("больше размера, указанного в архиве"), std::string::npos) << grown_outcome.error;
}

// A caller that stops early (or goes away while the stages still run) stops them: nothing hangs, and a
// fault beyond the rows taken is never reported.
TEST(XlsxReaderTest, StagedReadStoppedEarly) {
  TempDir dir;
  const auto path = dir / "long.xlsx";
  std::string rows;
  for (int r = 1; r <= 5000; ++r) rows += "<row r=\"" + std::to_string(r) + "\"><c><v>" + std::to_string(r) + "</v></c></row>";
  write_sheet_workbook(path, rows + R"(<row r="5001"><c><v>x</v></c></row>)");
  ReadThreadsScope scope(ReadThreads::kSeveral, 16);
  for (int taken : {0, 1, 17, 4000}) {
    auto book = Workbook::open(path);
    auto stream = book->first_worksheet()->stream();
    for (int i = 0; i < taken; ++i) {
      ASSERT_TRUE(stream->next());
      EXPECT_EQ(stream->values(), std::vector<Value>{Value(i + 1)});
    }
  }
  auto book = Workbook::open(path);
  auto stream = book->first_worksheet()->stream();
  int taken = 0;
  EXPECT_THROW(
      {
        while (stream->next()) ++taken;
      },
      XlsxError);
  EXPECT_EQ(taken, 5000);
  EXPECT_FALSE(stream->next());
}

// Cut or damaged archives: every cut fails cleanly; damaged compressed data either still reads or fails
// cleanly (any other exception or a crash fails the test), and most damage is noticed.
TEST(XlsxHostileTest, TruncatedAndDamagedArchives) {
  TempDir dir;
  const auto good = dir / "good.xlsx";
  std::string data;
  for (int r = 1; r <= 200; ++r) {
    data += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>Балка Б-" + std::to_string(r) +
            "</t></is></c><c><v>" + std::to_string(r * 7) + "</v></c></row>";
  }
  write_sheet_workbook(good, data);
  read_everything(good, {});
  const std::string bytes = read_file(good);

  int failures = 0;
  for (std::size_t cut : {std::size_t{0}, std::size_t{4}, bytes.size() / 10, bytes.size() / 2,
                          bytes.size() * 9 / 10, bytes.size() - 22, bytes.size() - 1}) {
    const auto path = dir / "cut.xlsx";
    testing::write_bytes(path, bytes.substr(0, cut));
    EXPECT_THROW(read_everything(path, {}), XlsxError) << "cut at " << cut;
  }
  // Damage inside the compressed sheet: inflate or the checksum must notice.
  const std::size_t sheet_at = bytes.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(sheet_at, std::string::npos);
  for (std::size_t offset = 40; offset < 400; offset += 60) {
    std::string damaged = bytes;
    for (std::size_t k = 0; k < 8; ++k) damaged[sheet_at + offset + k] ^= 0x5A;
    const auto path = dir / "damaged.xlsx";
    testing::write_bytes(path, damaged);
    try {
      read_everything(path, {});
    } catch (const XlsxError&) {
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

// Local headers that disagree with the central directory, as some tools leave them: sizes and checksum
// left out without the data-descriptor flag, wrong sizes under that flag, another method's flags and
// time. The archive is read by its directory, as spreadsheet programs read it.
TEST(XlsxReaderTest, LocalHeadersAtOddsWithTheDirectoryAreReadByTheDirectory) {
  TempDir dir;
  const auto path = dir / "local.xlsx";
  write_sheet_workbook(path, R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>2</v></c></row>)",
                       {"<t>Балка Б-1</t>"});
  std::string bytes = read_file(path);
  patch_headers(bytes, kLocalHeader, "xl/worksheets/sheet1.xml", [&](std::size_t at) {
    for (std::size_t field : {kLocalHeader.crc, kLocalHeader.compressed_size, kLocalHeader.size}) {
      put_le(bytes, at + field, 0, 4);
    }
  });
  patch_headers(bytes, kLocalHeader, "xl/sharedStrings.xml", [&](std::size_t at) {
    put_le(bytes, at + kLocalHeader.flags, 0x0008, 2);  // sizes follow the data
    put_le(bytes, at + kLocalHeader.compressed_size, 7, 4);
    put_le(bytes, at + kLocalHeader.size, 1u << 30, 4);
  });
  patch_headers(bytes, kLocalHeader, "xl/workbook.xml", [&](std::size_t at) {
    put_le(bytes, at + kLocalHeader.flags, 0x0806, 2);
    put_le(bytes, at + kLocalHeader.flags + 4, 0x1234, 2);  // the time
  });
  testing::write_bytes(path, bytes);

  EXPECT_EQ(stream_first(path).rows, (Rows{{Value("Балка Б-1"), Value(2)}}));
  EXPECT_EQ(Workbook::open(path)->first_worksheet()->load().row_values(1),
            (std::vector<Value>{Value("Балка Б-1"), Value(2)}));
  EXPECT_NO_THROW(Workbook::list_entries(path));
}

// The archive forms other programs' zip writers produce, each in a small workbook: every one reads as the
// workbook it holds. A signature of an end record in a picture's bytes or in the archive comment is data.
TEST(XlsxReaderTest, ArchiveFormsOfOtherWritersRead) {
  using bench::ZipForm;
  struct Case {
    const char* what;
    ZipForm form;
    int extra_parts = 0;  // stored pictures after the workbook's own parts
    std::string last_picture;  // the bytes of one more picture, the archive's last entry
  };
  // A picture's bytes end with what looks like an end record: a count of 61,488 entries and a directory
  // that is not there.
  const std::string stray_end_record =
      incompressible(3000) + std::string("PK\x05\x06\0\0\0\0\x30\xF0\x30\xF0\0\x10\0\0\x20\0\0\0\0\0", 22) +
      incompressible(500);
  const auto form = [](bool data_descriptors, ZipForm::Zip64 zip64, bool zip64_entries = false) {
    ZipForm f;
    f.data_descriptors = data_descriptors;
    f.zip64 = zip64;
    f.zip64_entries = zip64_entries;
    return f;
  };
  ZipForm level_1;
  level_1.level = 1;
  ZipForm commented;
  commented.comment = stray_end_record.substr(3000, 22) + "saved";
  using Zip64 = ZipForm::Zip64;
  const Case cases[] = {
      {"zip64, every field of the end record a placeholder, sizes in data descriptors (Go, Node, .NET)",
       form(true, Zip64::kPlaceholders), 0, ""},
      {"zip64, every field of the end record a placeholder, sizes in the local headers",
       form(false, Zip64::kPlaceholders), 0, ""},
      {"zip64, the count alone a placeholder (Python past 65,535 entries)", form(false, Zip64::kCountOnly), 0, ""},
      {"zip64 extra fields in every directory record, 64-bit data descriptors",
       form(true, Zip64::kPlaceholders, true), 0, ""},
      {"deflated at level 1", level_1, 0, ""},
      {"an end-record signature in a picture's last bytes", ZipForm(), 0, stray_end_record},
      {"an end-record signature in the archive comment", commented, 0, ""},
      {"a thumbnail on every row of 10,003 rows", ZipForm(), 10'003, ""},
      // Past 65,535 entries without zip64 the count is cut to 16 bits, and readers walk the directory.
      {"65,541 entries without zip64", form(true, Zip64::kNone), 65'534, ""},
  };
  const std::string data = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>2</v></c></row>)";
  RawWorkbook book;
  book.sheets = {{"Sheet1", worksheet_xml(data)}};
  book.shared_strings = {"<t>Балка Б-1</t>"};
  TempDir dir;
  for (const Case& c : cases) {
    const auto path = dir / "form.xlsx";
    {
      bench::ZipWriter zip(path, c.form);
      for (const testing::ZipEntry& e : testing::workbook_entries(book)) zip.add(e.name, e.content, !e.stored);
      for (int i = 1; i <= c.extra_parts; ++i) zip.add("xl/media/image" + std::to_string(i) + ".png", "", false);
      if (!c.last_picture.empty()) zip.add("xl/media/photo.jpeg", c.last_picture, false);
      zip.close();
    }
    if (c.extra_parts < 100) testing::save_fuzz_seed(path);
    try {
      auto workbook = Workbook::open(path);
      EXPECT_EQ(stream_all(*workbook->first_worksheet()).rows, (Rows{{Value("Балка Б-1"), Value(2)}})) << c.what;
      EXPECT_EQ(Workbook::list_entries(path).size(),
                testing::workbook_entries(book).size() + static_cast<std::size_t>(c.extra_parts) +
                    (c.last_picture.empty() ? 0 : 1))
          << c.what;
    } catch (const XlsxError& e) {
      ADD_FAILURE() << c.what << ": " << e.what();
    }
  }
}

// Sheets of table exports without references, empty fields written as empty text cells, inflate far more
// than the parts read whole: every real form reads, up to a row thousands of cells wide (387:1 at deflate
// level 9), in every way of reading.
TEST(XlsxReaderTest, SparseSheetsOfTableExportsRead) {
  struct Case {
    int filled;
    int empty;
    int rows;
    const char* prefix;
    int level;
  };
  const Case cases[] = {
      {3, 20, 6'000, "x:", 9},   // 129:1, past the ratio of the parts read whole
      {1, 100, 1'000, "x:", 6},  // 260:1
      {1, 100, 1'000, "x:", 9},  // 321:1
      {1, 500, 200, "x:", 9},    // 354:1
      {1, 1'000, 100, "", 9},    // 366:1
      {1, 4'000, 40, "x:", 9},   // 383:1
  };
  TempDir dir;
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.filled) + " filled and " + std::to_string(c.empty) + " empty cells, " +
                             (*c.prefix ? "prefixed" : "unprefixed") + ", level " + std::to_string(c.level);
    const auto path = dir / "export.xlsx";
    write_sheet_at_level(path, export_sheet_xml(c.filled, c.empty, c.rows, c.prefix), c.level);
    for (const auto& [how, threading] : kThreadings) {
      ReadThreadsScope scope(threading);
      try {
        auto workbook = Workbook::open(path);
        const Streamed all = stream_all(*workbook->first_worksheet());
        ASSERT_EQ(all.rows.size(), static_cast<std::size_t>(c.rows)) << what << ", " << how;
        const std::vector<Value>& last = all.rows.back();
        EXPECT_EQ(last.size(), static_cast<std::size_t>(c.filled + c.empty)) << what << ", " << how;
        EXPECT_EQ(last.front(), Value("Б-" + std::to_string(c.rows % 10))) << what << ", " << how;
        EXPECT_TRUE(std::all_of(last.begin() + c.filled, last.end(), [](const Value& v) { return v.is_none(); }))
            << what << ", " << how;
        EXPECT_EQ(workbook->first_worksheet()->load().max_row(), c.rows) << what << ", " << how;
      } catch (const XlsxError& e) {
        ADD_FAILURE() << what << ", " << how << ": " << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace zelpan::xlsx
