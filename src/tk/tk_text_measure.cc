/*
 * Builds the Tk font value afresh for each query and hands it to the measuring helpers, so all
 * three answers rest on one conversion.
 */
#include "tk/tk_text_measure.h"

#include "tk/fonts.h"

namespace zelpan::tk {

Obj TkTextMeasure::tk_font(const DrawFont& font) const {
  // The qualifier is needed because the parameter hides the function.
  return font.bold ? tk::font(interp_, font.family, font.size, {"bold"}) : tk::font(interp_, font.family, font.size);
}

double TkTextMeasure::width(const DrawFont& font, std::string_view text) const {
  return measure_text(interp_, tk_font(font), text);
}

double TkTextMeasure::line_height(const DrawFont& font) const { return font_metrics(interp_, tk_font(font)).linespace; }

LineExtent TkTextMeasure::line_extent(const DrawFont& font, std::string_view text) const {
  return tk::line_extent(interp_, tk_font(font), text);
}

}  // namespace zelpan::tk
