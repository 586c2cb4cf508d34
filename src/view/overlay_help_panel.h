// The expanded help card of the empty-monitor overlay: while a card is open, every frame ends with a veil
// over the splash and the card as a centred panel that grows out of the strip card it was opened from.
// The canvas gives no text height, so the panel's height comes from an estimate of the body's wrapped
// lines, and the body font steps down from 11 or 10 points to 9 until the panel fits the canvas. Pure
// functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "view/draw_list.h"
#include "view/overlay_help_cards.h"
#include "view/overlay_records.h"

namespace zelpan {

// The number of lines (at least 1) that `text` wraps into at `width_px` pixels in a `font_size`-point
// font, counted by characters: a character is max(6.6, 0.76 x size) pixels wide, a line holds at least 22.
// Paragraphs split at line feeds wrap greedily at white space and after a hyphen between letters; a word
// longer than a line stands alone.
int _estimate_text_lines(std::string_view text, double width_px, int font_size);

// The fully grown panel of `card` on a canvas of w x h (at least 360 x 260) and how its body font was fitted.
struct HelpPanelTarget {
  int target_w = 0;
  int target_pad = 0;
  int target_body_w = 0;
  int body_font_size = 0;
  int line_h = 0;
  int desired_h = 0;
  int target_h = 0;
  OverlayRect target;
  bool operator==(const HelpPanelTarget&) const = default;
};
HelpPanelTarget _help_panel_target(const HelpCard& card, int w, int h);

// How far the panel has grown `now` seconds on the overlay's clock: cubic ease-out over 0.2 s from
// `opened_at`; 1 when the card has no opening time.
double _help_panel_ease(std::optional<double> opened_at, double now);
// The panel between the strip card `src` and `target` at `ease`, each edge truncated toward zero.
OverlayRect _help_panel_rect(const OverlayRect& src, const OverlayRect& target, double ease);

// Draws the open card of `help` over `items` and records its panel, close, previous and next rectangles in
// `hits`. Nothing happens when no card is open or its id is unknown.
void _draw_radar_help_expanded_card(DrawList& items, OverlayHits& hits, int w, int h, std::string_view font,
                                    const OverlayHelpState& help, double now, const OverlayPalette& palette);

// The panel of `card`, the card at `position` (0-based) of `count`, as the open card of `help`.
void _draw_help_panel(DrawList& items, OverlayHits& hits, const HelpCard& card, std::size_t position, std::size_t count,
                      int w, int h, std::string_view font, const OverlayHelpState& help, double now,
                      const OverlayPalette& palette);

}  // namespace zelpan
