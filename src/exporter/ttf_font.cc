/*
 * Turns the bytes of a TrueType file into a filled TTF object and picks which font file to use.
 * Both constructors obtain the bytes, let check_flavour() judge the first four, then call parse(),
 * which looks tables up by tag and overwrites the defaults declared in the class. Numbers in the
 * tables are read with u16, i16 and u32, which throw FontReadError past the end of `data`. The
 * widths join two tables: the code point map gives a glyph id, and the advance list gives that
 * glyph's width. find_font() is separate: it returns a path found through the FontProbe callbacks
 * and leaves loading to the caller.
 */
#include "exporter/ttf_font.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <system_error>

#include "core/files.h"
#include "core/numbers.h"

namespace zelpan::pdf_report {

namespace {

// A read past the end of the data. The two optional steps (OS/2 metrics, name) catch it; anywhere else
// it fails the whole font.
class FontReadError : public FontError {
 public:
  using FontError::FontError;
};

// A real format-4 or format-12 table maps each code point of the plane once, so its work is at most 65536
// steps; overlapping ranges are legal but never needed. Anything far beyond is a crafted table.
constexpr std::uint64_t kMaxCmapSteps = 16 * kCodePoints;

// Values of a file's first four bytes, read big-endian. The first two are accepted; the other two
// only select the reason given in the error.
constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
constexpr std::uint32_t kAppleTrueType = 0x74727565;  // "true"
constexpr std::uint32_t kOpenTypeCff = 0x4F54544F;    // "OTTO"
constexpr std::uint32_t kCollection = 0x74746366;     // "ttcf"

// Needs at least four bytes, which callers check first. The casts through unsigned char stop a
// byte of 0x80 or more from being sign-extended over the higher bytes.
std::uint32_t be32(std::string_view b) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[3]));
}

bool is_truetype_version(std::uint32_t v) { return v == kTrueTypeVersion || v == kAppleTrueType; }

std::string corrupt_message(const std::string& path) {
  return "Файл шрифта для PDF повреждён: " + path + ".";
}

// Decodes UTF-16BE; false for an odd length or an unpaired surrogate.
bool decode_utf16be(std::string_view raw, std::u32string& out) {
  if (raw.size() % 2 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < raw.size(); i += 2) {
    const char32_t u = (static_cast<unsigned char>(raw[i]) << 8) | static_cast<unsigned char>(raw[i + 1]);
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate in the last unit has no partner to read.
      if (i + 3 >= raw.size()) return false;
      const char32_t lo =
          (static_cast<unsigned char>(raw[i + 2]) << 8) | static_cast<unsigned char>(raw[i + 3]);
      if (lo < 0xDC00 || lo > 0xDFFF) return false;
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      out.push_back(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
      i += 2;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    } else {
      out.push_back(u);
    }
  }
  return true;
}

