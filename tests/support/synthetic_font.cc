/*
 * Assembles font files as byte strings: the integer writers give big-endian fields, the table
 * builders place them at fixed offsets, and build_sfnt puts a directory in front of the tables.
 * Offsets and lengths are computed from the data, unless a table declares its own length;
 * checksums and binary-search fields stay zero. simple_font joins the pieces and gives hhea, hmtx
 * and maxp the same glyph count, which must agree for the advances to be read correctly.
 */
#include "support/synthetic_font.h"

#include "core/text.h"

namespace zelpan::testing {

// Only the low 16 bits are kept: 0x12345 becomes the bytes 23 45.
std::string be16(std::uint32_t v) {
  return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

std::string build_sfnt(const std::vector<FontTable>& tables, std::uint32_t version, bool pad_last) {
  const std::uint32_t n = static_cast<std::uint32_t>(tables.size());
  std::string head = be32(version) + be16(n) + be16(0) + be16(0) + be16(0);
  std::string body;
  // The first table starts after the 12-byte header and 16 bytes per directory entry: with six
  // tables, at 12 + 96 = 108.
  std::uint32_t offset = 12 + 16 * n;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const FontTable& t = tables[i];
    std::string tag = t.tag;
    tag.resize(4, ' ');
    // A declared length goes into the directory alone. Offsets follow the real padded bytes, so a
    // false length does not move the other tables.
    const std::uint32_t len = t.declared_length.value_or(static_cast<std::uint32_t>(t.bytes.size()));
    head += tag + be32(0) + be32(offset) + be32(len);
    std::string bytes = t.bytes;
    // A 54-byte table grows to 56. Without padding on the last one, the file ends exactly at that
    // table's last byte.
    if (pad_last || i + 1 < tables.size()) {
      while (bytes.size() % 4 != 0) bytes.push_back('\0');
    }
    body += bytes;
    offset += static_cast<std::uint32_t>(bytes.size());
  }
  return head + body;
}

std::string head_table(std::uint16_t units_per_em, std::int16_t x_min, std::int16_t y_min, std::int16_t x_max,
                       std::int16_t y_max) {
  // The full length of a head table; what is not written below stays zero.
  std::string t(54, '\0');
  t.replace(18, 2, be16(units_per_em));
  t.replace(36, 2, be16(static_cast<std::uint16_t>(x_min)));
  t.replace(38, 2, be16(static_cast<std::uint16_t>(y_min)));
  t.replace(40, 2, be16(static_cast<std::uint16_t>(x_max)));
  t.replace(42, 2, be16(static_cast<std::uint16_t>(y_max)));
  return t;
}

std::string hhea_table(std::int16_t ascender, std::int16_t descender, std::uint16_t n_metrics) {
  std::string t(36, '\0');
  t.replace(4, 2, be16(static_cast<std::uint16_t>(ascender)));
  // The cast keeps the two's complement bits: -200 is written as FF 38.
  t.replace(6, 2, be16(static_cast<std::uint16_t>(descender)));
  t.replace(34, 2, be16(n_metrics));
  return t;
}

// Version 0.5, which has nothing after the glyph count: six bytes in all.
std::string maxp_table(std::uint16_t n_glyphs) { return be32(0x00005000) + be16(n_glyphs); }

std::string hmtx_table(const std::vector<std::uint16_t>& advances) {
  std::string t;
  for (std::uint16_t a : advances) t += be16(a) + be16(0);
  return t;
}

std::string os2_table(std::size_t length, std::int16_t typo_ascender, std::int16_t typo_descender,
                      std::int16_t cap_height) {
  std::string t(length, '\0');
  // A field is written when its offset plus two bytes fits, hence 70 for offset 68; replacing past
  // the end would lengthen the table or throw.
  if (length >= 70) t.replace(68, 2, be16(static_cast<std::uint16_t>(typo_ascender)));
  if (length >= 72) t.replace(70, 2, be16(static_cast<std::uint16_t>(typo_descender)));
  if (length >= 90) t.replace(88, 2, be16(static_cast<std::uint16_t>(cap_height)));
  return t;
}

std::string utf16be(const std::string& utf8) {
  std::string out;
  for (char32_t cp : to_u32(utf8)) {
    if (cp > 0xFFFF) {
      // A code point above U+FFFF becomes a surrogate pair: U+1F600 leaves 0xF600, which gives
      // D83D and DE00.
      cp -= 0x10000;
      out += be16(0xD800 + (cp >> 10));
      out += be16(0xDC00 + (cp & 0x3FF));
    } else {
      out += be16(cp);
    }
  }
  return out;
}

std::string name_table(const std::vector<NameRecord>& records) {
  const std::uint32_t n = static_cast<std::uint32_t>(records.size());
  // The last field is where the strings begin: after 6 bytes and 12 per record, so at 18 for one
  // record.
  std::string t = be16(0) + be16(n) + be16(6 + 12 * n);
  std::string strings;
  for (const NameRecord& r : records) {
    // The string offset counts from the start of the string area, so it is taken before this
    // record's bytes are appended.
    t += be16(r.platform) + be16(r.encoding) + be16(0x409) + be16(r.name_id) +
         be16(static_cast<std::uint32_t>(r.bytes.size())) + be16(static_cast<std::uint32_t>(strings.size()));
    strings += r.bytes;
  }
  return t + strings;
}

std::string cmap_table(const std::vector<CmapSubtable>& subtables) {
  const std::uint32_t n = static_cast<std::uint32_t>(subtables.size());
  std::string t = be16(0) + be16(n);
  // Subtable offsets count from the start of the cmap table: one subtable begins at 4 + 8 = 12.
  std::uint32_t offset = 4 + 8 * n;
  std::string bodies;
  for (const CmapSubtable& s : subtables) {
    t += be16(s.platform) + be16(s.encoding) + be32(offset);
    bodies += s.bytes;
    offset += static_cast<std::uint32_t>(s.bytes.size());
  }
  return t + bodies;
}

std::string cmap_format4(const std::vector<Segment>& segments, const std::vector<std::uint16_t>& glyph_ids) {
  const std::uint32_t seg_count = static_cast<std::uint32_t>(segments.size());
  // Format 4 stores parallel arrays, not one record per segment, so each field is gathered
  // separately.
  std::string ends, starts, deltas, ranges, ids;
  for (const Segment& s : segments) {
    ends += be16(s.end);
    starts += be16(s.start);
    deltas += be16(static_cast<std::uint16_t>(s.delta));
    ranges += be16(s.range_offset);
  }
  for (std::uint16_t g : glyph_ids) ids += be16(g);
  // 14 header bytes, the 2 reserved bytes between the end and start codes, and 8 per segment: two
  // segments without glyph ids take 32.
  const std::uint32_t length = 16 + 8 * seg_count + static_cast<std::uint32_t>(ids.size());
  return be16(4) + be16(length) + be16(0) + be16(2 * seg_count) + be16(0) + be16(0) + be16(0) + ends + be16(0) +
         starts + deltas + ranges + ids;
}

std::string cmap_format12(const std::vector<Group>& groups) {
  const std::uint32_t n = static_cast<std::uint32_t>(groups.size());
  std::string t = be16(12) + be16(0) + be32(16 + 12 * n) + be32(0) + be32(n);
  for (const Group& g : groups) t += be32(g.start) + be32(g.end) + be32(g.glyph);
  return t;
}

std::string cmap_format0() {
  // 262 is the 6-byte header plus 256 glyph bytes, all zero, so each code maps to glyph 0.
  std::string t = be16(0) + be16(262) + be16(0);
  t += std::string(256, '\0');
  return t;
}

std::string simple_font(const std::vector<std::uint16_t>& codes, const std::vector<std::uint16_t>& advances,
                        std::uint16_t upm) {
  std::vector<Segment> segs;
  std::vector<std::uint16_t> adv = {500};
  // `advances` needs an entry for each code, and the codes must ascend, as format 4 expects. The
  // delta is added to the code: for code 65 and glyph 1 it is -64.
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const auto glyph = static_cast<std::uint16_t>(k + 1);
    segs.push_back(Segment{codes[k], codes[k], static_cast<std::int16_t>(glyph - codes[k])});
    adv.push_back(advances[k]);
  }
  // The closing segment format 4 requires; 0xFFFF + 1 wraps to glyph 0.
  segs.push_back(Segment{0xFFFF, 0xFFFF, 1});
  const auto n = static_cast<std::uint16_t>(adv.size());
  return build_sfnt({
      {"cmap", cmap_table({{3, 1, cmap_format4(segs)}})},
      {"head", head_table(upm)},
      {"hhea", hhea_table(800, -200, n)},
      {"hmtx", hmtx_table(adv)},
      {"maxp", maxp_table(n)},
      {"name", name_table({{3, 1, 6, utf16be("Synthetic")}})},
  });
}

}  // namespace zelpan::testing
