/*
 * Writes the workbooks that tests read, in two ways: libxlsxwriter makes ordinary files from cell
 * values, while a hand-built path turns XML text into package parts and zips them with libzip, so
 * that a test controls each part. Both ways end in save_fuzz_seed, which copies the file to a seed
 * folder when an environment variable names one. Further helpers overwrite header fields in the
 * bytes of a finished zip, so that its headers can contradict its data. Library failures are
 * thrown as runtime_error.
 */
#include "support/xlsx_fixture.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "xlsx/reader.h"

namespace zelpan::testing {

namespace {

constexpr const char* kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The namespace of the .rels files themselves; kRelNs serves the r: prefix and the relationship
// types.
constexpr const char* kPackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

// Seeds bigger than this are left out: the fuzzer works best on small inputs.
constexpr std::size_t kMaxSeedBytes = 256 * 1024;

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // This also catches a failed open, since writing to an unopened stream sets its fail state.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The values go in unescaped, so they must be free of XML special characters.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + kRelNs + "/" + type + "\" Target=\"" + target + "\"/>";
}

// libxlsxwriter reports errors by return code; this turns them into exceptions, so that
// write_workbook can clean up in one place.
void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR) throw std::runtime_error(std::string(what) + ": " + lxw_strerror(error));
}

}  // namespace

void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!zip) throw std::runtime_error("cannot create zip " + path.string());
  for (const ZipEntry& entry : entries) {
    // The buffers live until zip_close, which is when libzip reads them.
    zip_source_t* source = zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
    // The overwrite flag makes a second entry of the same name replace the first instead of
    // failing.
    const zip_int64_t index =
        source ? zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
    if (index < 0 ||
        (entry.stored && zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0)) {
      // A successful zip_file_add takes over the source, so it is freed here only when the add
      // failed; freeing it after a failed compression change would free it twice.
      if (source && index < 0) zip_source_free(source);
      // The text belongs to the archive, so it is copied before zip_discard.
      const std::string message = zip_strerror(zip);
      zip_discard(zip);
      throw std::runtime_error("cannot add " + entry.name + ": " + message);
    }
  }
  // libzip writes the file only now. When that fails the archive stays open and has to be
  // discarded.
  if (zip_close(zip) != 0) {
    const std::string message = zip_strerror(zip);
    zip_discard(zip);
    throw std::runtime_error("cannot write zip " + path.string() + ": " + message);
  }
  save_fuzz_seed(path);
}

// Byte offsets counted from the signature. The central record has one more two-byte field near its
// start, so the same fields sit two bytes later there: the uncompressed size is at 22 here and at
// 24 below. The entry name starts at 30 and at 46.
const ZipHeader kLocalHeader{std::string("PK\x03\x04", 4), 6, 14, 18, 22, 30};
const ZipHeader kCentralHeader{std::string("PK\x01\x02", 4), 8, 16, 20, 24, 46};

// Writes the lowest byte first: 0x01020304 over four bytes becomes 04 03 02 01. `bytes` may be at
// most 4, the width of v, and the range must lie inside the string, as nothing here checks it.
void put_le(std::string& zip, std::size_t at, std::uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) zip[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

void patch_headers(std::string& zip, const ZipHeader& header, const std::string& name,
                   const std::function<void(std::size_t)>& patch) {
  // The search runs over the whole file, packed data included, so a chance match of the signature
  // is sorted out by the name. The name is compared as a prefix: "xl/a" also matches the entry
  // "xl/a.xml". Each search resumes behind the signature just found.
  for (std::size_t at = zip.find(header.signature); at != std::string::npos; at = zip.find(header.signature, at + 4)) {
    if (zip.compare(at + header.name, name.size(), name) == 0) patch(at);
  }
}

// Changes the local header and the central record alike, because a reader may take the value from
// either. The member pointer names one field and each header supplies its own offset for it. Four
// bytes are written, so the field must be four bytes wide; at a two-byte field the next one would
// be overwritten too.
void fake_entry_field(std::string& zip, const std::string& name, std::size_t ZipHeader::*field, std::uint32_t value) {
  for (const ZipHeader* header : {&kLocalHeader, &kCentralHeader}) {
    patch_headers(zip, *header, name, [&](std::size_t at) { put_le(zip, at + header->*field, value, 4); });
  }
}

// The packed data stays as it is; only the size the headers claim changes.
void fake_entry_size(std::string& zip, const std::string& name, std::uint32_t size) {
  fake_entry_field(zip, name, &ZipHeader::size, size);
}

std::vector<ZipEntry> read_zip(const std::filesystem::path& path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) throw std::runtime_error("cannot open zip " + path.string());
  std::vector<ZipEntry> entries;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    ZipEntry entry;
    entry.name = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    if (!file) {
      zip_discard(zip);
      throw std::runtime_error("cannot read " + entry.name);
    }
    char buf[65536];
    // Declared outside the loop because its last value tells the end of the entry (0) from a read
    // error (negative).
    zip_int64_t n;
    while ((n = zip_fread(file, buf, sizeof(buf))) > 0) entry.content.append(buf, static_cast<std::size_t>(n));
    zip_fclose(file);
    if (n < 0) {
      zip_discard(zip);
      throw std::runtime_error("cannot read " + entry.name);
    }
    entries.push_back(std::move(entry));
  }
  // The archive was only read, so it is dropped without writing anything back.
  zip_discard(zip);
  return entries;
}

