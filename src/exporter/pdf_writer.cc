/*
 * Assembles a complete PDF in one string and writes it through a pending file. build_pdf collects
 * object bodies in an ObjectList, where each new object may refer to the numbers of those already
 * added, and then serialises them in number order while noting byte offsets for the
 * cross-reference table. Page texts address characters by code point; the glyph map, the width
 * array and the ToUnicode program all rest on that same numbering and have to change together.
 */
#include "exporter/pdf_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "core/files.h"
#include "core/stop_point.h"
#include "core/numbers.h"
#include "core/text.h"
#include "exporter/report_palette.h"

namespace zelpan::pdf_report {

namespace {

struct CodeRun {
  int first;
  int last;
};

// Codes whose widths are always written. Their order is kept as it is (178 follows 8722).
constexpr std::array<CodeRun, 7> kWidthRuns = {{
    {32, 126},      // ASCII
    {1025, 1105},   // Cyrillic Ё..ё
    {8211, 8212},   // en and em dash
    {8592, 8594},   // arrows
    {8722, 8722},   // minus sign
    {178, 179},     // superscript two and three
    {8470, 8470},   // numero sign
}};

// Lets cid_widths leave out codes that the fixed runs already list, so no code is given two
// widths.
bool in_runs(int code) {
  for (const CodeRun& r : kWidthRuns) {
    if (code >= r.first && code <= r.last) return true;
  }
  return false;
}

// A code beyond the end of the vector counts as unused, which makes an empty vector valid.
bool is_used(const std::vector<bool>& used, int code) {
  return static_cast<std::size_t>(code) < used.size() && used[static_cast<std::size_t>(code)];
}

// With a font width of 150, a used code is written as 150 and an unused one as 200. Codes beyond
// the width table take the default width.
int code_width(const TTF& font, int code, bool exact) {
  const int w = static_cast<std::size_t>(code) < font.widths.size() ? font.widths[static_cast<std::size_t>(code)]
                                                                     : kDefaultWidth;
  return exact ? w : std::clamp(w, 200, 1600);
}

std::string deflate(std::string_view data) {
  // compressBound gives the worst-case size, so the buffer cannot be too small. out_len goes in as
  // the capacity and comes back as the packed size, to which the string is then cut.
  uLongf out_len = compressBound(static_cast<uLong>(data.size()));
  std::string out(out_len, '\0');
  const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &out_len,
                           reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), 9);
  if (rc != Z_OK) throw std::runtime_error("Не удалось сжать данные PDF (zlib " + std::to_string(rc) + ").");
  out.resize(out_len);
  return out;
}

// Metrics in font units to the 1000-unit glyph space, rounded like the widths.
int to_glyph_space(int v, int units_per_em) {
  // A zero units_per_em is treated as 1000, which avoids dividing by zero. For example, 1434 units
  // at 2048 per em become 700.
  const double scale = 1000.0 / (units_per_em != 0 ? units_per_em : 1000);
  return static_cast<int>(round_half_even(v * scale));
}

// An object's number is its position in the list plus one. Bodies may be replaced but not removed
// or reordered, because other bodies already hold these numbers as references.
class ObjectList {
 public:
  int new_obj(std::string body) {
    bodies_.push_back(std::move(body));
    return static_cast<int>(bodies_.size());
  }
  int stream_obj(std::string_view data, std::string_view extra = {}) {
    const std::string packed = deflate(data);
    // /Length counts the packed bytes alone, not the line break added before "endstream".
    std::string body = "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode " +
                       std::string(extra) + " >>\nstream\n";
    body += packed;
    body += "\nendstream";
    return new_obj(std::move(body));
  }
  void replace(int number, std::string body) { bodies_[static_cast<std::size_t>(number - 1)] = std::move(body); }
  const std::vector<std::string>& bodies() const { return bodies_; }

 private:
  std::vector<std::string> bodies_;
};

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

}  // namespace

std::string to_unicode_cmap() {
  return "/CIDInit /ProcSet findresource begin\n"
         "12 dict begin\n"
         "begincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Adobe-Identity-UCS def\n"
         "/CMapType 2 def\n"
         "1 begincodespacerange\n"
         "<0000> <FFFF>\n"
         "endcodespacerange\n"
         "1 beginbfrange\n"
         "<0000> <FFFF> <0000>\n"
         "endbfrange\n"
         "endcmap\n"
         "CMapName currentdict /CMap defineresource pop\n"
         "end\n"
         "end\n";
}

