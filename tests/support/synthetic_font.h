// Builds small TrueType (sfnt) files in memory for the font reader's tests: each table is given as bytes,
// so a test can make it short, crafted or missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelpan::testing {

std::string be16(std::uint32_t v);
std::string be32(std::uint32_t v);

struct FontTable {
  std::string tag;
  std::string bytes;
  std::optional<std::uint32_t> declared_length = std::nullopt;  // the directory's length; the real size when unset
};

// The sfnt: version, directory, then the tables in order, each padded with zeros to 4 bytes
// (the last one too, unless `pad_last` is false).
std::string build_sfnt(const std::vector<FontTable>& tables, std::uint32_t version = 0x00010000,
                       bool pad_last = true);

std::string head_table(std::uint16_t units_per_em, std::int16_t x_min = -100, std::int16_t y_min = -200,
                       std::int16_t x_max = 1000, std::int16_t y_max = 900);
std::string hhea_table(std::int16_t ascender, std::int16_t descender, std::uint16_t n_metrics);
std::string maxp_table(std::uint16_t n_glyphs);
// One (advance, left side bearing 0) pair per advance.
std::string hmtx_table(const std::vector<std::uint16_t>& advances);
// An OS/2 table of `length` bytes with the typographic ascender and descender at 68 and 70 and the cap
// height at 88 (each written only when the table is long enough to hold it).
std::string os2_table(std::size_t length, std::int16_t typo_ascender, std::int16_t typo_descender,
                      std::int16_t cap_height);

struct NameRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t name_id;
  std::string bytes;  // already encoded
};
std::string utf16be(const std::string& utf8);
std::string name_table(const std::vector<NameRecord>& records);

struct CmapSubtable {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::string bytes;
};
std::string cmap_table(const std::vector<CmapSubtable>& subtables);

struct Segment {
  std::uint16_t start;
  std::uint16_t end;
  std::int16_t delta;
  std::uint16_t range_offset = 0;
};
// A format-4 subtable of the given segments (the closing 0xFFFF segment is not added) followed by the
// glyph id array.
std::string cmap_format4(const std::vector<Segment>& segments, const std::vector<std::uint16_t>& glyph_ids = {});

struct Group {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t glyph;
};
std::string cmap_format12(const std::vector<Group>& groups);
// A format-0 (byte encoding) subtable mapping nothing useful.
std::string cmap_format0();

// A complete small font: `upm` units per em; glyph g + 1 for the k-th code point of `codes` with advance
// `advances[k]` (glyph 0 has advance 500 font units); a format-4 cmap; name "Synthetic".
std::string simple_font(const std::vector<std::uint16_t>& codes, const std::vector<std::uint16_t>& advances,
                        std::uint16_t upm = 1000);

}  // namespace zelpan::testing