// Only ASCII letters and digits survive, so the name is a valid PDF name.
std::string ascii_alnum(const std::u32string& s) {
  // "Arial-BoldMT" becomes "ArialBoldMT"; a name wholly in Cyrillic becomes empty, which
  // read_font_name() treats as unusable.
  std::string out;
  for (char32_t c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace

TTF::TTF(std::string path_text, std::string bytes) : path(std::move(path_text)), data(std::move(bytes)) {
  // The flavour comes first so that a CFF font or a collection is reported with its own reason
  // instead of failing somewhere inside parse().
  check_flavour();
  parse();
}

TTF::TTF(const std::filesystem::path& file) : path(file.string()) {
  std::error_code ec;
  // With an error code the test returns false instead of throwing, so a missing file, a folder and
  // a failed lookup all end in the same FontError.
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw FontError("Не удалось прочитать шрифт для PDF: " + path + ".");
  }
  try {
    data = read_file(file);
  } catch (const FileError&) {
    throw FontError("Не удалось прочитать шрифт для PDF: " + path + ".");
  }
  check_flavour();
  parse();
}

TTF TTF::from_data(std::string bytes, std::string path_text) { return TTF(std::move(path_text), std::move(bytes)); }

std::uint16_t TTF::u16(std::uint64_t off) const {
  // The offset is compared before the subtraction because both are unsigned: past the end, size -
  // off would wrap to a huge number. With 10 bytes, offset 8 passes and 9 throws.
  if (off > data.size() || data.size() - off < 2) throw FontReadError(corrupt_message(path));
  return static_cast<std::uint16_t>((static_cast<unsigned char>(data[off]) << 8) |
                                    static_cast<unsigned char>(data[off + 1]));
}

std::int16_t TTF::i16(std::uint64_t off) const { return static_cast<std::int16_t>(u16(off)); }

std::uint32_t TTF::u32(std::uint64_t off) const {
  if (off > data.size() || data.size() - off < 4) throw FontReadError(corrupt_message(path));
  return be32(std::string_view(data).substr(off, 4));
}

void TTF::check_flavour() const {
  // Data shorter than four bytes counts as version 0 and gets the last of the three reasons.
  const std::uint32_t v = data.size() >= 4 ? be32(data) : 0;
  if (is_truetype_version(v)) return;
  std::string why;
  if (v == kOpenTypeCff) why = "это шрифт OpenType с контурами CFF";
  else if (v == kCollection) why = "это коллекция шрифтов (.ttc)";
  else why = "это не файл шрифта TrueType";
  throw FontError("Шрифт для PDF не подходит: " + path + " — " + why + ". Укажите шрифт TrueType (.ttf).");
}

TableDirectory TTF::tables() const {
  TableDirectory out;
  const std::uint16_t n = u16(4);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint64_t rec = 12 + 16ull * k;
    // Records are 16 bytes each, starting at 12. This check must precede substr, which would
    // return a short tag or throw std::out_of_range instead of a FontError. The table offsets
    // themselves are not checked here; a bad one shows when its table is read.
    if (rec + 16 > data.size()) throw FontReadError(corrupt_message(path));
    std::string tag = data.substr(rec, 4);
    out[std::move(tag)] = {u32(rec + 8), u32(rec + 12)};
  }
  return out;
}

void TTF::parse() {
  const TableDirectory t = tables();

  if (auto it = t.find("head"); it != t.end()) {
    const std::uint64_t head = it->second.first;
    const std::uint16_t upm = u16(head + 18);
    // Zero would make the scale below a division by zero, so the default of 2048 stays.
    if (upm != 0) units_per_em = upm;
    bbox = {i16(head + 36), i16(head + 38), i16(head + 40), i16(head + 42)};
  }
  if (auto it = t.find("hhea"); it != t.end()) {
    ascent = i16(it->second.first + 4);
    descent = i16(it->second.first + 6);
  }
  if (auto it = t.find("OS/2"); it != t.end()) {
    // Optional metrics: a table cut short keeps whatever was read before the cut.
    try {
      const std::uint64_t os2 = it->second.first;
      // Runs after hhea so that a non-zero OS/2 value replaces the one from there, while zero
      // leaves it alone.
      if (const int a = i16(os2 + 68); a != 0) ascent = a;
      if (const int d = i16(os2 + 70); d != 0) descent = d;
      // sCapHeight exists only from table version 2 on; the directory's length tells whether it is there.
      if (it->second.second >= 90) {
        if (const int c = i16(os2 + 88); c != 0) cap_height = c;
      }
    } catch (const FontReadError&) {
    }
  }
  if (auto it = t.find("name"); it != t.end()) {
    try {
      std::string n = read_font_name(it->second.first);
      if (!n.empty()) name = std::move(n);
    } catch (const FontReadError&) {
    }
  }

  const CodePointMap cmap = parse_cmap(t);
  const std::vector<int> adv = parse_hmtx(t);
  const double scale = 1000.0 / units_per_em;
  for (std::size_t cp = 0; cp < kCodePoints; ++cp) {
    const std::int64_t g = cmap[cp];
    // An unmapped code point keeps the preset kDefaultWidth, which is already in thousandths of an
    // em.
    if (g == kNoGlyph) continue;
    int a = kDefaultWidth;
    if (g >= 0 && static_cast<std::uint64_t>(g) < adv.size()) a = adv[static_cast<std::size_t>(g)];
    else if (!adv.empty()) a = adv[0];
    // With 2048 units per em, an advance of 1139 is 556.15 thousandths and is stored as 556.
    widths[cp] = static_cast<int>(round_half_even(a * scale));
  }
}

