// The help card strip of the empty-monitor overlay: the ten help cards as small cards in one row (wide and
// tall canvases) or two rows of five along the bottom edge, the card under the pointer pulsing a few
// pixels larger, and above them the open card (view/overlay_help_panel.h). Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "view/draw_list.h"
#include "view/overlay_records.h"
#include "view/text_measure.h"

namespace zelpan {

// Where the strip stands on a canvas of w x h (at least 360 x 260) and its font sizes in points.
struct HelpStripLayout {
  int margin_x = 0;
  int gap = 0;
  int cols = 0;
  int rows = 0;
  int card_w = 0;
  int card_h = 0;
  int detail_level = 0;  // 2: title and short text; 1: short text where the card is tall enough; 0: title
  int panel_h = 0;
  int bottom_margin = 0;
  int x0 = 0;  // left edge of the first card; negative when the strip is wider than the canvas
  int y0 = 0;
  int num_size = 0;
  int icon_size = 0;
  int title_size = 0;
  int short_size = 0;
  bool operator==(const HelpStripLayout&) const = default;
};
HelpStripLayout _help_strip_layout(int w, int h);

// The strip as the fonts in use draw it. The layout above keeps its sizes and places where the cards'
// texts fit them; otherwise the texts step down (the short text to 6 points, the title to 7; a title word
// wider than the card steps the title down before anything else) and, where even that leaves no room, the
// cards grow taller and the strip upwards. Within a card the icon, the title and the short text stand one
// under the other, each measured by how far its lines reach as drawn (an icon the font lacks comes from
// another font, whose line may reach further): a text that would run into the one above it moves down.
struct HelpStripFit {
  HelpStripLayout layout;  // card_h, panel_h, y0 and the font sizes as drawn
  bool show_short = false;
  double icon_dy = 0;             // the icon's centre below the card's top edge
  double title_dy = 0;            // the title's centre below the card's top edge
  double short_above_bottom = 0;  // the short text's centre above the card's bottom edge
  double wrap = 0;                // the width the titles and short texts are wrapped at
  std::vector<std::string> titles;  // each card's title and short text, wrapped into lines
  std::vector<std::string> shorts;
};
HelpStripFit _fit_help_strip(const TextMeasure& measure, int w, int h, std::string_view font);

// Appends the strip to `items` and rewrites `hits`: one rectangle per card in catalogue order (a hovered
// card's as grown), the four single rectangles reset, then filled again by the open card when `help` has
// one. `phase` drives the hover pulse; `now` the open card's growth.
void _draw_radar_help_cards(DrawList& items, OverlayHits& hits, int w, int h, std::string_view font,
                            const OverlayHelpState& help, double phase, double now, const OverlayPalette& palette,
                            const TextMeasure& measure = estimated_text_measure());
// The same with the strip already fitted: `fit` is _fit_help_strip(measure, w, h, font).
void _draw_radar_help_cards(DrawList& items, OverlayHits& hits, const HelpStripFit& fit, int w, int h,
                            std::string_view font, const OverlayHelpState& help, double phase, double now,
                            const OverlayPalette& palette, const TextMeasure& measure);

}  // namespace zelpan