std::string pdf_literal_escape(std::string_view s) {
  // Backslashes must be doubled before the brackets are escaped; otherwise the backslashes added
  // for the brackets would be doubled too. "a(b" becomes "a\(b".
  std::string out = replace_all(s, "\\", "\\\\");
  out = replace_all(out, "(", "\\(");
  return replace_all(out, ")", "\\)");
}

std::string pdf_text_string(std::string_view s) {
  const bool ascii = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return "(" + pdf_literal_escape(s) + ")";
  std::string out = "<FEFF";
  char buf[8];
  for (std::size_t pos = 0; pos < s.size();) {
    char32_t cp = decode_utf8(s, pos);
    if (cp > 0xFFFF) {
      // Code points above the basic plane become a surrogate pair. U+1F600 leaves 0xF600 after the
      // subtraction; its upper bits give D83D and its low ten bits DE00.
      cp -= 0x10000;
      std::snprintf(buf, sizeof(buf), "%04X", static_cast<unsigned>(0xD800 + (cp >> 10)));
      out += buf;
      cp = 0xDC00 + (cp & 0x3FF);
    }
    std::snprintf(buf, sizeof(buf), "%04X", static_cast<unsigned>(cp));
    out += buf;
  }
  return out + ">";
}

std::string cid_widths(const TTF& font, const std::vector<bool>& used) {
  std::vector<std::string> groups;
  for (const CodeRun& r : kWidthRuns) {
    std::string g = std::to_string(r.first) + " [";
    for (int c = r.first; c <= r.last; ++c) {
      if (c != r.first) g += ' ';
      g += std::to_string(code_width(font, c, is_used(used, c)));
    }
    groups.push_back(g + "]");
  }
  // Every other code point on the pages, in runs of consecutive codes.
  const int n = static_cast<int>(std::min(used.size(), kCodePoints));
  for (int c = 0; c < n;) {
    if (!used[static_cast<std::size_t>(c)] || in_runs(c)) {
      ++c;
      continue;
    }
    std::string g = std::to_string(c) + " [";
    bool first = true;
    // A group ends at the first unused code or at one from a fixed run, because a group gives one
    // start code and then widths for consecutive codes. Used codes 171 and 187 therefore form two
    // groups.
    while (c < n && used[static_cast<std::size_t>(c)] && !in_runs(c)) {
      if (!first) g += ' ';
      first = false;
      g += std::to_string(code_width(font, c, true));
      ++c;
    }
    groups.push_back(g + "]");
  }
  return join(groups, " ");
}

