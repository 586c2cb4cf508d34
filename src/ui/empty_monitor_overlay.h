// The empty-monitor overlay: while the window holds no comparison result, each monitor table is covered
// by an animated splash with help cards. One overlay per table mode, made again with every table build.
//
// Not filled yet: nothing is drawn, and the overlay only keeps the record of each mode. The event-loop
// thread only.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>

#include "tk/widget.h"
#include "ui/window_context.h"

namespace zelpan {

class EmptyMonitorOverlay {
 public:
  // The overlay of one table mode: its canvas and the rectangles of its clickable areas.
  struct Record {
    tk::Widget canvas;
    std::string geometry;  // "grid" or "place"
    std::map<std::string, std::array<double, 4>> rects;
  };

  explicit EmptyMonitorOverlay(WindowContext& ctx);
  EmptyMonitorOverlay(const EmptyMonitorOverlay&) = delete;
  EmptyMonitorOverlay& operator=(const EmptyMonitorOverlay&) = delete;

  // The overlay of `mode` over the table in `parent`, placed as the table is ("grid" or "place").
  void _create_empty_monitor_overlay(const tk::Widget& parent, const std::string& mode, std::string_view geometry);
  // Shows or hides the overlays as the window's state asks, and refreshes their texts.
  void _sync_empty_monitor_overlay();

  const std::map<std::string, Record>& records() const { return overlays_; }

 private:
  WindowContext& ctx_;
  std::map<std::string, Record> overlays_;
};

}  // namespace zelpan
