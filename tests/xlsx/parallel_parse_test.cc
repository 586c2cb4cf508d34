// A sheet parsed on several threads, its text cut into small runs of rows, gives exactly what one parser
// gives: the rows, their numbers, the bounds, and every error in its place after the rows before it.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/value_print.h"
#include "support/xlsx_fixture.h"
#include "xlsx/read_pipeline.h"
#include "xlsx/reader.h"

namespace zelpan::xlsx {
namespace {

using testing::RawWorkbook;
using testing::TempDir;
using testing::worksheet_xml;
using testing::write_raw_workbook;

// Every way the reader gives a sheet's rows, written down in order: streams with several bounds and a
// full load, each with its error text where it stopped.
std::string transcript(const std::filesystem::path& path, const ReaderLimits& limits) {
  std::string out;
  const auto add_row = [&out](std::int64_t number, const std::vector<Value>& values) {
    out += std::to_string(number) + ":";
    for (const Value& v : values) out += "|" + (v.is_none() ? std::string("-") : to_text(v));
    out += "\n";
  };
  std::vector<RowBounds> bounds(4);
  bounds[1].min_row = 7;
  bounds[1].max_col = 2;
  bounds[2].min_row = 3;
  bounds[2].max_row = 1200;
  bounds[3].max_row = 20;
  for (const RowBounds& b : bounds) {
    out += "stream from " + std::to_string(b.min_row) + "\n";
    try {
      auto book = Workbook::open(path, limits);
      auto stream = book->first_worksheet()->stream(b);
      while (stream->next()) add_row(stream->row_number(), stream->values());
    } catch (const XlsxError& e) {
      out += std::string("error: ") + e.what() + "\n";
    }
  }
  out += "load\n";
  try {
    auto book = Workbook::open(path, limits);
    const LoadedSheet sheet = book->first_worksheet()->load();
    out += std::to_string(sheet.max_row()) + "x" + std::to_string(sheet.max_column()) + "\n";
    for (std::int64_t r = 1; r <= sheet.max_row(); ++r) add_row(r, sheet.row_values(r));
  } catch (const XlsxError& e) {
    out += std::string("error: ") + e.what() + "\n";
  }
  return out;
}

class ThreadingScope {
 public:
  explicit ThreadingScope(const ReadThreading& threading) : saved_(read_threading()) { set_read_threading(threading); }
  ~ThreadingScope() { set_read_threading(saved_); }

