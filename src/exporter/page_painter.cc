/*
 * Turns drawing calls into PDF operator text, appended to `parts` in call order. Text is cleaned,
 * mapped by painted() and written as hexadecimal codes, while used_ records the codes shown.
 * Measuring goes through the same painted() mapping, so the widths used for wrapping belong to the
 * characters that are printed.
 */
#include "exporter/page_painter.h"

#include "core/numbers.h"
#include "core/text.h"

namespace zelpan::pdf_report {

namespace {

std::string num(double v) { return format_fixed(v, 2); }

// The code that is painted for a character: a line feed as a blank, beyond the plane as U+FFFD.
char32_t painted(char32_t cp) {
  if (cp == U'\n') return U' ';
  // Keeps each code within the four hexadecimal digits that pdf_escape_text() writes.
  if (cp > 0xFFFF) return 0xFFFD;
  return cp;
}

}  // namespace

std::string rgb(Rgb c) {
  return format_fixed(c.r / 255.0, 4) + " " + format_fixed(c.g / 255.0, 4) + " " + format_fixed(c.b / 255.0, 4);
}

std::string pdf_escape_text(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Four digits per input byte is an upper bound, as a UTF-8 character takes at least one byte.
  out.reserve(s.size() * 4);
  for (std::size_t pos = 0; pos < s.size();) {
    const char32_t cp = painted(decode_utf8(s, pos));
    // Takes the digits from the highest down: U+0416 gives 0, 4, 1, 6 at shifts 12, 8, 4 and 0.
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
  }
  return out;
}

std::string footer_contact_line(const ContactSettings& contacts) {
  std::vector<std::string> bits;
  // Trimming comes before the test, so a setting made only of blanks adds nothing to the line.
  if (const auto site = trim(contacts.website); !site.empty()) bits.push_back("Сайт программы: " + std::string(site));
  if (const auto mail = trim(contacts.support_email); !mail.empty()) {
    bits.push_back("Почта разработчика: " + std::string(mail));
  }
  return join(bits, " · ");
}

Canvas::Canvas(const DummyPdf& doc, const ContactSettings& contacts)
    : pdf(doc), title(doc.title), contact_line_(footer_contact_line(contacts)) {}

void Canvas::cmd(std::string s) { parts.push_back(std::move(s)); }

void Canvas::color(Rgb c) { cmd(rgb(c) + " rg\n"); }

void Canvas::stroke_color(Rgb c) { cmd(rgb(c) + " RG\n"); }

void Canvas::rect(double x, double y0, double w, double h, std::optional<Rgb> fill, std::optional<Rgb> stroke,
                  double lw) {
  // Colours are set before the path begins, because PDF allows no colour operators between
  // building a path and painting it.
  if (fill) color(*fill);
  if (stroke) stroke_color(*stroke);
  const char* op = (fill && stroke) ? "B" : fill ? "f" : "S";
  cmd(num(lw) + " w " + num(x) + " " + num(y0) + " " + num(w) + " " + num(h) + " re " + op + "\n");
}

void Canvas::line(double x1, double y1, double x2, double y2, Rgb c, double lw) {
  stroke_color(c);
  cmd(num(lw) + " w " + num(x1) + " " + num(y1) + " m " + num(x2) + " " + num(y2) + " l S\n");
}

void Canvas::text(double x, double y0, std::string_view s, double size, Rgb c, bool bold) {
  const std::string cleaned = clean_text(s);
  if (cleaned.empty()) return;
  color(c);
  const std::string hex = pdf_escape_text(cleaned);
  // Marks the painted codes rather than the source characters, so the record matches the
  // hexadecimal string exactly.
  for (std::size_t pos = 0; pos < cleaned.size();) used_[painted(decode_utf8(cleaned, pos))] = true;
  // Head and tail are shared by both printings, so the bold copy differs only in its x position.
  const std::string head = "BT /F1 " + num(size) + " Tf 1 0 0 1 ";
  const std::string tail = " " + num(y0) + " Tm <" + hex + "> Tj ET\n";
  cmd(head + num(x) + tail);
  if (bold) cmd(head + num(x + 0.25) + tail);
}

double Canvas::text_width(std::string_view s, double size) const {
  const std::vector<int>& widths = pdf.font->widths;
  double total = 0;
  for (std::size_t pos = 0; pos < s.size();) {
    const char32_t cp = painted(decode_utf8(s, pos));
    // A code past the end of the width table counts as kDefaultWidth.
    total += cp < widths.size() ? widths[cp] : kDefaultWidth;
  }
  // Widths are in thousandths of the font size: three characters of 500 at size 10 give 1500 * 10
  // / 1000 = 15 points.
  return total * size / 1000.0;
}

std::vector<std::string> Canvas::wrap(std::string_view s, double width, double size) const {
  const std::string cleaned = clean_text(s);
  std::vector<std::string> lines;
  if (cleaned.empty()) return lines;
  std::string current;
  std::size_t start = 0;
  // The last word ends at size(), which sets start to size() + 1 and ends the loop. For "ab cd"
  // start goes 0, 3, 6.
  while (start <= cleaned.size()) {
    std::size_t blank = cleaned.find(' ', start);
    if (blank == std::string::npos) blank = cleaned.size();
    const std::string_view word = std::string_view(cleaned).substr(start, blank - start);
    start = blank + 1;
    std::string trial = current.empty() ? std::string(word) : current + " " + std::string(word);
    if (text_width(trial, size) <= width) {
      current = std::move(trial);
    } else if (!current.empty()) {
      // The word that did not fit starts the next line without being measured alone; if it is too
      // wide, it stays whole and is pushed when the next word arrives or after the loop.
      lines.push_back(std::move(current));
      current = std::string(word);
    } else {
      current = std::move(trial);
    }
  }
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace zelpan::pdf_report
