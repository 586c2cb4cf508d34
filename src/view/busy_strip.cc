/*
 * Works out one frame from its arguments alone: the width fixes the segment sizes, the phase fixes
 * where the leading segment ends, and the other two trail behind it.
 */
#include "view/busy_strip.h"

#include <algorithm>
#include <cmath>

namespace zelpan {

// The floors keep segments and gaps visible on a narrow strip: width 1000 gives 160, 99 and a
// travel of 1678; width 200 gives 72, 54 and 524.
BusyStripMetrics _busy_strip_metrics(long long width) {
  const long long segment = std::max(72LL, static_cast<long long>(static_cast<double>(width) * 0.16));
  const long long gap = std::max(54LL, static_cast<long long>(static_cast<double>(segment) * 0.62));
  return {segment, gap, width + 3 * segment + 2 * gap};
}

std::vector<BusyStripLine> _busy_strip_lines(std::string_view mode, long long width, long long height, double phase) {
  width = std::max(4LL, width);
  height = std::max(4LL, height);
  const long long y = std::max(2LL, height / 2);
  const auto right = static_cast<double>(width - 2);
  std::vector<BusyStripLine> lines{{BusyStripInk::kBase, 2.0, right, y}};
  if (mode == "idle") return lines;
  if (mode == "success" || mode == "error") {
    lines.push_back({mode == "success" ? BusyStripInk::kSuccess : BusyStripInk::kError, 2.0, right, y});
    return lines;
  }
  const BusyStripMetrics m = _busy_strip_metrics(width);
  // The phase wraps only after the trailing segment has left the right edge, so that every sweep starts
  // from an empty strip.
  const auto travel = static_cast<double>(std::max(1LL, m.travel));
  double at = std::fmod(phase, travel);
  // fmod keeps the sign of the phase, so a negative result is moved up by one travel.
  if (at < 0) at += travel;
  constexpr BusyStripInk inks[] = {BusyStripInk::kSegment0, BusyStripInk::kSegment1, BusyStripInk::kSegment2};
  for (int idx = 0; idx < 3; ++idx) {
    const double x1 = at - static_cast<double>(idx * (m.segment + m.gap));
    const double x0 = x1 - static_cast<double>(m.segment);
    // At width 1000 and phase 100 the first segment, -60 to 100, is cut to 2 to 100; the second
    // ends at -159 and is skipped.
    if (x1 <= 0 || x0 >= static_cast<double>(width)) continue;
    lines.push_back({inks[idx], std::max(2.0, x0), std::min(right, x1), y});
  }
  return lines;
}

}  // namespace zelpan
