// The page painter of the inspector PDF: drawing calls become the text of PDF content-stream operators,
// one text per page, with the single embedded font "/F1". Coordinates are points from the lower-left
// corner of an A4 page. Besides the primitives (colours, rectangles, lines, one line of text) it measures
// and wraps text with the font's advance widths, and holds the report's page layout: header and footer
// bands, title, meta line, context box and cards, beginning a new page whenever the next element would
// come closer than 38 points to the bottom edge.
//
// One painter serves one report on one thread; the font record is only read and must outlive it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/contact_settings.h"
#include "exporter/report_palette.h"
#include "exporter/report_text.h"
#include "exporter/ttf_font.h"

namespace zelpan::pdf_report {

// What the painter knows of the document: the font and the display title.
struct DummyPdf {
  const TTF* font = nullptr;
  std::string title;
};

// The three colour operands, each component / 255 with four decimals: "0.2902 0.5176 0.8863".
std::string rgb(Rgb c);

// Each character as four upper-case hexadecimal digits of its code point (one Identity-H code). A line
// feed is shown as a blank; a character beyond U+FFFF as U+FFFD, the replacement character.
std::string pdf_escape_text(std::string_view s);

// The footer's contact line: "Сайт программы: …" and "Почта разработчика: …", each only when its
// setting is not empty, joined by " · ".
std::string footer_contact_line(const ContactSettings& contacts);

class Canvas {
 public:
  // REQUIRES: pdf.font is not null and outlives the painter.
  explicit Canvas(const DummyPdf& pdf, const ContactSettings& contacts = {});
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Primitives. Every operator line ends with a line feed and is ASCII.
  void cmd(std::string s);
  void color(Rgb c);
  void stroke_color(Rgb c);
  // Filled (f), outlined (S, also with neither colour given) or both (B); the line width is always written.
  void rect(double x, double y, double w, double h, std::optional<Rgb> fill = std::nullopt,
            std::optional<Rgb> stroke = std::nullopt, double lw = 0.6);
  void line(double x1, double y1, double x2, double y2, Rgb c = LINE, double lw = 0.6);
  // One line of cleaned text with its baseline at (x, y); nothing at all when cleaning empties it.
  // Bold is the same text printed again a quarter point to the right.
  void text(double x, double y, std::string_view s, double size = 9, Rgb c = TEXT, bool bold = false);

  // Width of `s` (not cleaned) at `size` points, from the font's widths. A line feed measures as a blank
  // and a character beyond U+FFFF as U+FFFD, as they are painted.
  double text_width(std::string_view s, double size) const;
  // `s` cleaned and broken greedily at blanks into lines no wider than `width`; a word wider than the
  // line stands alone, unbroken. Empty for an empty text.
  std::vector<std::string> wrap(std::string_view s, double width, double size) const;

  // Layout. `version` is shown in the header band of every page begun.
  void header(std::string_view version);
  void footer();
  void new_page(std::string_view version);
  void ensure(double need_h, std::string_view version);
  void h1(std::string_view s, std::string_view version);
  void meta_line(std::string_view s, std::string_view version);
  void context_box(const std::vector<std::string>& lines, std::string_view version);
  // One card. A card taller than a page is split; each further part repeats the title with
  // " (продолжение)".
  void block(std::string_view title, const std::vector<TextTag>& body, std::string_view version,
             std::string_view risk_tag = {});
  // Closes the last page and returns every page's operator text. REQUIRES: called once.
  std::vector<std::string> finish(std::string_view version);

  // Code points shown on the pages so far (after cleaning and escaping), indexed by code point.
  const std::vector<bool>& used_code_points() const { return used_; }

  DummyPdf pdf;
  std::vector<std::string> parts;
  double y = A4_H - 44;
  int page_no = 1;
  std::vector<std::string> pages;
  std::string title;

 private:
  struct CardRow {
    std::string text;  // empty: a body line that wrapped to nothing, still 10 points high
    Rgb color;
  };
  void draw_card(std::string_view title_text, const std::vector<CardRow>& rows, std::size_t first,
                 std::size_t count, Rgb card_color, Rgb title_color);

  std::string contact_line_;
  std::vector<bool> used_ = std::vector<bool>(kCodePoints, false);
};

}  // namespace zelpan::pdf_report