 private:
  ReadThreading saved_;
};

std::string rows_text(int from, int to) {
  std::string rows;
  for (int r = from; r <= to; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\" spans=\"1:3\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>Балка Б-" + n +
            "</t></is></c><c r=\"B" + n + "\"><v>" + std::to_string(r * 3) + ".5</v></c><c r=\"C" + n +
            "\" t=\"s\"><v>" + std::to_string(r % 2) + "</v></c></row>";
  }
  return rows;
}

// How a read on several parsing threads goes: the text cut into runs, read as one run (no row start to cut
// at), read again on one parser (the text does not allow the cuts, or a run does not parse), or refused
// before any text is read.
enum class Way { kCut, kWhole, kOneParser, kRefused };

struct SheetCase {
  const char* name;
  std::string xml;  // the whole sheet part
  Way way;
  ReaderLimits limits = {};
};

std::vector<SheetCase> sheet_cases() {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  std::vector<SheetCase> cases;
  cases.push_back({"plain rows", worksheet_xml(rows_text(1, 300), "A1:C300"), Way::kCut});
  // Text that reads like a row start only when unescaped, an attribute with ">" in it, rows with gaps,
  // a row that goes back, and elements whose names start like "row".
  std::string tricky = rows_text(1, 40);
  tricky += R"(<row r="45" x=">&lt;row r=&quot;2&quot;&gt;"><c r="A45" t="inlineStr"><is><t>&lt;row r="3"&gt;&lt;/row&gt;</t></is></c></row>)";
  tricky += R"(<row r="12"><c r="A12"><v>9</v></c></row>)";
  tricky += R"(<rowx/><row r="50"><c r="A50" t="str"><v>a &lt;row&gt; b</v></c></row>)";
  tricky += rows_text(60, 120);
  cases.push_back({"escaped row text, gaps, a row going back", worksheet_xml(tricky), Way::kCut});
  // A namespace prefix on every element, and on the root only.
  std::string prefixed = head + "<x:worksheet xmlns:x=\"" + ns + "\"><x:sheetData>";
  for (int r = 1; r <= 60; ++r) {
    prefixed += "<x:row r=\"" + std::to_string(r) + "\"><x:c r=\"B" + std::to_string(r) + "\"><x:v>" + std::to_string(r) +
                "</x:v></x:c></x:row>";
  }
  prefixed += "</x:sheetData></x:worksheet>";
  cases.push_back({"prefixed elements", prefixed, Way::kWhole});
  cases.push_back({"prefixed root", head + "<x:worksheet xmlns:x=\"" + ns + "\" xmlns=\"" + ns + "\"><sheetData>" +
                                         rows_text(1, 80) + "</sheetData></x:worksheet>",
                   Way::kCut});
  // Markup that hides a row start: a comment, a CDATA section, a processing instruction.
  cases.push_back({"row start in a comment",
                   worksheet_xml(rows_text(1, 30) + "<!-- <row r=\"31\"><c><v>1</v></c></row> -->" + rows_text(32, 60)),
                   Way::kOneParser});
  cases.push_back({"row start in CDATA", worksheet_xml(rows_text(1, 30) +
                                                       "<row r=\"31\"><c t=\"str\"><v><![CDATA[a<row r=\"5\">b]]></v></c></row>" +
                                                       rows_text(32, 60)),
                   Way::kOneParser});
  cases.push_back({"row start in a processing instruction",
                   worksheet_xml(rows_text(1, 30) + "<?note <row r=\"1\"?>" + rows_text(32, 60)), Way::kOneParser});
  // A row inside a row: a cut there does not close.
  cases.push_back({"row inside a row",
                   worksheet_xml(rows_text(1, 30) + "<row r=\"31\"><c r=\"A31\"><v>1</v></c><row r=\"2\"/></row>" +
                                 rows_text(32, 60)),
                   Way::kOneParser});
  // Rows without numbers take the number after the one before, which a run on its own does not know.
  std::string unnumbered = rows_text(1, 20);
  for (int r = 0; r < 30; ++r) unnumbered += "<row><c><v>" + std::to_string(r) + "</v></c></row>";
  cases.push_back({"rows without numbers", worksheet_xml(unnumbered), Way::kOneParser});
  // The sheet data ends before the part does; a row start after it is not read.
  cases.push_back({"rows after the sheet data", worksheet_xml(rows_text(1, 40) + "</sheetData><extLst><row r=\"90\"/></extLst><sheetData>" + rows_text(41, 60)), Way::kCut});
  cases.push_back({"another encoding",
                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet><sheetData>" + rows_text(1, 20) +
                       "<row r=\"21\"><c t=\"inlineStr\"><is><t>caf\xE9</t></is></c></row></sheetData></worksheet>",
                   Way::kOneParser});
  cases.push_back({"a DOCTYPE", head + "<!DOCTYPE worksheet><worksheet><sheetData>" + rows_text(1, 20) + "</sheetData></worksheet>",
                   Way::kRefused});
  // Faults part-way, each after good rows: malformed XML, a bad cell reference, a row number out of the
  // sheet, a cell that does not type, a part cut short, a part over the size cap.
  cases.push_back({"malformed XML", worksheet_xml(rows_text(1, 50) + "<row r=\"51\"><c><v>1</v></c></rov>" + rows_text(52, 60)), Way::kOneParser});
  cases.push_back({"bad cell reference",
                   worksheet_xml(rows_text(1, 50) + "<row r=\"51\"><c r=\"B51\"><v>1</v></c><c r=\"1A\"><v>2</v></c></row>" +
                                 rows_text(52, 60)),
                   Way::kOneParser});
  cases.push_back({"row beyond the sheet", worksheet_xml(rows_text(1, 50) + "<row r=\"1048577\"/>" + rows_text(52, 60)), Way::kOneParser});
  cases.push_back({"cell that does not type",
                   worksheet_xml(rows_text(1, 50) + "<row r=\"51\"><c r=\"B51\"><v>1,5</v></c></row>" + rows_text(52, 60)), Way::kCut});
  const std::string whole = worksheet_xml(rows_text(1, 200));
  cases.push_back({"cut short in a row", whole.substr(0, whole.size() / 2), Way::kOneParser});
  cases.push_back({"cut short between rows", whole.substr(0, whole.find("<row r=\"150\"")), Way::kOneParser});
  SheetCase capped{"over the size cap", whole, Way::kRefused};
  capped.limits.max_part_bytes = whole.size() * 2 / 3;
  cases.push_back(capped);
  return cases;
}

TEST(XlsxParallelParseTest, SmallRunsGiveWhatOneParserGives) {
  TempDir dir;
  ReadThreading one;
  one.mode = ReadThreads::kOne;
  std::vector<std::pair<std::string, ReadThreading>> ways;
  for (std::size_t piece : {1, 97, 700, 5000}) {
    ReadThreading several;
    several.mode = ReadThreads::kSeveral;
    several.batch_rows = 5;
    several.parse_threads = 3;
    several.parse_piece_bytes = piece;
    ways.emplace_back("runs of " + std::to_string(piece) + " bytes", several);
  }
  ReadThreading stages;
  stages.mode = ReadThreads::kSeveral;
  stages.batch_rows = 5;
  stages.parse_threads = 1;
  ways.emplace_back("one parsing thread", stages);

  for (const SheetCase& c : sheet_cases()) {
    RawWorkbook book;
    book.sheets = {{"Sheet1", c.xml}};
    book.shared_strings = {"<t>Балка</t>", "<t>Колонна</t>"};
    const auto path = dir / (std::string(c.name) + ".xlsx");
    write_raw_workbook(path, book);
    std::string expected;
    {
      ThreadingScope scope(one);
      expected = transcript(path, c.limits);
    }
    for (const auto& [how, threading] : ways) {
      ThreadingScope scope(threading);
      const detail::RunCounts before = detail::run_counts();
      EXPECT_EQ(transcript(path, c.limits), expected) << c.name << ", " << how;
      const detail::RunCounts after = detail::run_counts();
      if (threading.parse_threads > 1 && threading.parse_piece_bytes < 1000) {
        // Cut into several runs; read on one parser again only where the text does not allow the cuts
        // (where they are tried: at every row start when runs are a byte long).
        const std::uint64_t reads = after.cut_reads - before.cut_reads;
        const std::uint64_t runs = after.runs - before.runs;
        const std::uint64_t fallbacks = after.fallbacks - before.fallbacks;
        switch (c.way) {
          case Way::kCut:
            EXPECT_GT(runs, 2 * reads) << c.name << ", " << how;
            EXPECT_EQ(fallbacks, 0u) << c.name << ", " << how;
            break;
          case Way::kWhole:
            EXPECT_EQ(runs, reads) << c.name << ", " << how;
            EXPECT_EQ(fallbacks, 0u) << c.name << ", " << how;
            break;
          case Way::kOneParser:
            if (threading.parse_piece_bytes == 1) {
              EXPECT_GT(fallbacks, 0u) << c.name << ", " << how;
            }
            break;
          case Way::kRefused: EXPECT_EQ(reads, 0u) << c.name << ", " << how; break;
        }
      }
    }
  }
}

// What the parallel read gives out: the rows and errors of one parser (the sanity of the table above).
TEST(XlsxParallelParseTest, FaultsComeAfterTheRowsBeforeThem) {
  TempDir dir;
  const auto path = dir / "late fault.xlsx";
  RawWorkbook book;
  book.sheets = {{"Sheet1", worksheet_xml(rows_text(1, 50) + "<row r=\"51\"><c><v>1</v></c></rov>")}};
  book.shared_strings = {"<t>Балка</t>", "<t>Колонна</t>"};
  write_raw_workbook(path, book);
  ReadThreading threading;
  threading.mode = ReadThreads::kSeveral;
  threading.parse_threads = 4;
  threading.parse_piece_bytes = 300;
  ThreadingScope scope(threading);
  auto workbook = Workbook::open(path);
  auto stream = workbook->first_worksheet()->stream();
  int rows = 0;
  try {
    while (stream->next()) {
      ++rows;
      EXPECT_EQ(stream->row_number(), rows);
    }
    ADD_FAILURE() << "no error";
  } catch (const XlsxError& e) {
    EXPECT_NE(std::string(e.what()).find("ошибка XML"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("строка 2"), std::string::npos) << e.what();
  }
  EXPECT_EQ(rows, 50);
}

}  // namespace
}  // namespace zelpan::xlsx