std::string build_pdf(std::string_view title, const std::vector<std::string>& pages_content, const TTF& font,
                      const std::vector<bool>& used) {
  if (pages_content.empty()) throw std::invalid_argument("PDF без страниц");
  ObjectList objs;

  // /Length1 is the size of the font program before compression, which PDF requires for an
  // embedded TrueType font.
  const int font_file = objs.stream_obj(font.data, "/Length1 " + std::to_string(font.data.size()));

  // Two bytes per code, high byte first: glyph 0x0123 for code 65 puts 01 at byte 130 and 23 at
  // byte 131. Codes without a usable glyph keep the zeros and so point to glyph 0.
  std::string gid_map(2 * kCodePoints, '\0');
  const CodePointMap cmap = font.parse_cmap(font.tables());
  for (std::size_t cp = 0; cp < kCodePoints; ++cp) {
    const std::int64_t g = cmap[cp];
    if (g < 0 || g > 0xFFFF) continue;
    gid_map[2 * cp] = static_cast<char>((g >> 8) & 0xFF);
    gid_map[2 * cp + 1] = static_cast<char>(g & 0xFF);
  }
  const int cid_to_gid = objs.stream_obj(gid_map);

  const int upm = font.units_per_em;
  const int descriptor = objs.new_obj(
      "<< /Type /FontDescriptor /FontName /" + font.name + " /Flags " + std::to_string(font.flags) + " /FontBBox [" +
      std::to_string(to_glyph_space(font.bbox[0], upm)) + " " + std::to_string(to_glyph_space(font.bbox[1], upm)) +
      " " + std::to_string(to_glyph_space(font.bbox[2], upm)) + " " +
      std::to_string(to_glyph_space(font.bbox[3], upm)) + "] /ItalicAngle " + std::to_string(font.italic_angle) +
      " /Ascent " + std::to_string(to_glyph_space(font.ascent, upm)) + " /Descent " +
      std::to_string(to_glyph_space(font.descent, upm)) + " /CapHeight " +
      std::to_string(to_glyph_space(font.cap_height, upm)) + " /StemV 80 /FontFile2 " + ref(font_file) + " >>");

  const int cid_font = objs.new_obj(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + font.name +
      " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
      ref(descriptor) + " /DW 500 /W [" + cid_widths(font, used) + "] /CIDToGIDMap " + ref(cid_to_gid) + " >>");

  const int to_unicode = objs.stream_obj(to_unicode_cmap());

  // Identity-H takes each two-byte code in the page text as the CID itself. The CID is thus the
  // code point, and the map above turns it into a glyph.
  const int type0 = objs.new_obj("<< /Type /Font /Subtype /Type0 /BaseFont /" + font.name +
                                 " /Encoding /Identity-H /DescendantFonts [" + ref(cid_font) + "] /ToUnicode " +
                                 ref(to_unicode) + " >>");

  std::vector<int> contents;
  for (const std::string& page : pages_content) contents.push_back(objs.stream_obj(page));

  // Pages and its children refer to each other. The placeholder reserves the parent's number for
  // the page objects, and the real body replaces it once their numbers are known.
  const int pages_obj = objs.new_obj("PAGES_PLACEHOLDER");
  const std::string media_box = "[0 0 " + format_fixed(A4_W, 2) + " " + format_fixed(A4_H, 2) + "]";
  std::vector<std::string> kids;
  for (const int c : contents) {
    const int page = objs.new_obj("<< /Type /Page /Parent " + ref(pages_obj) + " /MediaBox " + media_box +
                                  " /Resources << /Font << /F1 " + ref(type0) + " >> >> /Contents " + ref(c) +
                                  " >>");
    kids.push_back(ref(page));
  }
  objs.replace(pages_obj, "<< /Type /Pages /Kids [" + join(kids, " ") + "] /Count " +
                              std::to_string(pages_content.size()) + " >>");
  const int catalog = objs.new_obj("<< /Type /Catalog /Pages " + ref(pages_obj) + " >>");
  const int info = objs.new_obj("<< /Title " + pdf_text_string(title) +
                                " /Creator (ZELPAN-TRV) /Producer (ZELPAN-TRV native PDF) >>");

  // The four bytes above 127 in the second line mark the file as binary for transfer tools.
  std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::vector<std::size_t> offsets;
  const auto& bodies = objs.bodies();
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    // Taken before the object header is appended, as the table must point at the object number.
    // The first object starts at byte 15, after the two header lines.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n";
    out += bodies[i];
    out += "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The count includes the free entry 0, hence the plus one here and in /Size. Every entry has to
  // be exactly 20 bytes, which is why the lines end in a space and a line break.
  out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
  char entry[32];
  for (const std::size_t off : offsets) {
    std::snprintf(entry, sizeof(entry), "%010zu 00000 n \n", off);
    out += entry;
  }
  out += "trailer << /Size " + std::to_string(bodies.size() + 1) + " /Root " + ref(catalog) + " /Info " +
         ref(info) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

void make_pdf_file(const std::filesystem::path& path, std::string_view title,
                   const std::vector<std::string>& pages_content, const TTF& font, const std::vector<bool>& used,
                   const std::stop_token& stop) {
  // Building comes before the pending file is opened, so a failure here leaves no temporary file.
  const std::string bytes = build_pdf(title, pages_content, font, used);
  PendingFile file(path, stop);
  file.write(bytes);
  // Last check before the commit: a stop seen here leaves an existing target as it was.
  stop_point(stop, kWriteStopPoint);
  file.commit();
}

}  // namespace zelpan::pdf_report
