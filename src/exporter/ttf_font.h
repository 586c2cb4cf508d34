// The TrueType font of the inspector PDF: finding a font file on the machine and reading from it what the
// page painter and the PDF writer need (the file's bytes, a few metrics, a cleaned name, the code point to
// glyph map and one advance width per code point of the Basic Multilingual Plane).
//
// The font file is untrusted input: every read is bounds-checked and every loop bounded, so a crafted
// table fails with a FontError or is ignored, never crashes or hangs. Only TrueType outlines are accepted.
// A TTF is complete when its constructor returns and is only read afterwards; safe to read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zelpan::pdf_report {

// A font file that cannot be used: unreadable, not TrueType, or truncated where a table must be read.
class FontError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kNoFontMessage =
    "Не найден системный шрифт для PDF. Укажите ZELPAN_PDF_FONT=<path to .ttf>.";

inline constexpr std::size_t kCodePoints = 65536;
inline constexpr int kDefaultWidth = 500;

// Code point (0 to U+FFFF) to glyph id; kNoGlyph where the font maps nothing. Glyph ids of a format-12
// table may lie beyond 65535 (the writer skips those).
inline constexpr std::int64_t kNoGlyph = -1;
using CodePointMap = std::vector<std::int64_t>;

// Table tag to (offset from the start of the file, length).
using TableDirectory = std::map<std::string, std::pair<std::uint32_t, std::uint32_t>>;

class TTF {
 public:
  // Reads and parses the font file. Throws FontError when the file cannot be read, is not a TrueType font
  // (CFF-flavoured OpenType, a collection, anything else), or is cut short inside a table that must be read.
  explicit TTF(const std::filesystem::path& path);

  // The same from bytes already in memory; `path` only names the font in messages.
  static TTF from_data(std::string data, std::string path = {});

  std::string path;
  std::string data;
  int units_per_em = 2048;
  int ascent = 1854;
  int descent = -434;
  int cap_height = 1462;
  int italic_angle = 0;
  int flags = 32;
  std::array<int, 4> bbox = {-1021, -463, 1793, 1705};  // xMin, yMin, xMax, yMax in font units
  std::string name = "ZelpanFont";
  std::vector<int> widths = std::vector<int>(kCodePoints, kDefaultWidth);  // thousandths of an em

  // The table directory; later records of the same tag win. Throws FontError when cut short.
  TableDirectory tables() const;
  // The code point map from the first usable format-12 subtable (platform 0 or 3), else the first
  // format-4 one; empty without either. Throws FontError when the cmap table is cut short or crafted
  // to need more work than any real font does.
  CodePointMap parse_cmap(const TableDirectory& tables) const;

 private:
  TTF(std::string path_text, std::string bytes);

  std::uint16_t u16(std::uint64_t off) const;
  std::int16_t i16(std::uint64_t off) const;
  std::uint32_t u32(std::uint64_t off) const;

  void check_flavour() const;
  void parse();
  std::string read_font_name(std::uint64_t off) const;
  std::vector<int> parse_hmtx(const TableDirectory& tables) const;
  CodePointMap parse_cmap12(std::uint64_t off) const;
  CodePointMap parse_cmap4(std::uint64_t off) const;
};

// What the font search looks at; the real environment and file system by default, fakes in tests.
struct FontProbe {
  std::function<std::string(const char* name)> getenv;         // empty when unset
  std::function<bool(const std::string& path)> exists;         // any kind of entry
  std::function<bool(const std::string& path)> is_truetype;    // readable, with TrueType outlines
};
FontProbe system_font_probe();

// The font file to embed: "ZELPAN_PDF_FONT" when it names an existing path (returned exactly as written;
// the TTF constructor refuses it when it is no TrueType font), then arial, segoeui, calibri and tahoma in
// the Windows "Fonts" folder (WINDIR, else SystemRoot), then DejaVu Sans and Liberation Sans. A system
// font that is not a readable TrueType file is passed over. Throws std::runtime_error(kNoFontMessage)
// when nothing is found.
std::string find_font(const FontProbe& probe = system_font_probe());

}  // namespace zelpan::pdf_report
