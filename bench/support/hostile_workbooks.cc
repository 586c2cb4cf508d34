#include "support/hostile_workbooks.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>
#include <string_view>

namespace zelpan::bench {

namespace {

void put(std::string& out, std::uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// A zip written entry by entry: each entry's content is produced in pieces and deflated (or stored) as it comes.
// No zip64: every size stays below 4 GB.
class ZipWriter {
 public:
  explicit ZipWriter(const std::filesystem::path& path) : out_(path, std::ios::binary | std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot write " + path.string());
  }

  // `next` fills its argument with the next piece and returns false after the last one.
  void add(const std::string& name, const std::function<bool(std::string&)>& next, bool deflated = true) {
    Entry entry{name, static_cast<std::uint64_t>(out_.tellp()), deflated ? 8 : 0};
    out_.write(local_header(entry).data(), 30 + static_cast<std::streamsize>(name.size()));
    z_stream z{};
    if (deflated && deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::runtime_error("deflateInit2 failed");
    }
    std::string piece;
    std::string compressed(1 << 20, '\0');
    bool more = true;
    while (more) {
      piece.clear();
      more = next(piece);
      entry.crc = static_cast<std::uint32_t>(
          crc32(entry.crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
      entry.size += piece.size();
      if (!deflated) {
        out_.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        entry.compressed += piece.size();
        continue;
      }
      z.next_in = reinterpret_cast<Bytef*>(piece.data());
      z.avail_in = static_cast<uInt>(piece.size());
      int status = Z_OK;
      do {
        z.next_out = reinterpret_cast<Bytef*>(compressed.data());
        z.avail_out = static_cast<uInt>(compressed.size());
        status = deflate(&z, more ? Z_NO_FLUSH : Z_FINISH);
        const std::size_t n = compressed.size() - z.avail_out;
        out_.write(compressed.data(), static_cast<std::streamsize>(n));
        entry.compressed += n;
      } while (z.avail_out == 0 || (!more && status != Z_STREAM_END));
    }
    if (deflated) deflateEnd(&z);
    const auto end = out_.tellp();
    out_.seekp(static_cast<std::streamoff>(entry.offset));
    out_.write(local_header(entry).data(), 30);
    out_.seekp(end);
    entries_.push_back(entry);
  }

  void add(const std::string& name, const std::string& content, bool deflated = true) {
    add(name, [&](std::string& piece) {
      piece = content;
      return false;
    }, deflated);
  }

  void close() {
    const auto directory = static_cast<std::uint64_t>(out_.tellp());
    std::string cd;
    for (const Entry& e : entries_) {
      cd += "PK\x01\x02";
      put(cd, 20, 2);
      cd += local_header(e).substr(4, 26);
      put(cd, 0, 2);  // comment
      put(cd, 0, 2);  // disk
      put(cd, 0, 2);  // internal attributes
      put(cd, 0, 4);  // external attributes
      put(cd, e.offset, 4);
      cd += e.name;
    }
    out_.write(cd.data(), static_cast<std::streamsize>(cd.size()));
    std::string end = "PK\x05\x06";
    put(end, 0, 4);
    put(end, entries_.size(), 2);
    put(end, entries_.size(), 2);
    put(end, cd.size(), 4);
    put(end, directory, 4);
    put(end, 0, 2);
    out_.write(end.data(), static_cast<std::streamsize>(end.size()));
    out_.close();
    if (!out_) throw std::runtime_error("cannot finish the zip");
  }

 private:
  struct Entry {
    std::string name;
    std::uint64_t offset = 0;
    int method = 8;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
  };

  static std::string local_header(const Entry& e) {
    std::string h = "PK\x03\x04";
    put(h, 20, 2);  // needed
    put(h, 0, 2);   // flags
    put(h, static_cast<std::uint64_t>(e.method), 2);
    put(h, 0, 2);   // time
    put(h, 0x21, 2);  // date: 1980-01-01
    put(h, e.crc, 4);
    put(h, e.compressed, 4);
    put(h, e.size, 4);
    put(h, e.name.size(), 2);
    put(h, 0, 2);   // extra
    return h + e.name;
  }

  std::ofstream out_;
  std::vector<Entry> entries_;
};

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
