// Reading a draw list in tests: an item's option and the text item that shows a given text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "view/draw_list.h"
#include "view/text_measure.h"

namespace zelpan::testing {

// The estimate at the design's widths, but every sign from the arrows on (U+2190 and above: arrows, the
// help cards' icons, the tick, the pencil) drawn from another face whose line reaches a fifth of a line
// higher and a third lower, as a symbol font's does beside an interface font.
class TallSignsMeasure final : public TextMeasure {
 public:
  double width(const DrawFont& font, std::string_view text) const override;
  double line_height(const DrawFont& font) const override;
  LineExtent line_extent(const DrawFont& font, std::string_view text) const override;

 private:
  EstimatedTextMeasure design_;
};

// The value of an option of the item, or "<absent>" when it does not carry it.
std::string opt(const DrawItem& item, const char* name);

// The first text item showing exactly `text`, or null.
const DrawItem* find_text(const DrawList& items, std::string_view text);

// The texts of a drawing on a canvas of w x h as `measure` sizes them (each as far as its lines reach,
// a character from another face included): two whose boxes overlap, or one
// outside its card (the last rounded shape drawn before it that holds its anchor point; the canvas for a
// text outside every card). Texts under a veil (a stippled rectangle) are left out. One line per fault.
std::vector<std::string> text_fit_problems(const DrawList& items, const TextMeasure& measure, double w, double h);

}  // namespace zelpan::testing
