// The records the empty-monitor overlay shares between its drawing, its pointer handling and its
// lifecycle: hit rectangles, the help-card fields of the window, the splash's text state, the palette it
// draws with, and the rule that decides whether the overlay shows. Plain data and pure functions; any
// thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "view/run_state.h"

namespace zelpan {

// A rectangle in a canvas's pixel coordinates: left, top, right, bottom (the coordinates of the canvas's
// mouse events). Never normalised: one with x1 > x2 or y1 > y2 contains no point.
struct OverlayRect {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
  bool operator==(const OverlayRect&) const = default;
};

// x1 <= x <= x2 and y1 <= y <= y2: all four edges belong to the rectangle. False for no rectangle.
bool _point_in_rect(double x, double y, const std::optional<OverlayRect>& rect);

// One strip card as drawn in the last frame, with the id of its help card.
struct HelpCardHit {
  OverlayRect rect;
  std::string id;
  bool operator==(const HelpCardHit&) const = default;
};

// What one canvas's last frame shows where the pointer can act on it. The four single rectangles are
// none whenever no card is open.
struct OverlayHits {
  std::vector<HelpCardHit> help_card_rects;  // strip order; earlier pairs win where they overlap
  std::optional<OverlayRect> help_close_rect;
  std::optional<OverlayRect> help_prev_rect;
  std::optional<OverlayRect> help_next_rect;
  std::optional<OverlayRect> help_panel_rect;  // the expanded card as drawn, mid-growth included
  bool operator==(const OverlayHits&) const = default;
};

// The help-card fields, one set per window, shared by the canvases of both table modes.
struct OverlayHelpState {
  std::optional<std::string> active;  // the open card; an empty id counts as none
  std::optional<std::string> hover;   // the strip card under the pointer while no card is open
  // When the open card was opened or paged to, on the overlay's clock (seconds); none draws the card
  // fully grown.
  std::optional<double> opened_at;
  // The strip card the open card grows from; none after paging.
  std::optional<OverlayRect> source_rect;

  bool has_active() const { return active.has_value() && !active->empty(); }
};

// Which revisions are loaded, and the three texts of the splash that follow from that.
struct EmptyMonitorState {
  bool rev01_loaded = false;
  bool rev02_loaded = false;
  std::string title;
  std::string subtitle;
  std::string center_state;
  bool operator==(const EmptyMonitorState&) const = default;
};

// Both loaded: "READY"; Rev01 alone: "REV01 OK"; otherwise, Rev02 alone included: "STANDBY".
EmptyMonitorState _empty_monitor_state(bool rev01_loaded, bool rev02_loaded);
EmptyMonitorState _empty_monitor_state(const RunState& state);

// True while the window holds no comparison result; any result hides the overlay, one whose lists are all
// empty included.
bool _empty_monitor_visible(const RunState& state);

// The window colours the overlay blends from.
struct OverlayPalette {
  std::string PANEL = "#171B22";
  std::string BG = "#0d0c0b";
  std::string BORDER = "#7fa2cb";
  std::string ACCENT = "#2f5aa6";
};

// The font family of every overlay text.
inline constexpr const char* kOverlayFont = "Segoe UI";

}  // namespace zelpan
