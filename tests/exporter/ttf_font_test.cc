/*
 * Checks the reader that takes names, metrics and character widths from TrueType fonts, and the
 * search that picks a font for the PDF. Fonts are mainly built in memory: helpers produce single
 * tables, build_sfnt joins them and TTF::from_data parses the result, so a case can omit, shorten
 * or corrupt one table. Code points lead through cmap to glyphs and through hmtx to advances,
 * which end up in widths, scaled to 1000 units per em. Missing tables leave defaults, while
 * damaged ones either lose one step or raise FontError. The search runs over maps held by
 * FakeMachine.
 */
#include "exporter/ttf_font.h"

#include <gtest/gtest.h>

#include <map>

#include "support/synthetic_font.h"
#include "support/temp_dir.h"

namespace zelpan::pdf_report {
namespace {

using testing::be16;
using testing::be32;
using testing::build_sfnt;
using testing::cmap_format12;
using testing::cmap_format4;
using testing::cmap_table;
using testing::FontTable;
using testing::Group;
using testing::head_table;
using testing::hhea_table;
using testing::hmtx_table;
using testing::maxp_table;
using testing::name_table;
using testing::os2_table;
using testing::Segment;
using testing::utf16be;

// cmap: 'A' (65) to glyph 1, 'B' to glyph 2, 'C' to glyph 3, through one format-4 segment.
std::string abc_cmap() { return cmap_table({{3, 1, cmap_format4({{65, 67, -64}, {0xFFFF, 0xFFFF, 1}})}}); }

// A font without any table is still accepted, and each field keeps its starting value. The width
// list covers code points 0 to 0xFFFF, with 500 wherever no glyph is known.
TEST(TtfFontTest, DefaultsWithoutTables) {
  const TTF f = TTF::from_data(build_sfnt({}));
  EXPECT_EQ(f.units_per_em, 2048);
  EXPECT_EQ(f.ascent, 1854);
  EXPECT_EQ(f.descent, -434);
  EXPECT_EQ(f.cap_height, 1462);
  EXPECT_EQ(f.italic_angle, 0);
  EXPECT_EQ(f.flags, 32);
  EXPECT_EQ(f.bbox, (std::array<int, 4>{-1021, -463, 1793, 1705}));
  EXPECT_EQ(f.name, "ZelpanFont");
  // Checked with ASSERT because the entries 65 and 0xFFFF are read next.
  ASSERT_EQ(f.widths.size(), 65536u);
  EXPECT_EQ(f.widths[65], 500);
  EXPECT_EQ(f.widths[0xFFFF], 500);
}

TEST(TtfFontTest, AdvanceWidthsAreScaledAndRoundedHalfEven) {
  struct Case {
    const char* name;
    std::uint16_t upm;
    std::vector<std::uint16_t> advances;  // glyphs 0, 1, 2, 3
    std::uint16_t n_metrics;
    std::uint16_t n_glyphs;
    std::array<int, 3> widths;  // of A, B, C
  };
  // A width is advance * 1000 / units per em, rounded half to even. With 2048 units, 1229 gives
  // 600.1 and so 600; with 2000 units, 1, 3 and 5 give 0.5, 1.5 and 2.5 and so 0, 2 and 2, while 7
  // gives 3.5 and so 4. When there are fewer metrics than glyphs, the last advance serves the
  // remaining ones. With numGlyphs 2, B and C point at glyphs 2 and 3 and get the 300 of glyph 0
  // instead.
  const Case cases[] = {
      {"2048 units", 2048, {500, 1229, 1229, 1229}, 4, 4, {600, 600, 600}},
      {"ties to even", 2000, {0, 1, 3, 5}, 4, 4, {0, 2, 2}},
      {"7 of 2000", 2000, {0, 7, 7, 7}, 4, 4, {4, 4, 4}},
      {"upm 0 keeps 2048", 0, {0, 1024, 2048, 512}, 4, 4, {500, 1000, 250}},
      {"one metric for all glyphs", 1000, {700}, 1, 100, {700, 700, 700}},
      {"glyphs beyond numGlyphs take glyph 0", 1000, {300, 400, 600, 800}, 4, 2, {400, 300, 300}},
      {"no metrics at all", 1000, {}, 0, 4, {500, 500, 500}},
  };
  for (const Case& c : cases) {
    const TTF f = TTF::from_data(build_sfnt({{"head", head_table(c.upm)},
                                             {"hhea", hhea_table(800, -200, c.n_metrics)},
                                             {"maxp", maxp_table(c.n_glyphs)},
                                             {"hmtx", hmtx_table(c.advances)},
                                             {"cmap", abc_cmap()}}));
    EXPECT_EQ((std::array<int, 3>{f.widths[65], f.widths[66], f.widths[67]}), c.widths) << c.name;
    // D lies outside the cmap segment and keeps the unscaled default, whatever the units per em
    // are.
    EXPECT_EQ(f.widths[68], 500) << c.name;  // not mapped
  }
}

TEST(TtfFontTest, ShortHmtxReadsOnIntoTheNextTableOrFails) {
  // numberOfHMetrics 3 but hmtx holds one metric; the next table's bytes are read as advances.
  const std::string font = build_sfnt({{"head", head_table(1000)},
                                       {"hhea", hhea_table(800, -200, 3)},
                                       {"maxp", maxp_table(3)},
                                       {"hmtx", hmtx_table({600})},
                                       {"zzzz", be16(700) + be16(0) + be16(900) + be16(0)},
                                       {"cmap", cmap_table({{3, 1, cmap_format4({{65, 66, -64}})}})}});
  // A metric takes four bytes, the advance and a bearing. Glyph 0 has the 600 from hmtx itself;
  // glyphs 1 and 2 take 700 and 900 from the table behind it. The case relies on that table
  // following hmtx directly in the file.
  const TTF f = TTF::from_data(font);
  EXPECT_EQ(f.widths[65], 700);
  EXPECT_EQ(f.widths[66], 900);

  // At the end of the file there is nothing to read on into: the font is refused.
  const std::string cut = build_sfnt({{"head", head_table(1000)},
                                      {"hhea", hhea_table(800, -200, 3)},
                                      {"maxp", maxp_table(3)},
                                      {"hmtx", hmtx_table({600})}});
  // The same three metrics are announced, but the file ends after the first. This is an error, not
  // a fall back to default widths.
  EXPECT_THROW(TTF::from_data(cut), FontError);
}

TEST(TtfFontTest, VerticalMetrics) {
  struct Case {
    const char* name;
    std::vector<FontTable> tables;
    int ascent, descent, cap_height;
    std::array<int, 4> bbox;
  };
  const std::vector<FontTable> base = {{"head", head_table(2048, -10, -20, 30, 40)},
                                       {"hhea", hhea_table(1900, -500, 0)}};
  // Works on a copy of base, so one case cannot add tables to another.
  auto with = [&](FontTable t) {
    auto v = base;
    v.push_back(std::move(t));
    return v;
  };
  // Typographic values of 0 count as not set and leave the hhea values in place, yet the cap
  // height of the same OS/2 table is still used. The bounding box comes from head and is the same
  // in all cases.
  const Case cases[] = {
      {"hhea only", base, 1900, -500, 1462, {-10, -20, 30, 40}},
      {"typo values of 0 keep hhea", with({"OS/2", os2_table(96, 0, 0, 1400)}), 1900, -500, 1400, {-10, -20, 30, 40}},
      {"typo values replace hhea", with({"OS/2", os2_table(96, 1600, -400, 1400)}), 1600, -400, 1400, {-10, -20, 30, 40}},
      // 86 bytes: a version-1 table, no sCapHeight, even though the typo values are used.
      {"86-byte OS/2", with({"OS/2", os2_table(86, 1600, -400, 0)}), 1600, -400, 1462, {-10, -20, 30, 40}},
  };
  for (const Case& c : cases) {
    const TTF f = TTF::from_data(build_sfnt(c.tables));
    EXPECT_EQ(f.ascent, c.ascent) << c.name;
    EXPECT_EQ(f.descent, c.descent) << c.name;
    EXPECT_EQ(f.cap_height, c.cap_height) << c.name;
    EXPECT_EQ(f.bbox, c.bbox) << c.name;
  }
}

TEST(TtfFontTest, OS2Of68BytesReadsTheFollowingBytesOrGivesUp) {
  // The typographic values lie just past a 68-byte table: they come from whatever follows it.
  const TTF followed = TTF::from_data(build_sfnt({{"hhea", hhea_table(1900, -500, 0)},
                                                  {"OS/2", os2_table(68, 0, 0, 0)},
                                                  {"zzzz", be16(1700) + be16(static_cast<std::uint16_t>(-300))}}));
  EXPECT_EQ(followed.ascent, 1700);
  EXPECT_EQ(followed.descent, -300);
  // At the end of the file: the OS/2 step is abandoned and the hhea values stand.
  const TTF last = TTF::from_data(build_sfnt({{"hhea", hhea_table(1900, -500, 0)}, {"OS/2", os2_table(68, 0, 0, 0)}}));
  // Running out of data here costs only the OS/2 values; the font as a whole is still accepted,
  // unlike one with a cut hmtx.
  EXPECT_EQ(last.ascent, 1900);
  EXPECT_EQ(last.descent, -500);
  EXPECT_EQ(last.cap_height, 1462);
}

TEST(TtfFontTest, FontName) {
  struct Case {
    const char* name;
    std::vector<testing::NameRecord> records;
    const char* expected;
  };
  // A record is platform, encoding, name id and bytes, where id 1 is the family, 4 the full name
  // and 6 the PostScript name. Id 6 wins from any position; between 1 and 4 the one that stands
  // first is taken. Spaces, hyphens and letters outside ASCII are removed, so FooSans-Bold becomes
  // FooSansBold, and a purely Cyrillic name leaves nothing and gives way to the default. The
  // odd-length bytes need an explicit size because they contain zero bytes.
  const Case cases[] = {
      {"PostScript name wins wherever it stands",
       {{3, 1, 1, utf16be("Foo Sans")}, {3, 1, 4, utf16be("Foo Sans Bold")}, {3, 1, 6, utf16be("FooSans-Bold")}},
       "FooSansBold"},
      {"full name before family", {{3, 1, 4, utf16be("Foo Sans Bold")}, {3, 1, 1, utf16be("Foo Sans")}}, "FooSansBold"},
      {"family before full", {{3, 1, 1, utf16be("Foo Sans")}, {3, 1, 4, utf16be("Foo Sans Bold")}}, "FooSans"},
      {"Cyrillic only", {{3, 1, 4, utf16be("Шрифт")}, {3, 1, 6, utf16be("Шрифт-Жирный")}}, "ZelpanFont"},
      {"Macintosh names are Latin-1", {{1, 0, 4, "Mac Font\xE9"}}, "MacFont"},
      {"odd UTF-16 length is skipped", {{3, 1, 6, std::string("\0A\0", 3)}, {3, 1, 1, utf16be("Good")}}, "Good"},
      {"unpaired surrogate is skipped", {{0, 3, 6, be16(0xD800) + be16(0x41)}, {3, 1, 1, utf16be("Ok")}}, "Ok"},
      {"other name ids are ignored", {{3, 1, 2, utf16be("Bold")}}, "ZelpanFont"},
  };
  for (const Case& c : cases) {
    const TTF f = TTF::from_data(build_sfnt({{"name", name_table(c.records)}}));
    EXPECT_EQ(f.name, c.expected) << c.name;
  }
}

TEST(TtfFontTest, BrokenNameTableKeepsTheDefaultName) {
  // A count of 1000 records in a table of 6 bytes at the end of the file.
  const TTF f = TTF::from_data(build_sfnt({{"name", be16(0) + be16(1000) + be16(6)}}, 0x00010000, false));
  EXPECT_EQ(f.name, "ZelpanFont");
  // A string that runs past the end of the file is cut there.
  std::string table = name_table({{3, 1, 6, utf16be("Cut")}});
  // The name table has a 6-byte header, and the length stands 8 bytes into its first record. The
  // real string is 6 bytes long, three UTF-16 units.
  table.replace(6 + 8, 2, be16(200));  // claim 200 bytes
  EXPECT_EQ(TTF::from_data(build_sfnt({{"name", table}}, 0x00010000, false)).name, "Cut");
}

// The code point map of a font made of one cmap table.
CodePointMap cmap_of(const std::string& cmap) {
  const TTF f = TTF::from_data(build_sfnt({{"cmap", cmap}}));
  // from_data has already used the map to fill widths, but widths do not reveal glyph numbers, so
  // the map is parsed again for the checks.
  return f.parse_cmap(f.tables());
}

TEST(TtfFontTest, SubtableChoice) {
  // Format 4 adds a delta to the code point, 65 - 60 = 5, while format 12 names the first glyph
  // directly. The differing glyphs tell which subtable was used.
  const std::string f4 = cmap_format4({{65, 65, -60}});  // A -> 5
  const std::string f12 = cmap_format12({{65, 65, 9}});  // A -> 9
  // Format 12 is preferred over format 4 in either order, as this line and the next show together.
  EXPECT_EQ(cmap_of(cmap_table({{3, 1, f4}, {3, 10, f12}}))[65], 9);
  EXPECT_EQ(cmap_of(cmap_table({{0, 4, f12}, {3, 1, f4}}))[65], 9);
  EXPECT_EQ(cmap_of(cmap_table({{3, 0, f4}}))[65], 5);                     // symbol encoding is taken too
  EXPECT_EQ(cmap_of(cmap_table({{1, 0, testing::cmap_format0()}}))[65], kNoGlyph);
  EXPECT_EQ(cmap_of(cmap_table({{1, 0, f12}}))[65], kNoGlyph);            // wrong platform
  // With two usable format-4 subtables the first in the table is taken: 65 - 55 = 10, not 5.
  EXPECT_EQ(cmap_of(cmap_table({{3, 1, cmap_format4({{65, 65, -55}})}, {0, 3, f4}}))[65], 10);  // first f4
}

TEST(TtfFontTest, Format12Groups) {
  // The map ends at 0xFFFF: the first group lies wholly above it and is ignored, and the second is
  // cut there.
  const CodePointMap m = cmap_of(cmap_table({{3, 10, cmap_format12({{0x1F600, 0x1F64F, 7},
                                                                     {0xFFF0, 0x10010, 100},
                                                                     {0x50, 0x40, 3},  // end before start
                                                                     {0x30, 0x31, 0},
                                                                     {0x31, 0x31, 77}})}}));
  EXPECT_EQ(m.size(), 65536u);
  EXPECT_EQ(m[0xFFF0], 100);
  // 0xFFFF is 15 places after 0xFFF0, so its glyph is 100 + 15.
  EXPECT_EQ(m[0xFFFF], 115);
  EXPECT_EQ(m[0x50], kNoGlyph);
  EXPECT_EQ(m[0x40], kNoGlyph);
  EXPECT_EQ(m[0x30], 0);   // glyph 0 is stored
  EXPECT_EQ(m[0x31], 77);  // a later group overwrites
  int mapped = 0;
  for (auto g : m) mapped += g != kNoGlyph;
  // 16 code points from 0xFFF0 to 0xFFFF plus 0x30 and 0x31. The overwritten entry counts once,
  // and the reversed group adds none.
  EXPECT_EQ(mapped, 18);
}

TEST(TtfFontTest, Format12GlyphZeroTakesTheAdvanceOfGlyphZero) {
  const TTF f = TTF::from_data(build_sfnt({{"head", head_table(1000)},
                                           {"hhea", hhea_table(800, -200, 2)},
                                           {"maxp", maxp_table(2)},
                                           {"hmtx", hmtx_table({321, 654})},
                                           {"cmap", cmap_table({{3, 10, cmap_format12({{0x41, 0x41, 0}})}})}}));
  // Units per em are 1000, so the advance appears unscaled. 321 rather than 500 shows that a
  // stored glyph 0 differs from no entry.
  EXPECT_EQ(f.widths[0x41], 321);
  // The same code point through format 4 gets no entry and keeps 500.
  const TTF g = TTF::from_data(build_sfnt({{"head", head_table(1000)},
                                           {"hhea", hhea_table(800, -200, 2)},
                                           {"maxp", maxp_table(2)},
                                           {"hmtx", hmtx_table({321, 654})},
                                           {"cmap", cmap_table({{3, 1, cmap_format4({{0x41, 0x41, -0x41}})}})}}));
  EXPECT_EQ(g.widths[0x41], 500);
}

TEST(TtfFontTest, Format4Segments) {
  // Segment 0: 32 with delta -29 -> glyph 3. Segment 1: 5 with delta -10 -> 65531.
  // Segment 2: 'a'..'c' through the glyph id array (range offset from its own slot), delta 1.
  // Segment 3: a range offset pointing far past the end of the file. Segment 4: the closing segment.
  const std::uint16_t seg_count = 5;
  // Glyph numbers wrap at 65536: 5 - 10 = -5 becomes 65531. For the closing segment 0xFFFF + 1
  // wraps to 0, which format 4 treats as no glyph.
  std::vector<Segment> segs = {{32, 32, -29}, {5, 5, -10}, {'a', 'c', 1}, {'x', 'y', 0}, {0xFFFF, 0xFFFF, 1}};
  // The glyph id array starts right after the range offsets; from segment 2's slot that is
  // (seg_count - 2) * 2 bytes further.
  segs[2].range_offset = static_cast<std::uint16_t>((seg_count - 2) * 2);
  segs[3].range_offset = 60000;
  const CodePointMap m = cmap_of(cmap_table({{3, 1, cmap_format4(segs, {10, 0, 12})}}));
  EXPECT_EQ(m[32], 3);
  EXPECT_EQ(m[5], 65531);
  // The array entry 10 plus the delta 1. The entry 0 for b means no glyph and does not get the
  // delta, and 12 gives 13 for c.
  EXPECT_EQ(m['a'], 11);
  EXPECT_EQ(m['b'], kNoGlyph);  // glyph 0 is never stored
  EXPECT_EQ(m['c'], 13);
  // An array position beyond the file leaves the character unmapped; it does not make the font
  // invalid.
  EXPECT_EQ(m['x'], kNoGlyph);
  EXPECT_EQ(m[0xFFFF], kNoGlyph);
}

TEST(TtfFontTest, MissingMetricTablesGive500FontUnits) {
  const TTF f = TTF::from_data(build_sfnt({{"cmap", abc_cmap()}}));
  // A mapped glyph without metrics counts as 500 font units and is scaled with the default of
  // 2048, giving 244.1 and so 244. The unmapped code point below keeps a plain 500.
  EXPECT_EQ(f.widths[65], 244);  // 500 * 1000 / 2048
  EXPECT_EQ(f.widths[68], 500);
}

TEST(TtfFontTest, OnlyTrueTypeOutlinesAreAccepted) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* in_message;
  };
  // Each kind of unusable input needs its own words in the message, and the path given as the
  // second argument has to appear as well, so that the user can tell which file was refused.
  const Case cases[] = {
      {"CFF", build_sfnt({}, 0x4F54544F), "CFF"},
      {"collection", be32(0x74746366) + be32(0x00010000) + be32(1) + be32(12), "коллекция"},
      {"garbage", "not a font at all", "не файл шрифта TrueType"},
      {"empty", "", "не файл шрифта TrueType"},
  };
  for (const Case& c : cases) {
    try {
      TTF::from_data(c.bytes, "/x/font.otf");
      ADD_FAILURE() << c.name;
    } catch (const FontError& e) {
      EXPECT_NE(std::string(e.what()).find(c.in_message), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("/x/font.otf"), std::string::npos) << c.name;
    }
  }
  EXPECT_NO_THROW(TTF::from_data(build_sfnt({}, 0x74727565)));  // Apple's "true"
}

