// The expanded help card of the empty-monitor overlay: while a card is open, every frame ends with a veil
// over the splash and the card as a centred panel that grows out of the strip card it was opened from.
// The canvas gives no text height, so the panel's height comes from the body wrapped with the font in use,
// and the body font steps down from 11 or 10 points to 9 until the panel fits the canvas (a panel whose
// body still does not fit grows towards the canvas's height where that makes room). Every other text of the
// panel is measured too and steps down, or wraps, where its place is too small for it. Pure functions; any
// thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "view/draw_list.h"
#include "view/overlay_help_cards.h"
#include "view/overlay_records.h"
#include "view/text_measure.h"

namespace zelpan {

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
  int note_h = 0;         // the note box's height: 30, or more for a note of more lines; 0 without a note
  std::string body;       // the body wrapped at target_body_w in body_font_size
  std::string note;       // the note wrapped at target_body_w - 32
  int note_font_size = 0;
  bool operator==(const HelpPanelTarget&) const = default;
};
HelpPanelTarget _help_panel_target(const HelpCard& card, int w, int h,
                                   const TextMeasure& measure = estimated_text_measure(),
                                   std::string_view font = kOverlayFont);

// How far the panel has grown `now` seconds on the overlay's clock: cubic ease-out over 0.2 s from
// `opened_at`; 1 when the card has no opening time.
double _help_panel_ease(std::optional<double> opened_at, double now);
// The panel between the strip card `src` and `target` at `ease`, each edge truncated toward zero.
OverlayRect _help_panel_rect(const OverlayRect& src, const OverlayRect& target, double ease);

// Draws the open card of `help` over `items` and records its panel, close, previous and next rectangles in
// `hits`. Nothing happens when no card is open or its id is unknown.
void _draw_radar_help_expanded_card(DrawList& items, OverlayHits& hits, int w, int h, std::string_view font,
                                    const OverlayHelpState& help, double now, const OverlayPalette& palette,
                                    const TextMeasure& measure = estimated_text_measure());

// The panel of `card`, the card at `position` (0-based) of `count`, as the open card of `help`.
void _draw_help_panel(DrawList& items, OverlayHits& hits, const HelpCard& card, std::size_t position, std::size_t count,
                      int w, int h, std::string_view font, const OverlayHelpState& help, double now,
                      const OverlayPalette& palette, const TextMeasure& measure = estimated_text_measure());

}  // namespace zelpan
