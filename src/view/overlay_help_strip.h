// The help card strip of the empty-monitor overlay: the ten help cards as small cards in one row (wide and
// tall canvases) or two rows of five along the bottom edge, the card under the pointer pulsing a few
// pixels larger, and above them the open card (view/overlay_help_panel.h). Pure functions; any thread.
#pragma once

#include <string_view>

#include "view/draw_list.h"
#include "view/overlay_records.h"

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

// Appends the strip to `items` and rewrites `hits`: one rectangle per card in catalogue order (a hovered
// card's as grown), the four single rectangles reset, then filled again by the open card when `help` has
// one. `phase` drives the hover pulse; `now` the open card's growth.
void _draw_radar_help_cards(DrawList& items, OverlayHits& hits, int w, int h, std::string_view font,
                            const OverlayHelpState& help, double phase, double now, const OverlayPalette& palette);

}  // namespace zelpan
