// What the busy strip draws: the lines of one frame for a strip of a given size, mode and phase. The
// strip shows a dim base line when idle, three segments gliding left to right while a task runs ("busy"),
// and a green or red line for a moment after it ("success", "error"). Pure functions; any thread.
#pragma once

#include <string_view>
#include <vector>

namespace zelpan {

// What one line shows; the window maps each to a colour of its palette.
enum class BusyStripInk { kBase, kSuccess, kError, kSegment0, kSegment1, kSegment2 };

// One line of the busy strip, from (x0, y) to (x1, y).
struct BusyStripLine {
  BusyStripInk ink;
  double x0;
  double x1;
  long long y;
  bool operator==(const BusyStripLine&) const = default;
};

// The sizes of the moving segments on a strip `width` pixels wide, and the distance the phase travels
// before it wraps.
struct BusyStripMetrics {
  long long segment;
  long long gap;
  long long travel;
  bool operator==(const BusyStripMetrics&) const = default;
};

BusyStripMetrics _busy_strip_metrics(long long width);

// The lines of one frame for a canvas reporting `width` x `height` (each taken as at least 4), in `mode`
// at `phase`, in drawing order: the base line first.
std::vector<BusyStripLine> _busy_strip_lines(std::string_view mode, long long width, long long height, double phase);

}  // namespace zelpan