// The apostrophe stays as it is, so attribute values must stand in double quotes, as they do here.
// Working byte by byte is fine for UTF-8, whose multibyte sequences contain no ASCII bytes.
std::string xml_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// `sheet_data` is inserted as raw XML, so a test can pass unusual or broken markup. An empty
// `dimension` leaves the element out.
std::string worksheet_xml(std::string_view sheet_data, std::string_view dimension) {
  std::string xml = kXmlHead;
  xml += "<worksheet xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + kRelNs + "\">";
  if (!dimension.empty()) xml += "<dimension ref=\"" + std::string(dimension) + "\"/>";
  xml += "<sheetData>";
  xml += sheet_data;
  xml += "</sheetData></worksheet>";
  return xml;
}

// A cell's style number is a position in `cell_format_ids`, not a number format id: with {0, 14},
// a cell with s="1" gets number format 14.
std::string styles_xml(const std::vector<std::pair<int, std::string>>& number_formats,
                       const std::vector<int>& cell_format_ids) {
  std::string xml = kXmlHead;
  xml += "<styleSheet xmlns=\"" + std::string(kMainNs) + "\">";
  if (!number_formats.empty()) {
    xml += "<numFmts count=\"" + std::to_string(number_formats.size()) + "\">";
    for (const auto& [id, code] : number_formats) {
      xml += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + xml_escape(code) + "\"/>";
    }
    xml += "</numFmts>";
  }
  // One font, one fill and one border are enough, since each cell format below refers to index 0
  // of them.
  xml += "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
         "<borders count=\"1\"><border/></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  xml += "<cellXfs count=\"" + std::to_string(cell_format_ids.size()) + "\">";
  for (int id : cell_format_ids) {
    xml += "<xf numFmtId=\"" + std::to_string(id) + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
  }
  xml += "</cellXfs></styleSheet>";
  return xml;
}

