// The text measure of a drawing on a Tk display: the widths, line heights and line extents of the fonts
// Tk really draws a DrawFont with (its family resolved to the display's stand-in, a character it lacks
// drawn from the font fontconfig finds for it). Measurements are cached (tk/fonts.h). The event-loop thread
// only.
#pragma once

#include <string_view>

#include "tk/interp.h"
#include "view/text_measure.h"

namespace zelpan::tk {

class TkTextMeasure final : public TextMeasure {
 public:
  // REQUIRES: `interp` outlives the measure.
  explicit TkTextMeasure(Interp& interp) : interp_(interp) {}
  double width(const DrawFont& font, std::string_view text) const override;
  double line_height(const DrawFont& font) const override;
  LineExtent line_extent(const DrawFont& font, std::string_view text) const override;

 private:
  Obj tk_font(const DrawFont& font) const;
  Interp& interp_;
};

}  // namespace zelpan::tk