TEST(TtfFontTest, HostileTablesFailFastOrAreIgnored) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string many_f12_groups;
  // Each group covers 65536 code points, so 40 of them ask for about 2.6 million writes into a map
  // of 65536 entries. Every single group is valid; only their sum is excessive, so checking groups
  // one by one would not stop it.
  for (int i = 0; i < 40; ++i) many_f12_groups += be32(0) + be32(0xFFFF) + be32(1);  // each the whole plane
  // Assembled by hand: the header takes 16 bytes and each group 12, so the stated length of 496 is
  // correct and cannot be the reason for the refusal.
  const std::string crafted_f12 =
      be16(12) + be16(0) + be32(16 + 12 * 40) + be32(0) + be32(40) + many_f12_groups;
  // The same overlap for format 4: 40 segments of 65535 code points each.
  std::vector<Segment> full(40, Segment{0, 0xFFFE, 1});
  // In the remaining cases counts or offsets point beyond the data. The 10-byte head ends before
  // the units per em at offset 18, and 0xFFFE is twice the segment count, hence 32767 segments
  // announced by a subtable of 8 bytes.
  const Case cases[] = {
      {"table count past the end", be32(0x00010000) + be16(60000) + be16(0) + be16(0) + be16(0)},
      {"head past the end", build_sfnt({{"head", std::string(10, '\0')}}, 0x00010000, false)},
      {"format 12 with 4 billion groups", build_sfnt({{"cmap", cmap_table({{3, 10, be16(12) + be16(0) + be32(0) +
                                                                                           be32(0) + be32(0xFFFFFFFF)}})}})},
      {"format 12 groups overlapping the whole plane", build_sfnt({{"cmap", cmap_table({{3, 10, crafted_f12}})}})},
      {"format 4 segments overlapping the whole plane", build_sfnt({{"cmap", cmap_table({{3, 1, cmap_format4(full)}})}})},
      {"format 4 with 32767 segments and no arrays",
       build_sfnt({{"cmap", cmap_table({{3, 1, be16(4) + be16(0) + be16(0) + be16(0xFFFE)}})}}, 0x00010000, false)},
      {"subtable offset past the end", build_sfnt({{"cmap", be16(0) + be16(1) + be16(3) + be16(1) + be32(0xFFFFFFF0)}})},
  };
  for (const Case& c : cases) EXPECT_THROW(TTF::from_data(c.bytes), FontError) << c.name;
}