// Returns the first usable name with id 6 at once; otherwise the first usable one with id 4 or 1,
// in file order. An empty result makes parse() keep the default name.
std::string TTF::read_font_name(std::uint64_t off) const {
  const std::uint16_t count = u16(off + 2);
  const std::uint64_t strings = off + u16(off + 4);
  std::string remembered;
  std::u32string decoded;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t rec = off + 6 + 12ull * i;
    const std::uint16_t platform = u16(rec);
    const std::uint16_t name_id = u16(rec + 6);
    const std::uint16_t length = u16(rec + 8);
    const std::uint16_t str_off = u16(rec + 10);
    if (name_id != 6 && name_id != 4 && name_id != 1) continue;
    const std::uint64_t start = strings + str_off;
    std::string_view raw;
    // The guard matters because substr throws std::out_of_range for a start past the end, which
    // parse() does not catch. A length running past the end is merely clipped.
    if (start < data.size()) raw = std::string_view(data).substr(start, length);
    if (platform == 0 || platform == 3) {
      if (!decode_utf16be(raw, decoded)) continue;
    } else {
      decoded.assign(raw.begin(), raw.end());
      // Where char is signed, byte 0xE9 widens to 0xFFFFFFE9; the mask restores 0xE9.
      for (auto& c : decoded) c &= 0xFF;  // Latin-1: one byte, one character
    }
    std::string cleaned = ascii_alnum(decoded);
    if (cleaned.empty()) continue;
    if (name_id == 6) return cleaned;
    if (remembered.empty()) remembered = std::move(cleaned);
  }
  return remembered;
}

std::vector<int> TTF::parse_hmtx(const TableDirectory& t) const {
  const auto hhea = t.find("hhea");
  const auto hmtx = t.find("hmtx");
  const auto maxp = t.find("maxp");
  if (hhea == t.end() || hmtx == t.end() || maxp == t.end()) return {kDefaultWidth};
  const std::uint16_t n_metrics = u16(hhea->second.first + 34);
  const std::uint16_t n_glyphs = u16(maxp->second.first + 4);
  std::vector<int> adv(n_glyphs);
  int last = kDefaultWidth;
  for (std::uint32_t g = 0; g < n_glyphs; ++g) {
    // Glyphs from n_metrics on share the last advance read. With advances 600 and 1200 and four
    // glyphs, the result is 600, 1200, 1200, 1200. The step is 4 because a side bearing follows
    // each advance.
    if (g < n_metrics) last = u16(hmtx->second.first + 4ull * g);
    adv[g] = last;
  }
  return adv;
}

CodePointMap TTF::parse_cmap(const TableDirectory& t) const {
  const auto it = t.find("cmap");
  if (it == t.end()) return CodePointMap(kCodePoints, kNoGlyph);
  const std::uint64_t cmap = it->second.first;
  const std::uint16_t n = u16(cmap + 2);
  std::optional<std::uint64_t> chosen;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint64_t rec = cmap + 4 + 8ull * i;
    const std::uint16_t platform = u16(rec);
    const std::uint64_t sub = cmap + u32(rec + 4);
    const std::uint16_t fmt = u16(sub);
    if (platform != 0 && platform != 3) continue;
    // Format 12 wins even when a format 4 subtable was noted earlier, so the search can stop here.
    if (fmt == 12) {
      chosen = sub;
      break;
    }
    if (fmt == 4 && !chosen) chosen = sub;
  }
  if (!chosen) return CodePointMap(kCodePoints, kNoGlyph);
  return u16(*chosen) == 12 ? parse_cmap12(*chosen) : parse_cmap4(*chosen);
}

CodePointMap TTF::parse_cmap12(std::uint64_t off) const {
  CodePointMap map(kCodePoints, kNoGlyph);
  const std::uint32_t n = u32(off + 12);
  std::uint64_t steps = 0;
  for (std::uint64_t k = 0; k < n; ++k) {
    const std::uint64_t grp = off + 16 + 12 * k;
    const std::uint32_t start = u32(grp);
    const std::uint32_t end = u32(grp + 4);
    const std::uint32_t glyph = u32(grp + 8);
    if (start > 0xFFFF || end < start) continue;
    // A group crossing the end of the plane is clipped: 0xFFF0 to 0x1000F maps just the 16 code
    // points up to 0xFFFF.
    const std::uint32_t last = end < 0xFFFF ? end : 0xFFFF;
    steps += last - start + 1;
    // Tested before the inner loop, so the excess work is not done. Sixteen groups covering the
    // whole plane just fit; one more code point throws.
    if (steps > kMaxCmapSteps) throw FontError(corrupt_message(path));
    for (std::uint32_t cp = start; cp <= last; ++cp) {
      // Widened to 64 bits first so that a large glyph id does not wrap. Where groups overlap, the
      // later one wins.
      map[cp] = static_cast<std::int64_t>(glyph) + (cp - start);
    }
  }
  return map;
}

