/*
 * Judges from a draw list alone, with nothing rendered, whether its texts fit where they are
 * placed. text_fit_problems walks the items in drawing order, keeps the boxes of cards and texts
 * met so far, and compares each new text with both. All text sizes come from the TextMeasure
 * passed in, so the same drawing can be checked again under TallSignsMeasure, whose lines reach
 * further around signs.
 */
#include "support/draw_items.h"

#include <algorithm>
#include <sstream>

#include "core/text.h"
#include "support/text_box.h"

namespace zelpan::testing {

std::string opt(const DrawItem& item, const char* name) {
  const std::string* v = item.option(name);
  return v ? *v : "<absent>";
}

const DrawItem* find_text(const DrawList& items, std::string_view text) {
  for (const DrawItem& item : items) {
    if (item.kind == DrawKind::kText && opt(item, "text") == text) return &item;
  }
  return nullptr;
}

double TallSignsMeasure::width(const DrawFont& font, std::string_view text) const { return design_.width(font, text); }

double TallSignsMeasure::line_height(const DrawFont& font) const { return design_.line_height(font); }

// One sign anywhere in the text raises the whole extent. With a line height of 20, plain text
// reaches 10 above and 10 below the middle, text with an arrow 14 and 16.8.
LineExtent TallSignsMeasure::line_extent(const DrawFont& font, std::string_view text) const {
  const double line = line_height(font);
  const std::u32string chars = to_u32(text);
  const bool sign = std::any_of(chars.begin(), chars.end(), [](char32_t c) { return c >= 0x2190; });
  return sign ? LineExtent{line * (0.5 + 0.2), line * (0.5 + 0.34)} : LineExtent{line / 2, line / 2};
}

namespace {

// Needs at least one x, y pair, because the first point seeds the box.
TextBox coords_box(const DrawItem& item) {
  TextBox b{item.coords[0], item.coords[1], item.coords[0], item.coords[1]};
  for (std::size_t i = 0; i + 1 < item.coords.size(); i += 2) {
    b.x1 = std::min(b.x1, item.coords[i]);
    b.x2 = std::max(b.x2, item.coords[i]);
    b.y1 = std::min(b.y1, item.coords[i + 1]);
    b.y2 = std::max(b.y2, item.coords[i + 1]);
  }
  return b;
}

TextBox text_box(const DrawItem& item, const TextMeasure& measure) {
  const std::string text = opt(item, "text");
  double w = 0;
  int lines = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    // When no newline is left, substr gets npos and takes the rest. "a\n" therefore counts as two
    // lines, the second empty.
    w = std::max(w, measure.width(*item.font, text.substr(start, end == std::string::npos ? end : end - start)));
    ++lines;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const double h = lines * measure.line_height(*item.font);
  // Tk's anchors: "center" or a compass point (n, ne, e, se, s, sw, w, nw).
  std::string anchor = opt(item, "anchor");
  // "center" must be cleared before the letter searches below, since its own 'n' and 'e' would
  // read as north-east.
  if (anchor == "center" || anchor == "<absent>") anchor.clear();
  const double x = item.coords[0], y = item.coords[1];
  // With x = 100 and w = 40, a west anchor puts the left edge at 100, an east one at 60 and a
  // centred one at 80.
  const double left = anchor.find('w') != std::string::npos ? x : anchor.find('e') != std::string::npos ? x - w : x - w / 2;
  const double top = anchor.find('n') != std::string::npos ? y : anchor.find('s') != std::string::npos ? y - h : y - h / 2;
  // The block's lines as drawn: a character from another face may reach past them.
  const LineExtent reach = block_extent(measure, *item.font, text);
  const double middle = top + h / 2;
  return {left, middle - reach.above, left + w, middle + reach.below};
}

std::string describe(const std::string& text, const TextBox& b) {
  std::ostringstream os;
  std::string one_line = text;
  std::replace(one_line.begin(), one_line.end(), '\n', '|');
  os << "\"" << one_line << "\" " << b;
  return os.str();
}

}  // namespace

std::vector<std::string> text_fit_problems(const DrawList& items, const TextMeasure& measure, double w, double h) {
  // Starts after the last stippled rectangle, so cards drawn under a veil are dropped along with
  // the texts.
  std::size_t first = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind == DrawKind::kRectangle && items[i].option("stipple") != nullptr) first = i + 1;
  }
  const TextBox whole{0, 0, w, h};
  std::vector<std::pair<std::string, TextBox>> texts;
  std::vector<TextBox> cards;
  std::vector<std::string> out;
  for (std::size_t i = first; i < items.size(); ++i) {
    const DrawItem& item = items[i];
    if (item.kind == DrawKind::kPolygon && opt(item, "smooth") == "1") {
      cards.push_back(coords_box(item));
      continue;
    }
    if (item.kind != DrawKind::kText || opt(item, "text").empty()) continue;
    const std::string text = opt(item, "text");
    const TextBox box = text_box(item, measure);
    const TextBox* card = &whole;
    // Searched backwards so that, of nested cards, the one drawn last is chosen.
    for (auto c = cards.rbegin(); c != cards.rend(); ++c) {
      if (c->holds(item.coords[0], item.coords[1])) {
        card = &*c;
        break;
      }
    }
    if (!box.inside(*card)) out.push_back(describe(text, box) + " runs out of its card " + describe("", *card));
    // Only earlier texts are in the list, so each overlapping pair is reported once.
    for (const auto& [other, other_box] : texts) {
      if (box.overlaps(other_box)) out.push_back(describe(text, box) + " overlaps " + describe(other, other_box));
    }
    texts.emplace_back(text, box);
  }
  return out;
}

}  // namespace zelpan::testing