TEST(TtfFontTest, ReadsFromAFileAndRefusesFolders) {
  testing::TempDir dir;
  testing::write_bytes(dir / "a.ttf", testing::simple_font({'A'}, {640}));
  const TTF f(dir / "a.ttf");
  // The path is kept as it was given, while the name below comes from the font's own table and not
  // from the file name.
  EXPECT_EQ(f.path, (dir / "a.ttf").string());
  EXPECT_EQ(f.name, "Synthetic");
  EXPECT_EQ(f.widths['A'], 640);
  // A folder must raise FontError just like a missing file, so callers need to handle only one
  // error type.
  EXPECT_THROW(TTF(dir.path()), FontError);
  EXPECT_THROW(TTF(dir / "missing.ttf"), FontError);
}

TEST(TtfFontTest, RealSystemFontIfPresent) {
  const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "DejaVu Sans is not installed";
  const TTF f{std::filesystem::path(path)};
  EXPECT_EQ(f.name, "DejaVuSans");
  EXPECT_EQ(f.units_per_em, 2048);
  EXPECT_GT(f.widths[0x0416], 0);
  // 0x0416 is the Cyrillic letter Ж. A width other than 500 shows that a real advance was found
  // and not the default for unmapped characters.
  EXPECT_NE(f.widths[0x0416], 500);
  const CodePointMap m = f.parse_cmap(f.tables());
  EXPECT_NE(m[0x0416], kNoGlyph);
}

