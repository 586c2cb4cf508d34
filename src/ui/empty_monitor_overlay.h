// The empty-monitor overlay: while the window holds no comparison result, each monitor table is covered by
// an animated canvas splash (a perspective table, a radar, two revision cards) whose texts follow which
// revisions are loaded, with a strip of ten help cards that open, page and close with the mouse and the
// keyboard. What is drawn and how the overlay behaves is the controller's (view/overlay_controller.h);
// this area makes the canvases, binds them and sends the controller's draw lists to them.
//
// One canvas per table mode, made again with every table build. The event-loop thread only.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "tk/widget.h"
#include "ui/window_context.h"
#include "view/overlay_controller.h"

namespace zelpan {

class EmptyMonitorOverlay {
 public:
  explicit EmptyMonitorOverlay(WindowContext& ctx);
  EmptyMonitorOverlay(const EmptyMonitorOverlay&) = delete;
  EmptyMonitorOverlay& operator=(const EmptyMonitorOverlay&) = delete;

  // The overlay of `mode` over the table in `parent`, laid out as the table is: "grid" covers the grid
  // cell (0, 0) of `parent`, "place" covers all of `parent`.
  void _create_empty_monitor_overlay(const tk::Widget& parent, const std::string& mode, std::string_view geometry);
  // Shows or hides the overlays as the window's state asks, and redraws them.
  void _sync_empty_monitor_overlay();
  // Escape on the root window closes an open help card. Bound once, when the window is built.
  void bind_root_escape();

  EmptyMonitorOverlayController& controller() { return controller_; }
  // The canvas of `mode` (empty before its table is built).
  tk::Widget canvas(const std::string& mode) const;

 private:
  WindowContext& ctx_;
  EmptyMonitorOverlayController controller_;
  std::map<std::string, tk::Widget> canvases_;
};

}  // namespace zelpan
