/*
 * Pins the geometry of an animated busy strip without drawing anything. One test fixes the segment
 * length, gap and travel worked out from a canvas width; the other fixes the lines of a single
 * frame for a mode, a canvas size and a phase. The tables belong together: the 400-pixel frames
 * move their segments by the sizes the first table lists for that width.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "view/busy_strip.h"

namespace zelpan {

// Found by argument-dependent lookup in the record's own namespace.
std::ostream& operator<<(std::ostream& os, const BusyStripLine& l) {
  // googletest prints the lines through this operator when two vectors differ; the ink shows as
  // its number.
  return os << "{ink " << static_cast<int>(l.ink) << ", " << l.x0 << ".." << l.x1 << " at " << l.y << "}";
}

namespace {

using Ink = BusyStripInk;
using Line = BusyStripLine;

TEST(BusyStripGeometryTest, SegmentGapAndTravelFollowTheWidth) {
  struct Case {
    long long width;
    // Segment, gap, travel. The travel is the width plus three segments and two gaps: 400 + 3 * 72
    // + 2 * 54 = 724.
    BusyStripMetrics metrics;
  };
  const std::vector<Case> cases = {
      {4, {72, 54, 328}},         // the narrowest strip keeps the minimum sizes
      {400, {72, 54, 724}},       //
      {456, {72, 54, 780}},       // 72.96 is still 72
      {457, {73, 54, 784}},       // the segment grows with the width, the gap not yet
      {1000, {160, 99, 1678}},    //
      {1600, {256, 158, 2684}},   //
      {1920, {307, 190, 3221}},   // int(1920 * 0.16) and int(307 * 0.62), fractions dropped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_busy_strip_metrics(c.width), c.metrics) << c.width;
  }
}

TEST(BusyStripGeometryTest, LinesOfOneFrame) {
  struct Case {
    const char* name;
    const char* mode;
    long long width, height;
    double phase;
    // Vector equality checks the order too: the base line first, then the segments from leading to
    // trailing.
    std::vector<Line> lines;
  };
  // Each segment's front end lies one segment plus one gap behind the one before: at phase 300
  // with 72 and 54 the ends are 300, 174 and 48. The segments are then cut to 2..width - 2, so the
  // last one, -24..48, becomes 2..48, and one wholly outside is dropped.
  const std::vector<Case> cases = {
      {"idle: the base line alone", "idle", 400, 4, 300, {{Ink::kBase, 2, 398, 2}}},
      {"success over the base line", "success", 400, 4, 300, {{Ink::kBase, 2, 398, 2}, {Ink::kSuccess, 2, 398, 2}}},
      {"error over the base line", "error", 400, 4, 0, {{Ink::kBase, 2, 398, 2}, {Ink::kError, 2, 398, 2}}},
      {"first busy frame: the leading segment enters", "busy", 400, 4, 14,
       {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 2, 14, 2}}},
      {"all three segments, the trailing one clipped at the left", "busy", 400, 4, 300,
       {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 228, 300, 2}, {Ink::kSegment1, 102, 174, 2},
        {Ink::kSegment2, 2, 48, 2}}},
      {"the leading segment has left", "busy", 400, 4, 500,
       {{Ink::kBase, 2, 398, 2}, {Ink::kSegment1, 302, 374, 2}, {Ink::kSegment2, 176, 248, 2}}},
      {"the trailing segment clipped at the right", "busy", 400, 4, 700,
       {{Ink::kBase, 2, 398, 2}, {Ink::kSegment2, 376, 398, 2}}},
      {"at the full travel the strip is empty again", "busy", 400, 4, 724, {{Ink::kBase, 2, 398, 2}}},
      {"the phase wraps after the travel", "busy", 400, 4, 724 + 14, {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 2, 14, 2}}},
      {"fractions of a pixel stay", "busy", 400, 4, 20.5, {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 2, 20.5, 2}}},
      {"a wide strip", "busy", 1600, 4, 1000,
       {{Ink::kBase, 2, 1598, 2}, {Ink::kSegment0, 744, 1000, 2}, {Ink::kSegment1, 330, 586, 2},
        {Ink::kSegment2, 2, 172, 2}}},
      {"a canvas not laid out yet counts as 4 pixels", "busy", 1, 1, 14,
       {{Ink::kBase, 2, 2, 2}, {Ink::kSegment0, 2, 2, 2}}},
      {"a taller canvas draws at half its height", "idle", 400, 11, 0, {{Ink::kBase, 2, 398, 5}}},
      {"any other mode draws the segments", "other", 400, 4, 14, {{Ink::kBase, 2, 398, 2}, {Ink::kSegment0, 2, 14, 2}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_busy_strip_lines(c.mode, c.width, c.height, c.phase), c.lines) << c.name;
  }
}

}  // namespace
}  // namespace zelpan
