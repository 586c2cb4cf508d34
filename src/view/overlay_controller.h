// The empty-monitor overlay's behaviour without Tk: one canvas per table mode shown while the window holds
// no comparison result and hidden once it does, a 60 ms animation clock on the window's scheduler, and the
// help cards that open from the strip, page with wrap-around and close. The canvases are reached only
// through OverlayCanvasSink, which the Tk side implements over a real canvas.
//
// Pointer handling is one click and one motion handler per canvas that test the rectangles of the canvas's
// last frame. The help fields are one set per window: an open card is open on both canvases.
//
// The event-loop thread only. REQUIRES: the run state, the scheduler and the clock outlive the controller.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/scheduler.h"
#include "view/draw_list.h"
#include "view/overlay_records.h"
#include "view/run_state.h"
#include "view/text_measure.h"

namespace zelpan {

// One table mode's overlay canvas as the controller uses it. Any call may throw; the controller says at
// each use what a failure does.
class OverlayCanvasSink {
 public:
  virtual ~OverlayCanvasSink() = default;
  // False once the canvas's window has been destroyed (its table was rebuilt).
  virtual bool exists() = 0;
  // The canvas's width and height in pixels as the toolkit reports them.
  virtual std::pair<long long, long long> size() = 0;
  // Lays the canvas over its table again (as it was first laid out) and raises it above its siblings.
  virtual void show() = 0;
  // Takes the canvas off its table, keeping what is needed to show it again.
  virtual void hide() = 0;
  // Deletes every item of the canvas and creates `items` in order.
  virtual void draw(const DrawList& items) = 0;
  // Sets the canvas's mouse cursor ("arrow", "hand2").
  virtual void set_cursor(std::string_view cursor) = 0;
  // Gives the canvas the keyboard focus, so that Left, Right and Escape reach it.
  virtual void focus() = 0;
  // The fonts the canvas draws its texts with; the estimate at the design's widths unless the canvas knows.
  virtual const TextMeasure& text_measure() { return estimated_text_measure(); }
};

class EmptyMonitorOverlayController {
 public:
  // The period of the animation clock and the phase it adds per tick.
  static constexpr int kTickMs = 60;
  static constexpr double kPhaseStep = 0.045;

  EmptyMonitorOverlayController(const RunState& state, Scheduler& scheduler, const Clock& clock,
                                OverlayPalette palette = {});
  // Cancels a pending tick.
  ~EmptyMonitorOverlayController();
  EmptyMonitorOverlayController(const EmptyMonitorOverlayController&) = delete;
  EmptyMonitorOverlayController& operator=(const EmptyMonitorOverlayController&) = delete;

  // Takes the canvas of `mode` (replacing the one that mode had), clears the hovered card and
  // synchronises. The canvas is already laid out over its table and bound.
  void _create_empty_monitor_overlay(std::string_view mode, std::unique_ptr<OverlayCanvasSink> canvas);

  // Shows and redraws every live canvas while no result is held, and starts the clock; otherwise hides
  // them, closes an open card and stops the clock. Nothing happens before the first canvas exists. A
  // canvas that fails is skipped.
  void _sync_empty_monitor_overlay();

  // Sets the next tick unless one is pending.
  void _ensure_empty_monitor_animation();
  // Cancels the pending tick, if any.
  void _stop_empty_monitor_animation();
  // The tick: advances the phase and redraws every canvas, then sets the next tick; with a result held it
  // synchronises (which hides) and sets none. A redraw that throws ends the tick with no next one set.
  void _animate_empty_monitor_overlay();

  // Redraws the canvas of `mode` from the current fields and keeps the rectangles of that frame. A mode
  // without a live canvas is left alone; a failure of the drawing itself reaches the caller.
  void _draw_empty_monitor_overlay(std::string_view mode);

  // Opens `card_id` growing from `source_rect`, focuses the canvas of `mode` and redraws every canvas. An
  // unknown id changes nothing.
  void _open_empty_monitor_help_card(std::string_view mode, std::string_view card_id,
                                     std::optional<OverlayRect> source_rect = std::nullopt);
  // Closes the open card and redraws every canvas. True ("break") when a card was open; false when there
  // was none and nothing happened.
  bool _close_empty_monitor_help_card();
  // Pages to the previous (-1) or next (1) card, wrapping at both ends, and redraws every canvas. True
  // ("break") when it paged; false when no card is open.
  bool _navigate_empty_monitor_help_card(int direction);

  // A left click at (x, y) on the canvas of `mode`. While a card is open: its close, previous and next
  // buttons act, a click on the rest of it is swallowed, a click elsewhere closes it; otherwise a click on
  // a strip card opens it. True ("break") when the click was handled, false when it is to pass on (also
  // whenever a result is held).
  bool _on_empty_monitor_canvas_click(std::string_view mode, double x, double y);
  // Pointer motion over the canvas of `mode`: a hand cursor over the open card's buttons or a strip card,
  // and the hovered strip card highlighted (one redraw of this canvas when it changes).
  void _on_empty_monitor_canvas_motion(std::string_view mode, double x, double y);
  // The pointer left the canvas of `mode`: arrow cursor, and no hovered card.
  void _on_empty_monitor_canvas_leave(std::string_view mode);

  double phase() const { return phase_; }
  const OverlayHelpState& help() const { return help_; }
  bool animation_pending() const { return anim_job_ != 0; }
  // The rectangles of the last frame drawn on the canvas of `mode`; null for a mode without a canvas.
  // Valid until the next canvas is created.
  const OverlayHits* hits(std::string_view mode) const;

 private:
  struct Entry {
    std::string mode;
    std::unique_ptr<OverlayCanvasSink> canvas;
    OverlayHits hits;
  };

  Entry* entry(std::string_view mode);
  bool live(Entry& e);
  void redraw_all();

  const RunState& state_;
  Scheduler& scheduler_;
  const Clock& clock_;
  const OverlayPalette palette_;
  std::vector<Entry> overlays_;  // in order of first creation
  Scheduler::Handle anim_job_ = 0;
  double phase_ = 0.0;
  OverlayHelpState help_;
};

}  // namespace zelpan
