// Font descriptions with the program's family fallbacks, and text measured with the font Tk really uses.
//
// The layout was drawn around "Segoe UI". A display that lacks it gets a stand-in chosen once per process:
// among the sans-serif interface families installed that cover Cyrillic and the typographic signs the
// window writes, the one whose captions measure closest to the widths the layout was drawn for (Liberation
// Sans where it is installed; DejaVu Sans, about 12 % wider, when nothing closer is). "Arial" falls back to
// "Liberation Sans". Whatever family is found, every box that holds a text sizes itself from the measured
// text, so the choice changes how roomy the window looks, never whether a caption fits.
//
// Measurements are cached per font description and text for the life of the process (every window of the
// process shares one display). The event-loop thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tk/interp.h"
#include "view/text_measure.h"

namespace zelpan::tk {

// The family itself when the display has it (or when it has no stand-in), else its stand-in.
std::string resolve_family(Interp& interp, std::string_view family);

// A font description list {family size ?style ...?} with the family resolved; size in points.
Obj font(Interp& interp, std::string_view family, int size, std::initializer_list<std::string_view> styles = {});
Obj font(Interp& interp, std::string_view family, int size, const std::vector<std::string_view>& styles);

// The candidates for "Segoe UI", closest in width first, and the average width of one character of the
// window's captions in each, in ems (the sample's width at 100 pixels divided by 100 and by its length).
struct FamilyWidth {
  std::string family;
  double em_per_char = 0;
};
// The installed candidates that cover Cyrillic and the window's signs, measured, closest to the design first.
std::vector<FamilyWidth> stand_in_candidates(Interp& interp);

// Makes `stand_in` the family drawn for `family` from now on (an empty `stand_in` chooses again), so that
// tests can lay the window out in the widest stand-in too. Measurements already cached stay valid: they
// are kept per resolved family.
void override_stand_in(std::string_view family, std::string stand_in);

// The width in pixels of `text` (one line) drawn in `font`, as Tk measures it.
int measure_text(Interp& interp, const Obj& font, std::string_view text);

struct FontMetrics {
  int ascent = 0;
  int descent = 0;
  int linespace = 0;  // the height of one line
};
FontMetrics font_metrics(Interp& interp, const Obj& font);

// How far one line of `text` drawn in `font` reaches above and below the centre of the line Tk gives it.
// Tk gives every line the ascent and descent of the font's own face, but draws a character that face
// lacks, on the same baseline, from the face fontconfig finds for it, whose ascent or descent may be
// larger: the extent takes the largest of them. Only the characters the font's own faces do not all hold
// are looked up, each once per font.
LineExtent line_extent(Interp& interp, const Obj& font, std::string_view text);

}  // namespace zelpan::tk
