// Text measured with the font in use, for drawings that place texts in boxes of their own (the overlay's
// cards and panel): the width of a line, the height of a line and how far a line's characters reach above
// and below it, behind an interface that the Tk side answers with the display's real fonts and that tests
// answer with an estimate. On top of it, word wrapping that never breaks a word, and a fit that steps a
// font down until a text fits its box.
// The functions are pure; a measure is used on the thread that owns it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "view/draw_list.h"

namespace zelpan {

// The average width, in ems, of one character of the window's captions as "Segoe UI", the font the layout
// was drawn for, draws them.
inline constexpr double kDesignEmPerChar = 0.54;

// How far one drawn line reaches above and below its centre line, in pixels (a canvas text anchored at its
// centre stands on that line).
struct LineExtent {
  double above = 0;
  double below = 0;
  double height() const { return above + below; }
  // The reach of both this line and `other`, as of two lines drawn on one centre line.
  LineExtent joined(const LineExtent& other) const;
  bool operator==(const LineExtent&) const = default;
};

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // The width in pixels of `text` drawn on one line in `font`.
  virtual double width(const DrawFont& font, std::string_view text) const = 0;
  // The height in pixels of one line of `font` (what a canvas text item gives each line).
  virtual double line_height(const DrawFont& font) const = 0;
  // How far `text` drawn on one line in `font` reaches above and below the line's centre: the line of
  // `font` itself and, where a character is drawn from another font (one `font` lacks it in, a symbol
  // say), that font's line on the same baseline, which may reach higher or lower. By default the line of
  // `font` alone, half its height each way.
  virtual LineExtent line_extent(const DrawFont& font, std::string_view text) const;
};

// A measure without a display: every character `em_per_char` of an em wide and a line 1.33 em high, the
// font size in points taken at 96 pixels per inch. The default width is that of the font the window's
// layout was drawn for.
class EstimatedTextMeasure final : public TextMeasure {
 public:
  explicit EstimatedTextMeasure(double em_per_char = kDesignEmPerChar) : em_per_char_(em_per_char) {}
  double width(const DrawFont& font, std::string_view text) const override;
  double line_height(const DrawFont& font) const override;

 private:
  double em_per_char_;
};

// The estimate at the design's widths, for drawing without a display.
const TextMeasure& estimated_text_measure();

// The extent of the block of lines `text` (split at its line feeds) about the block's middle: the first
// line's reach above and the last line's below, each line `line_height` high. A character drawn from
// another font counts on every line, so that a block never reaches further than this.
LineExtent block_extent(const TextMeasure& measure, const DrawFont& font, std::string_view text);

// The lines of `text` wrapped at `max_width` pixels in `font`: the line feeds of the text stay, and each
// paragraph breaks only at white space, as many words on a line as fit (the white space between them kept,
// at the ends of a line dropped). A word wider than `max_width` stands on a line of its own, whole.
std::vector<std::string> wrap_words(const TextMeasure& measure, const DrawFont& font, std::string_view text,
                                    double max_width);

// A text laid out for a box: its lines joined by line feeds, the font they were laid out in, and the
// size of the block.
struct FittedText {
  std::string text;
  DrawFont font;
  int lines = 0;
  double width = 0;   // of the widest line
  double height = 0;  // lines x line height
  bool fits = false;  // every line within the width, and the block within the height and line count asked
};

// `text` wrapped at `max_width` in `font`, the size stepped down a point at a time (to `min_size` at the
// least) until it fits: no line wider than `max_width`, at most `max_height` pixels high (0: any height)
// and at most `max_lines` lines (0: any number). The first size that fits; the one at `min_size` when none
// does.
FittedText fit_text(const TextMeasure& measure, DrawFont font, std::string_view text, double max_width, int min_size,
                    double max_height = 0, int max_lines = 0);

// The size in points (from font.size down to `min_size`) at which one line of `text` is at most
// `max_width` wide; `min_size` when even that is wider.
int fit_line_size(const TextMeasure& measure, DrawFont font, std::string_view text, double max_width, int min_size);

}  // namespace zelpan
