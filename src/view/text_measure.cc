/*
 * Turns text into lines and block sizes by asking a TextMeasure for widths and heights, so the
 * same layout code serves real fonts and the estimate. Text is split at line feeds, and each
 * paragraph is filled word by word. The fit repeats that wrapping at each font size it tries,
 * since a smaller font can break the lines elsewhere. Nothing is kept between calls.
 */
#include "view/text_measure.h"

#include <algorithm>
#include <cmath>

#include "core/text.h"

namespace zelpan {

namespace {

constexpr double kPixelsPerPoint = 96.0 / 72.0;

// One paragraph (no line feed) wrapped greedily at white space.
void wrap_paragraph(const TextMeasure& measure, const DrawFont& font, const std::u32string& paragraph,
                    double max_width, std::vector<std::string>& lines) {
  std::u32string line;
  // `i` stands at the white space before the next word, so that space can be kept if the word
  // joins the line and dropped if it starts a new one. Each turn passes at least one character, so
  // the loop ends.
  std::size_t i = 0;
  while (i < paragraph.size()) {
    std::size_t space_end = i;
    while (space_end < paragraph.size() && is_space(paragraph[space_end])) ++space_end;
    std::size_t word_end = space_end;
    while (word_end < paragraph.size() && !is_space(paragraph[word_end])) ++word_end;
    const std::u32string word = paragraph.substr(space_end, word_end - space_end);
    if (!word.empty()) {
      if (line.empty()) {
        line = word;  // a word wider than the line still takes a line of its own
      } else {
        std::u32string longer = line + paragraph.substr(i, space_end - i) + word;
        // The whole candidate line is measured again instead of adding up the widths of its words.
        if (measure.width(font, from_u32(longer)) <= max_width) {
          line = std::move(longer);
        } else {
          lines.push_back(from_u32(line));
          line = word;
        }
      }
    }
    i = word_end;
  }
  // Runs for an empty or blank paragraph too, giving one empty line, so blank lines in the text
  // survive.
  lines.push_back(from_u32(line));
}

}  // namespace

LineExtent LineExtent::joined(const LineExtent& other) const {
  return {std::max(above, other.above), std::max(below, other.below)};
}

LineExtent TextMeasure::line_extent(const DrawFont& font, std::string_view) const {
  const double half = line_height(font) / 2;
  return {half, half};
}

LineExtent block_extent(const TextMeasure& measure, const DrawFont& font, std::string_view text) {
  const auto lines = static_cast<double>(std::count(text.begin(), text.end(), '\n') + 1);
  const LineExtent line = measure.line_extent(font, text);
  // The first and the last line stand (lines - 1) / 2 lines above and below the middle.
  const double offset = (lines - 1) * measure.line_height(font) / 2;
  return {offset + line.above, offset + line.below};
}

double EstimatedTextMeasure::width(const DrawFont& font, std::string_view text) const {
  return static_cast<double>(cp_length(text)) * font.size * kPixelsPerPoint * em_per_char_;
}

double EstimatedTextMeasure::line_height(const DrawFont& font) const {
  // Size 9 gives 9 * 96 / 72 * 1.33 = 15.96, rounded to 16 pixels.
  return std::round(font.size * kPixelsPerPoint * 1.33);
}

const TextMeasure& estimated_text_measure() {
  static const EstimatedTextMeasure instance;
  return instance;
}

std::vector<std::string> wrap_words(const TextMeasure& measure, const DrawFont& font, std::string_view text,
                                    double max_width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    wrap_paragraph(measure, font, to_u32(paragraph), max_width, lines);
    if (end == std::string_view::npos) break;
    // After a final line feed `start` equals the text's length, which `substr` still accepts;
    // "a\n" therefore gives "a" and an empty line.
    start = end + 1;
  }
  return lines;
}

FittedText fit_text(const TextMeasure& measure, DrawFont font, std::string_view text, double max_width, int min_size,
                    double max_height, int max_lines) {
  FittedText out;
  const int top = font.size;
  // The lower bound never exceeds the starting size, so at least one layout is made: font 8 with
  // `min_size` 10 tries 8 alone.
  for (int size = top; size >= std::min(top, min_size); --size) {
    font.size = size;
    const std::vector<std::string> lines = wrap_words(measure, font, text, max_width);
    out = FittedText{};
    out.font = font;
    out.lines = static_cast<int>(lines.size());
    for (const std::string& line : lines) out.width = std::max(out.width, measure.width(font, line));
    out.height = out.lines * measure.line_height(font);
    out.text = join(lines, "\n");
    out.fits = out.width <= max_width && (max_height <= 0 || out.height <= max_height) &&
               (max_lines <= 0 || out.lines <= max_lines);
    if (out.fits) break;
  }
  return out;
}

// A font already at or below `min_size` keeps its size, even when the text is too wide.
int fit_line_size(const TextMeasure& measure, DrawFont font, std::string_view text, double max_width, int min_size) {
  while (font.size > min_size && measure.width(font, text) > max_width) --font.size;
  return font.size;
}

}  // namespace zelpan
