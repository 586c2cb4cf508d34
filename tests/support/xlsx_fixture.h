// Test workbooks made on the fly, so that no binary fixture is ever committed.
//
// Two builders:
//  - Raw parts: a zip of XML parts written by hand, for the exact file content a test needs (odd
//    relationships, rich text, hostile XML). write_zip() zips any entries; RawWorkbook generates the
//    package plumbing (content types, relationships, workbook.xml) around sheet parts you give.
//      RawWorkbook book;
//      book.shared_strings = {"<t>Марка</t>"};
//      book.sheets = {{"Лист1", worksheet_xml(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)")}};
//      write_raw_workbook(dir / "book.xlsx", book);
//  - Values: write_workbook() writes rows of zelpan::Value through libxlsxwriter, as a spreadsheet
//    program would store them:
//      write_workbook(dir / "bom.xlsx", {{"Марка", "Кол."}, {"Б-1", 2}});
//
// Every workbook written here is also copied into the folder named by the environment variable
// ZELPAN_XLSX_SEED_DIR when it is set: the reader's fuzzer takes the tests' workbooks as its seeds.
// All functions throw std::runtime_error on failure.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/value.h"

namespace zelpan::testing {

// ---- Raw parts ----

// One archive entry: its path inside the zip and its bytes, deflated unless `stored`.
struct ZipEntry {
  std::string name;
  std::string content;
  bool stored = false;
};

// Writes the entries, in order, as a zip archive.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries);

// The entries of a zip archive in archive order (for tests that alter a generated workbook).
std::vector<ZipEntry> read_zip(const std::filesystem::path& path);

// Byte patches of a written zip, for archives no writer would make. Offsets of the fields within each kind of
// header:
struct ZipHeader {
  std::string signature;
  std::size_t flags, crc, compressed_size, size, name;
};
extern const ZipHeader kLocalHeader;
extern const ZipHeader kCentralHeader;

// Writes `v` into `zip` at `at` as `bytes` little-endian bytes.
void put_le(std::string& zip, std::size_t at, std::uint32_t v, int bytes);
// Calls `patch` with the offset of each header of that kind that belongs to the entry `name`.
void patch_headers(std::string& zip, const ZipHeader& header, const std::string& name,
                   const std::function<void(std::size_t)>& patch);
// Sets a 32-bit field of an entry, in its local and central headers alike, to `value`.
void fake_entry_field(std::string& zip, const std::string& name, std::size_t ZipHeader::*field, std::uint32_t value);
// Sets the stored uncompressed size of an entry, in its local and central headers, to `size`.
void fake_entry_size(std::string& zip, const std::string& name, std::uint32_t size);

struct RawSheet {
  std::string title = "Sheet1";
  std::string xml;  // the whole sheet part: worksheet_xml() for a worksheet, any XML for a chartsheet
  bool chartsheet = false;
};

struct RawWorkbook {
  std::vector<RawSheet> sheets;             // in workbook order
  std::vector<std::string> shared_strings;  // inner XML of each <si>; empty: no shared-string part
  std::string styles;                       // the whole styles part (styles_xml()); empty: none
  bool date1904 = false;
  std::vector<ZipEntry> extra;  // further entries; one with a generated entry's name replaces it
};

// The entries of the workbook: "[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
// "xl/_rels/workbook.xml.rels", "xl/worksheets/sheetN.xml" (or "xl/chartsheets/sheetN.xml"),
// "xl/sharedStrings.xml", "xl/styles.xml", then `extra`.
std::vector<ZipEntry> workbook_entries(const RawWorkbook& book);
void write_raw_workbook(const std::filesystem::path& path, const RawWorkbook& book);

// A worksheet part holding `sheet_data` (the content of <sheetData>), preceded by
// <dimension ref="..."> when `dimension` is not empty.
std::string worksheet_xml(std::string_view sheet_data, std::string_view dimension = {});

// A one-sheet workbook ("Sheet1") from the content of <sheetData>; `shared_strings` as in RawWorkbook.
void write_sheet_workbook(const std::filesystem::path& path, std::string_view sheet_data,
                          const std::vector<std::string>& shared_strings = {});

// A styles part with custom number formats (id, format code) and one cell format per entry of
// `cell_format_ids` (a cell's s="i" takes the i-th).
std::string styles_xml(const std::vector<std::pair<int, std::string>>& number_formats,
                       const std::vector<int>& cell_format_ids);

// Text with &, <, > and " escaped for XML.
std::string xml_escape(std::string_view text);

// ---- Values through libxlsxwriter ----

using Row = std::vector<Value>;

struct SheetRows {
  std::string title;
  std::vector<Row> rows;  // from row 1, column A
};

// Writes the sheets in order. None leaves the cell empty; texts go to shared strings; booleans stay
// booleans; int64 and double are numbers (libxlsxwriter keeps 16 significant digits and writes whole
// numbers without a point, so 12.0 reads back as the integer 12); date-times are numbers under the
// format "yyyy-mm-dd hh:mm:ss".
void write_workbook(const std::filesystem::path& path, const std::vector<SheetRows>& sheets);
// One sheet named "Sheet1", plus more sheets after it.
void write_workbook(const std::filesystem::path& path, const std::vector<Row>& first_sheet,
                    const std::vector<SheetRows>& more_sheets = {});

// One raw sheet row for worksheet_xml: texts as inline strings, numbers as numbers, anything else left out;
// an empty cell list gives an empty <row/>.
std::string raw_row(std::int64_t r, const Row& cells);

// ---- Fuzzer seeds ----

// Copies a workbook into $ZELPAN_XLSX_SEED_DIR (when set), as it is and as a part bundle (below).
// The builders above call it; call it for files written by other means.
void save_fuzz_seed(const std::filesystem::path& path);

// The part bundle of the reader's fuzzer: each entry as a line "--- " + name, a line feed and the
// content, entries separated by a line feed. The fuzzer zips a bundle back into a workbook, so that its
// mutations reach the XML instead of breaking the compressed data.
std::string bundle_of(const std::vector<ZipEntry>& entries);

}  // namespace zelpan::testing