// Font search over a fake environment and file system.
struct FakeMachine {
  std::map<std::string, std::string> env;
  std::map<std::string, bool> files;  // path to "is a TrueType file"

  FontProbe probe() const {
    FontProbe p;
    // The functions capture this, so the FakeMachine has to outlive the probe. An unset variable
    // gives an empty string and so looks the same to the search as one that is set but empty.
    p.getenv = [this](const char* n) {
      auto it = env.find(n);
      return it == env.end() ? std::string() : it->second;
    };
    // Existence is separate from being a font: an entry marked false exists but is no TrueType
    // file.
    p.exists = [this](const std::string& path) { return files.count(path) != 0; };
    p.is_truetype = [this](const std::string& path) {
      auto it = files.find(path);
      return it != files.end() && it->second;
    };
    return p;
  }
};

TEST(FindFontTest, SearchOrder) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::string liberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
  struct Case {
    const char* name;
    FakeMachine m;
    std::string expected;
  };
  // The variable comes first and needs only an existing path; it is returned unchanged even when
  // that file is no TrueType file. Fonts found in the system folders must be TrueType, or the
  // search moves on. The Windows folder comes before the Linux paths, calibri before tahoma, and
  // DejaVu before Liberation.
  const Case cases[] = {
      {"variable first, exactly as written",
       {{{"ZELPAN_PDF_FONT", "fonts/../my.ttf"}, {"WINDIR", "C:/Windows"}},
        {{"fonts/../my.ttf", false}, {"C:/Windows/Fonts/arial.ttf", true}}},
       "fonts/../my.ttf"},
      {"variable naming nothing is passed over",
       {{{"ZELPAN_PDF_FONT", "/none.ttf"}}, {{dejavu, true}}},
       dejavu},
      {"Windows fonts in order",
       {{{"WINDIR", "/win"}}, {{"/win/Fonts/calibri.ttf", true}, {"/win/Fonts/tahoma.ttf", true}, {dejavu, true}}},
       "/win/Fonts/calibri.ttf"},
      {"SystemRoot when WINDIR is empty",
       {{{"WINDIR", ""}, {"SystemRoot", "/sr"}}, {{"/sr/Fonts/segoeui.ttf", true}}},
       "/sr/Fonts/segoeui.ttf"},
      {"a system font that is no TrueType file is passed over",
       {{{"WINDIR", "/win"}}, {{"/win/Fonts/arial.ttf", false}, {liberation, true}}},
       liberation},
      {"Linux paths", {{}, {{dejavu, true}, {liberation, true}}}, dejavu},
      {"Liberation when DejaVu is missing", {{}, {{liberation, true}}}, liberation},
  };
  for (const Case& c : cases) EXPECT_EQ(find_font(c.m.probe()), c.expected) << c.name;
}

TEST(FindFontTest, NothingFoundGivesTheMessage) {
  // A usable font exists under /win, but neither WINDIR nor SystemRoot is set, so the search has
  // no way to reach it.
  FakeMachine m{{{"ZELPAN_PDF_FONT", "/gone.ttf"}}, {{"/win/Fonts/arial.ttf", true}}};
  try {
    find_font(m.probe());
    // Reached only if find_font returns instead of throwing.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Не найден системный шрифт для PDF. Укажите ZELPAN_PDF_FONT=<path to .ttf>.");
  }
}

TEST(FindFontTest, VariableNamingAFolderIsRefusedByTheReader) {
  testing::TempDir dir;
  // The folder exists but is marked as no TrueType file, so the search accepts it on existence
  // alone and the refusal is left to the TTF constructor.
  FakeMachine m{{{"ZELPAN_PDF_FONT", dir.path().string()}}, {{dir.path().string(), false}}};
  const std::string found = find_font(m.probe());
  EXPECT_EQ(found, dir.path().string());
  EXPECT_THROW(TTF{std::filesystem::path(found)}, FontError);
}

}  // namespace
}  // namespace zelpan::pdf_report
