#include "support/hostile_workbooks.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "support/bom_workbook_generator.h"
#include "support/export_sheet.h"
#include "support/zip_writer.h"
#include "xlsx/archive.h"
#include "xlsx/reader.h"

namespace zelpan::bench {

namespace {

constexpr std::string_view kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string relationship(std::string_view id, std::string_view type, std::string_view target) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(kRelNs) + "/" + std::string(type) +
         "\" Target=\"" + std::string(target) + "\"/>";
}

// The parts of a one-sheet workbook with a shared string and styles; `replace` names one part that `write_part`
// writes instead.
void write_workbook(const std::filesystem::path& path, const std::string& replace,
                    const std::function<void(ZipWriter&)>& write_part, const ZipForm& form = {}) {
  ZipWriter zip(path, form);
  const std::vector<std::pair<std::string, std::string>> parts = {
      {"[Content_Types].xml",
       std::string(kHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>"},
      {"_rels/.rels", std::string(kHead) + "<Relationships>" +
                          relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
      {"xl/workbook.xml", std::string(kHead) + "<workbook xmlns:r=\"" + std::string(kRelNs) +
                              "\"><sheets><sheet name=\"Лист1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       std::string(kHead) + "<Relationships>" + relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
           relationship("rId2", "sharedStrings", "sharedStrings.xml") + relationship("rId3", "styles", "styles.xml") +
           "</Relationships>"},
      {"xl/worksheets/sheet1.xml",
       std::string(kHead) + "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\">"
                            "<v>1005</v></c></row></sheetData></worksheet>"},
      {"xl/sharedStrings.xml", std::string(kHead) + "<sst><si><t>Марка</t></si></sst>"},
      {"xl/styles.xml", std::string(kHead) + "<styleSheet><cellXfs><xf numFmtId=\"0\"/></cellXfs></styleSheet>"},
  };
  for (const auto& [name, content] : parts) {
    if (name == replace) {
      write_part(zip);
    } else {
      zip.add(name, content);
    }
  }
  zip.close();
}

// A part of `head`, then `unit` repeated to about `mib` MiB (at most a MiB and a unit more), then `tail`;
// deflated as it is made.
void write_flood(const std::filesystem::path& path, const std::string& part, std::string head, std::string_view unit,
                 std::uint64_t mib, std::string tail, const ZipForm& form = {}) {
  write_workbook(path, part, [&](ZipWriter& zip) {
    std::string block;
    while (block.size() < (1u << 20)) block += unit;
    std::uint64_t made = 0;
    bool head_given = false;
    zip.add(part, [&](std::string& piece) {
      if (!head_given) {
        piece = head;
        head_given = true;
        return true;
      }
      if (made < (mib << 20)) {
        piece = block;
        made += block.size();
        return true;
      }
      piece = tail;
      return false;
    });
  }, form);
}

// `unit` `times` times over.
std::string repeated(std::string_view unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// A sheet of table-export code (support/export_sheet.h) with a header row and `rows` rows, deflated at `level`.
void write_export_sheet(const std::filesystem::path& path, int filled, int empty, std::int64_t rows,
                        const std::string& prefix, int level) {
  const ExportSheet sheet(filled, empty, prefix);
  ZipForm form;
  form.level = level;
  write_workbook(path, "xl/worksheets/sheet1.xml", [&](ZipWriter& zip) {
    std::int64_t next_row = 0;
    zip.add("xl/worksheets/sheet1.xml", [&](std::string& piece) {
      if (next_row == 0) {
        piece = sheet.start() + sheet.header_row();
        next_row = 1;
        return true;
      }
      while (piece.size() < (1u << 20) && next_row <= rows) sheet.append_row(piece, next_row++);
      if (next_row <= rows) return true;
      piece += sheet.end();
      return false;
    });
  }, form);
}

// A sheet as spreadsheet programs write a formatted table: every cell referenced, `filled` inline texts, then
// `styled` blank cells that carry only a style, in each of `rows` rows.
void write_styled_sheet(const std::filesystem::path& path, int filled, int styled, std::int64_t rows) {
  write_workbook(path, "xl/worksheets/sheet1.xml", [&](ZipWriter& zip) {
    std::int64_t next_row = 1;
    zip.add("xl/worksheets/sheet1.xml", [&](std::string& piece) {
      if (next_row == 1) piece = std::string(kHead) + "<worksheet><sheetData>";
      while (piece.size() < (1u << 20) && next_row <= rows) {
        const std::string r = std::to_string(next_row);
        piece += "<row r=\"" + r + "\" spans=\"1:" + std::to_string(filled + styled) + "\">";
        for (int c = 0; c < filled + styled; ++c) {
          const std::string ref = xlsx::column_letter(c + 1) + r;
          if (c < filled) {
            piece += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>Б-" + r + "</t></is></c>";
          } else {
            piece += "<c r=\"" + ref + "\" s=\"1\"/>";
          }
        }
        piece += "</row>";
        ++next_row;
      }
      if (next_row <= rows) return true;
      piece += "</sheetData></worksheet>";
      return false;
    });
  });
}

// The parts of a KM/KMD list of `rows` rows as libxlsxwriter writes them, written again in `form`, then
// `pictures` stored thumbnails and, when it is not empty, one more picture of the bytes `photo`.
void write_km_kmd_in_form(const std::filesystem::path& path, std::int64_t rows, const ZipForm& form, int pictures,
                          const std::string& photo) {
  const std::filesystem::path plain = path.string() + ".plain.xlsx";
  write_km_kmd_workbook(plain, generate_bom_rows(rows));
  {
    const auto archive = xlsx::detail::Archive::open(plain);
    ZipWriter zip(path, form);
    for (const std::string& name : archive->entry_names()) {
      xlsx::detail::EntryReader entry(archive, name, {});
      zip.add(name, entry.read_all());
    }
    const std::string thumbnail = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(60, '\x7F');
    for (int i = 1; i <= pictures; ++i) zip.add("xl/media/image" + std::to_string(i) + ".png", thumbnail, false);
    if (!photo.empty()) zip.add("xl/media/photo.jpeg", photo, false);
    zip.close();
  }
  std::filesystem::remove(plain);
}

}  // namespace

std::vector<HostileWorkbook> hostile_workbooks() {
  const std::string head(kHead);
  return {
      {"workbook.xml: 200 MiB of <sheet/>",
       [=](const auto& p) {
         write_flood(p, "xl/workbook.xml", head + "<workbook><sheets>", "<sheet/>", 200, "</sheets></workbook>");
       }},
      {"workbook relationships: 600 MiB of <Relationship/>",
       [=](const auto& p) {
         write_flood(p, "xl/_rels/workbook.xml.rels",
                     head + "<Relationships>" + relationship("rId1", "worksheet", "worksheets/sheet1.xml"),
                     "<Relationship/>", 600, "</Relationships>");
       }},
      {"styles: 500 MiB of <xf/>",
       [=](const auto& p) {
         write_flood(p, "xl/styles.xml", head + "<styleSheet><cellXfs>", "<xf/>", 500, "</cellXfs></styleSheet>");
       }},
      {"shared strings: 300 MiB of <si/>",
       [=](const auto& p) { write_flood(p, "xl/sharedStrings.xml", head + "<sst>", "<si/>", 300, "</sst>"); }},
      {"65,536 entry names colliding in libzip's hash",
       [](const auto& p) {
         ZipWriter zip(p);
         zip.add("[Content_Types].xml", std::string(kHead) + "<Types/>");
         for (std::uint32_t i = 0; i < 65536; ++i) {
           std::string name;
           for (int b = 0; b < 16; ++b) name += (i >> b) & 1 ? "Aa" : "B@";
           zip.add(name, std::string(), false);
         }
         zip.close();
       }},
      {"sheet of rows 16,000 empty text cells wide: 2,000 MiB",
       [=](const auto& p) {
         write_flood(p, "xl/worksheets/sheet1.xml", head + "<worksheet><sheetData>",
                     "<row>" + repeated("<c t=\"str\"><v /></c>", 16'000) + "</row>", 2000, "</sheetData></worksheet>");
       }},
      {"sheet of rows 16,000 cells <c/> wide: 2,000 MiB",
       [=](const auto& p) {
         write_flood(p, "xl/worksheets/sheet1.xml", head + "<worksheet><sheetData>",
                     "<row>" + repeated("<c/>", 16'000) + "</row>", 2000, "</sheetData></worksheet>");
       }},
      // The records point at one local header: 47 MB of directory, refused while it is walked.
      {"directory of 1,000,001 records",
       [](const auto& p) {
         std::ofstream out(p, std::ios::binary | std::ios::trunc);
         std::string local = "PK\x03\x04";
         local += std::string(22, '\0') + std::string("\x01\0\0\0a", 5);
         out.write(local.data(), static_cast<std::streamsize>(local.size()));
         std::string record = "PK\x01\x02" + std::string(24, '\0') + std::string("\x01\0", 2) + std::string(16, '\0') + "a";
         std::string block;
         for (int i = 0; i < 100'000; ++i) block += record;
         constexpr std::uint64_t kRecords = 1'000'001;
         for (std::uint64_t written = 0; written < kRecords; written += 100'000) {
           const std::uint64_t n = std::min<std::uint64_t>(100'000, kRecords - written);
           out.write(block.data(), static_cast<std::streamsize>(n * record.size()));
         }
         const std::uint64_t size = kRecords * record.size();
         std::string end = "PK\x05\x06" + std::string(4, '\0');
         for (const auto& [value, bytes] : {std::pair<std::uint64_t, int>{kRecords & 0xFFFF, 2}, {kRecords & 0xFFFF, 2},
                                            {size, 4}, {local.size(), 4}, {0, 2}}) {
           for (int k = 0; k < bytes; ++k) end += static_cast<char>((value >> (8 * k)) & 0xFF);
         }
         out.write(end.data(), static_cast<std::streamsize>(end.size()));
         if (!out) throw std::runtime_error("cannot write " + p.string());
       }},
      {"stored sheet changed after its checksum, 3 MiB after its rows",
       [](const auto& p) {
         write_workbook(p, "xl/worksheets/sheet1.xml", [](ZipWriter& zip) {
           std::string sheet = std::string(kHead) +
                               "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\">"
                               "<v>1005</v></c></row></sheetData>" +
                               std::string(3 << 20, ' ') + "</worksheet>";
           zip.add("xl/worksheets/sheet1.xml", sheet, false);
         });
         std::fstream file(p, std::ios::in | std::ios::out | std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
         const std::size_t at = bytes.find("<v>1005</v>");
         if (at == std::string::npos) throw std::runtime_error("the sheet's value is not where it was written");
         file.seekp(static_cast<std::streamoff>(at + 3));
         file.write("9", 1);
       }},
      {"part names that differ only in letter case",
       [](const auto& p) {
         write_workbook(p, "xl/worksheets/sheet1.xml", [](ZipWriter& zip) {
           zip.add("xl/worksheets/sheet1.xml", std::string(kHead) + "<worksheet><sheetData/></worksheet>");
           zip.add("XL/WORKSHEETS/SHEET1.XML",
                   std::string(kHead) + "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                        "</sheetData></worksheet>");
         });
       }},
  };
}

std::vector<RealFormWorkbook> real_form_workbooks() {
  ZipForm streamed;  // Go, Node and .NET
  streamed.data_descriptors = true;
  streamed.zip64 = ZipForm::Zip64::kPlaceholders;
  ZipForm many;  // Python past 65,535 entries
  many.zip64 = ZipForm::Zip64::kCountOnly;
  // A photo whose last bytes look like an end record of 61,488 entries.
  std::string photo(200'000, '\0');
  std::uint32_t state = 7;
  for (char& c : photo) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  photo.replace(photo.size() - 4000, 22, std::string("PK\x05\x06\0\0\0\0\x30\xF0\x30\xF0\0\x10\0\0\x20\0\0\0\0\0", 22));
  return {
      {"zip64, placeholders in every field, data descriptors: 10,000 rows",
       [=](const auto& p) { write_km_kmd_in_form(p, 10'000, streamed, 0, ""); }, true},
      {"zip64, the count a placeholder, 100,000 thumbnails: 10,000 rows",
       [=](const auto& p) { write_km_kmd_in_form(p, 10'000, many, 100'000, ""); }, true},
      {"a photo whose last bytes hold an end-record signature",
       [=](const auto& p) { write_km_kmd_in_form(p, 10'000, ZipForm(), 0, photo); }, true},
      {"export, 3 filled + 20 empty text cells, 100,000 rows, level 6",
       [](const auto& p) { write_export_sheet(p, 3, 20, 100'000, "x:", 6); }},
      {"export, 1 filled + 100 empty text cells, 20,000 rows, level 6",
       [](const auto& p) { write_export_sheet(p, 1, 100, 20'000, "x:", 6); }},
      {"export, 1 filled + 100 empty text cells, 20,000 rows, level 9",
       [](const auto& p) { write_export_sheet(p, 1, 100, 20'000, "x:", 9); }},
      {"export, 1 filled + 500 empty text cells, 4,000 rows, level 9",
       [](const auto& p) { write_export_sheet(p, 1, 500, 4'000, "x:", 9); }},
      {"export, 1 filled + 4,000 empty text cells, 500 rows, level 9",
       [](const auto& p) { write_export_sheet(p, 1, 4'000, 500, "x:", 9); }},
      {"export without prefix, 1 filled + 1,000 empty, 2,000 rows, level 9",
       [](const auto& p) { write_export_sheet(p, 1, 1'000, 2'000, "", 9); }},
      {"formatted table, 5 filled + 45 styled blank cells, 100,000 rows",
       [](const auto& p) { write_styled_sheet(p, 5, 45, 100'000); }},
  };
}

}  // namespace zelpan::bench