// The content types, the sheet list, the relationships and the parts grow side by side, because a
// sheet has to appear in all four under the same number and path.
std::vector<ZipEntry> workbook_entries(const RawWorkbook& book) {
  std::string types = std::string(kXmlHead) +
                      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                      "<Default Extension=\"rels\" ContentType=\"application/"
                      "vnd.openxmlformats-package.relationships+xml\"/>"
                      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                      "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
                      "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  std::string sheets;
  std::string rels = std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRelNs + "\">";
  std::vector<ZipEntry> parts;
  for (std::size_t i = 0; i < book.sheets.size(); ++i) {
    const RawSheet& sheet = book.sheets[i];
    // Numbering runs on across both folders: a worksheet followed by a chartsheet gives
    // worksheets/sheet1.xml with rId1 and chartsheets/sheet2.xml with rId2.
    const std::string n = std::to_string(i + 1);
    const std::string folder = sheet.chartsheet ? "chartsheets" : "worksheets";
    const std::string kind = sheet.chartsheet ? "chartsheet" : "worksheet";
    types += "<Override PartName=\"/xl/" + folder + "/sheet" + n +
             ".xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml." + kind +
             "+xml\"/>";
    sheets += "<sheet name=\"" + xml_escape(sheet.title) + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += rel("rId" + n, kind, folder + "/sheet" + n + ".xml");
    parts.push_back({"xl/" + folder + "/sheet" + n + ".xml", sheet.xml});
  }
  // Ids after the sheets: with two sheets, shared strings get rId3 and styles rId4. Without shared
  // strings rId3 stays unused, which does no harm, since ids need only be unique.
  const std::size_t next = book.sheets.size() + 1;
  if (!book.shared_strings.empty()) {
    types += "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
    rels += rel("rId" + std::to_string(next), "sharedStrings", "sharedStrings.xml");
    std::string sst = std::string(kXmlHead) + "<sst xmlns=\"" + kMainNs + "\" count=\"" +
                      std::to_string(book.shared_strings.size()) + "\" uniqueCount=\"" +
                      std::to_string(book.shared_strings.size()) + "\">";
    // Each item is raw XML inside <si>, so plain text has to bring its own <t>, and rich text runs
    // are possible.
    for (const std::string& item : book.shared_strings) sst += "<si>" + item + "</si>";
    sst += "</sst>";
    parts.push_back({"xl/sharedStrings.xml", sst});
  }
  if (!book.styles.empty()) {
    types += "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>";
    rels += rel("rId" + std::to_string(next + 1), "styles", "styles.xml");
    parts.push_back({"xl/styles.xml", book.styles});
  }
  types += "</Types>";
  rels += "</Relationships>";

  std::string workbook = std::string(kXmlHead) + "<workbook xmlns=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">";
  // The schema wants workbookPr ahead of the sheets.
  if (book.date1904) workbook += "<workbookPr date1904=\"1\"/>";
  workbook += "<sheets>" + sheets + "</sheets></workbook>";

  std::vector<ZipEntry> entries = {
      {"[Content_Types].xml", types},
      {"_rels/.rels", std::string(kXmlHead) + "<Relationships xmlns=\"" + kPackageRelNs + "\">" +
                          rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
      {"xl/workbook.xml", workbook},
      {"xl/_rels/workbook.xml.rels", rels},
  };
  entries.insert(entries.end(), parts.begin(), parts.end());
  // Extras come last so that they can replace a generated part by name, even [Content_Types].xml;
  // others are appended. No content type is added for them, so an appended .xml part has just the
  // default one.
  for (const ZipEntry& extra : book.extra) {
    bool replaced = false;
    for (ZipEntry& entry : entries) {
      if (entry.name == extra.name) {
        entry = extra;
        replaced = true;
      }
    }
    if (!replaced) entries.push_back(extra);
  }
  return entries;
}

void write_raw_workbook(const std::filesystem::path& path, const RawWorkbook& book) {
  write_zip(path, workbook_entries(book));
}

void write_sheet_workbook(const std::filesystem::path& path, std::string_view sheet_data,
                          const std::vector<std::string>& shared_strings) {
  RawWorkbook book;
  book.sheets = {{"Sheet1", worksheet_xml(sheet_data)}};
  book.shared_strings = shared_strings;
  write_raw_workbook(path, book);
}

void write_workbook(const std::filesystem::path& path, const std::vector<SheetRows>& sheets) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  if (!workbook) throw std::runtime_error("cannot create workbook " + path.string());
  try {
    lxw_format* date_format = workbook_add_format(workbook);
    // A date is stored as a plain serial number; only this number format lets a reader recognise
    // it as a date.
    format_set_num_format(date_format, "yyyy-mm-dd hh:mm:ss");
    for (const SheetRows& sheet : sheets) {
      // With a null name the library picks the sheet's name itself.
      lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.title.empty() ? nullptr : sheet.title.c_str());
      if (!worksheet) throw std::runtime_error("cannot add sheet '" + sheet.title + "'");
      for (std::size_t r = 0; r < sheet.rows.size(); ++r) {
        for (std::size_t c = 0; c < sheet.rows[r].size(); ++c) {
          const Value& v = sheet.rows[r][c];
          const auto row = static_cast<lxw_row_t>(r);
          const auto col = static_cast<lxw_col_t>(c);
          switch (v.kind()) {
            // No cell is written, so an empty value is absent from the file instead of being a
            // blank cell.
            case Value::Kind::kNone: break;
            case Value::Kind::kBool:
              check(worksheet_write_boolean(worksheet, row, col, v.as_bool(), nullptr), "write_boolean");
              break;
            case Value::Kind::kInt:
            case Value::Kind::kDouble:
              // Integers are stored as doubles too, so those beyond 2^53 can lose their last
              // digits.
              check(worksheet_write_number(worksheet, row, col, v.number(), nullptr), "write_number");
              break;
            case Value::Kind::kText:
              check(worksheet_write_string(worksheet, row, col, v.as_text().c_str(), nullptr), "write_string");
              break;
            case Value::Kind::kDateTime: {
              const DateTime& d = v.as_datetime();
              // The microseconds go into the fractional seconds: 5 s and 250000 µs give 5.25.
              lxw_datetime when = {d.year, d.month, d.day, d.hour, d.minute,
                                   d.second + d.microsecond / 1e6};
              check(worksheet_write_datetime(worksheet, row, col, &when, date_format), "write_datetime");
              break;
            }
          }
        }
      }
    }
  } catch (...) {
    // Closing is also what frees the workbook, so it is needed on this path as well; its result is
    // ignored in favour of the first error.
    workbook_close(workbook);
    throw;
  }
  // The file exists only after the close, so the seed is copied after it.
  check(workbook_close(workbook), "workbook_close");
  save_fuzz_seed(path);
}

