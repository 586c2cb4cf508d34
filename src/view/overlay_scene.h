// The splash of the empty-monitor overlay as one pure function from what a frame depends on (canvas
// size, animation phase, loaded revisions, help-card fields, clock) to a draw list and the rectangles the
// pointer handling tests: a drifting grid on a dark blue backdrop, a table in perspective with a scan
// line, the heading, a radar with the product name and the state texts, the two revision cards linked to
// it by lines with flowing dots, then the help card strip and the open card over it all. Pure functions;
// any thread.
#pragma once

#include <string>

#include "view/draw_list.h"
#include "view/overlay_records.h"
#include "view/text_measure.h"

namespace zelpan {

// Everything one frame of one canvas depends on.
struct OverlayFrame {
  long long width = 0;  // the canvas's size as reported; an unmapped canvas reports 1
  long long height = 0;
  double phase = 0.0;  // grows by 0.045 per animation tick
  EmptyMonitorState state;
  OverlayHelpState help;
  double now = 0.0;  // the clock `help.opened_at` was taken from
  // The fonts the canvas draws with; null: the estimate at the design's widths.
  const TextMeasure* measure = nullptr;
};

struct OverlayDrawing {
  DrawList items;  // in stacking order, bottom first, for a cleared canvas
  OverlayHits hits;
};

// The splash's layout quantities for a canvas reported as width x height (raised to 360 x 260).
struct SplashLayout {
  int w = 0;
  int h = 0;
  int step = 0;  // spacing of the screen grid
  int table_top = 0;
  int table_bottom = 0;
  int left = 0;
  int right = 0;
  int cx = 0;  // the radar's centre
  int cy = 0;
  int radius = 0;
  int card_w = 0;
  int card_h = 0;
  int gap = 0;
  int left_x = 0;   // left edge of the Rev01 card
  int right_x = 0;  // left edge of the Rev02 card
  int card_y = 0;   // top edge of both cards
  bool operator==(const SplashLayout&) const = default;
};
SplashLayout _splash_layout(long long width, long long height);

// The splash's texts as the fonts in use draw them, over the layout above. Where the texts fit, every
// place and size is the layout's. Otherwise: the state texts under the radar stand one under the other;
// a revision card grows to its caption, description and status line (the status line below the
// description) and keeps clear of the texts of the middle column and of the help strip; and when even that
// leaves no room, every text of the splash steps down together, a few percent at a time.
struct SplashFit {
  int heading_size = 13;
  int centre_size = 9;
  int product_size = 24;
  int title_size = 16;
  int subtitle_size = 11;
  int label_size = 20;
  int descr_size = 10;
  int status_size = 10;
  double centre_y = 0;  // the radar's state word
  double product_y = 0;
  double title_y = 0;
  double subtitle_y = 0;
  int card_w = 0;  // both revision cards
  int card_h = 0;
  int left_x = 0;
  int right_x = 0;
  int card_y = 0;
  double descr_dy = 112;  // below a card's top edge
  double status_dy = 0;
  // The table in perspective starts below the state texts, so that neither its top edge nor the scan
  // line sweeping from it crosses the last of them; at most half the table gives way.
  int table_top = 0;
};
SplashFit _fit_splash(const OverlayFrame& frame, const TextMeasure& measure);

// The splash alone, without the help strip: 116 fixed items, the grid lines and up to six dots.
DrawList _splash_scene(const OverlayFrame& frame, const OverlayPalette& palette);

// One whole frame: the splash, the strip and, while a card is open, the expanded card, with their hit
// rectangles.
OverlayDrawing _draw_empty_monitor_overlay(const OverlayFrame& frame, const OverlayPalette& palette);

}  // namespace zelpan