CodePointMap TTF::parse_cmap4(std::uint64_t off) const {
  CodePointMap map(kCodePoints, kNoGlyph);
  // The table stores twice the segment count. The four arrays follow one another, with two padding
  // bytes after the first: for 3 segments at offset 0 they start at 14, 22, 28 and 34.
  const std::uint32_t seg_count = u16(off + 6) / 2;
  const std::uint64_t end_off = off + 14;
  const std::uint64_t start_off = end_off + 2 + 2ull * seg_count;
  const std::uint64_t delta_off = start_off + 2ull * seg_count;
  const std::uint64_t range_off = delta_off + 2ull * seg_count;
  std::uint64_t steps = 0;
  for (std::uint32_t i = 0; i < seg_count; ++i) {
    const std::uint32_t end = u16(end_off + 2ull * i);
    const std::uint32_t start = u16(start_off + 2ull * i);
    const std::int32_t delta = i16(delta_off + 2ull * i);
    const std::uint32_t ro = u16(range_off + 2ull * i);
    // The closing segment of the table is a marker, so U+FFFF stays unmapped by it.
    if (start == 0xFFFF && end == 0xFFFF) continue;
    if (start > end) continue;
    steps += end - start + 1;
    if (steps > kMaxCmapSteps) throw FontError(corrupt_message(path));
    for (std::uint32_t cp = start; cp <= end; ++cp) {
      std::uint32_t g = 0;
      if (ro == 0) {
        // The sum is taken modulo 65536, which lets a negative delta work in unsigned arithmetic:
        // code point 65 with delta -29 gives glyph 36.
        g = (cp + static_cast<std::uint32_t>(delta)) & 0xFFFF;
      } else {
        // `ro` counts from its own place in the range offset array, hence the 2 * i. For i = 1, ro
        // = 4 and the fourth code point, the address is range_off + 2 + 4 + 6.
        const std::uint64_t addr = range_off + 2ull * i + ro + 2ull * (cp - start);
        // An entry past the end leaves this one code point unmapped, where u16 would fail the
        // whole font.
        if (addr + 2 > data.size()) continue;
        g = u16(addr);
        // Zero means a missing glyph and must be tested before the delta is added, or it would
        // turn into a real glyph id.
        if (g != 0) g = (g + static_cast<std::uint32_t>(delta)) & 0xFFFF;
      }
      if (g != 0) map[cp] = g;
    }
  }
  return map;
}

FontProbe system_font_probe() {
  FontProbe p;
  p.getenv = [](const char* name) {
    const char* v = std::getenv(name);
    // A std::string must not be built from a null pointer, so an unset variable becomes an empty
    // string.
    return v ? std::string(v) : std::string();
  };
  p.exists = [](const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
  };
  p.is_truetype = [](const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    char head[4];
    // A file that cannot be opened or has fewer than four bytes fails this read and counts as not
    // TrueType.
    if (!in.read(head, 4)) return false;
    return is_truetype_version(be32(std::string_view(head, 4)));
  };
  return p;
}

std::string find_font(const FontProbe& probe) {
  // A path that does not exist is passed over without an error and the search goes on.
  if (const std::string env = probe.getenv("ZELPAN_PDF_FONT"); !env.empty() && probe.exists(env)) return env;

  std::vector<std::string> candidates;
  std::string windir = probe.getenv("WINDIR");
  if (windir.empty()) windir = probe.getenv("SystemRoot");
  if (!windir.empty()) {
    const std::filesystem::path fonts = std::filesystem::path(windir) / "Fonts";
    for (const char* f : {"arial.ttf", "segoeui.ttf", "calibri.ttf", "tahoma.ttf"}) {
      candidates.push_back((fonts / f).string());
    }
  }
  // Added on every platform, after the Windows fonts, since the order of the list is the order of
  // preference.
  candidates.emplace_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  candidates.emplace_back("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  for (const std::string& c : candidates) {
    if (probe.exists(c) && probe.is_truetype(c)) return c;
  }
  throw std::runtime_error(kNoFontMessage);
}

}  // namespace zelpan::pdf_report