void write_workbook(const std::filesystem::path& path, const std::vector<Row>& first_sheet,
                    const std::vector<SheetRows>& more_sheets) {
  // The first sheet takes the name "Sheet1", so no further sheet may use that title: the library
  // refuses duplicates.
  std::vector<SheetRows> sheets = {{"Sheet1", first_sheet}};
  sheets.insert(sheets.end(), more_sheets.begin(), more_sheets.end());
  write_workbook(path, sheets);
}

// Entries "a" with "x" and "b" with "y" become "--- a", "x", "--- b", "y" on four lines, with no
// line break added after the last content.
std::string bundle_of(const std::vector<ZipEntry>& entries) {
  std::string out;
  for (const ZipEntry& entry : entries) {
    if (!out.empty()) out += '\n';
    out += "--- " + entry.name + "\n" + entry.content;
  }
  return out;
}

// Does nothing unless the variable is set and not empty. The seed is named after the running test
// and the file, so a test that writes the same file name again replaces its earlier seed.
void save_fuzz_seed(const std::filesystem::path& path) {
  const char* dir = std::getenv("ZELPAN_XLSX_SEED_DIR");
  if (!dir || !*dir) return;
  std::string name = "seed";
  // Outside a running test there is no test info, and the name keeps its "seed" start.
  if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
    name = std::string(test->test_suite_name()) + "." + test->name();
  }
  name += "-" + path.filename().string();
  // Parameterised tests have slashes in their names, which would otherwise point into subfolders
  // that do not exist.
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
  }
  std::filesystem::create_directories(dir);
  const std::string bytes = read_whole(path);
  if (bytes.size() > kMaxSeedBytes) return;
  write_file(std::filesystem::path(dir) / name, bytes);
  try {
    const std::string bundle = bundle_of(read_zip(path));
    // Checked again because the bundle holds unpacked content: a small zip can grow past the
    // limit.
    if (bundle.size() <= kMaxSeedBytes) write_file(std::filesystem::path(dir) / (name + ".bundle"), bundle);
  } catch (const std::runtime_error&) {
    // Not a zip (a hostile fixture): the file itself is the seed.
  }
}

// `r` is used as given, so a test can write rows out of order or far down. For r = 3 and the cells
// "x", none, 5, the row holds A3 as inline text and C3 as a number.
std::string raw_row(std::int64_t r, const Row& cells) {
  std::string out = "<row r=\"" + std::to_string(r) + "\">";
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const Value& v = cells[c];
    // Columns count from 1 here, so index 0 becomes "A".
    const std::string ref = xlsx::column_letter(static_cast<std::int64_t>(c + 1)) + std::to_string(r);
    if (v.is_text()) {
      out += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + xml_escape(v.as_text()) + "</t></is></c>";
    } else if (v.is_number()) {
      // A value that is neither text nor a number is left out, while the cells after it keep their
      // columns.
      out += "<c r=\"" + ref + "\"><v>" + to_text(v) + "</v></c>";
    }
  }
  return out + "</row>";
}

}  // namespace zelpan::testing
