#include "support/hostile_workbooks.h"

#include <fstream>
#include <stdexcept>
#include <string_view>

#include "support/zip_writer.h"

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
                    const std::function<void(ZipWriter&)>& write_part) {
  ZipWriter zip(path);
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

// A part of `head`, then `unit` repeated until about `mib` MiB, then `tail`; deflated as it is made.
void write_flood(const std::filesystem::path& path, const std::string& part, std::string head, std::string_view unit,
                 std::uint64_t mib, std::string tail) {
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
      if (made < mib) {
        piece = block;
        ++made;
        return true;
      }
      piece = tail;
      return false;
    });
  });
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

}  // namespace zelpan::bench
