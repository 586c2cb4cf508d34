/*
 * Checks the size and position string that centres a dialog over its window.
 */
#include <gtest/gtest.h>

#include "view/dialog_placement.h"

namespace zelpan {
namespace {

// An offset is the window's corner plus half the spare size, but not less than the corner: -1920 +
// (1661 - 640) / 2 gives -1410, the half pixel dropped. The plus sign stays before a negative
// offset.
TEST(DialogPlacementTest, CentresOverTheWindowAndNeverLeftOrAboveIt) {
  struct Case {
    int x, y, w, h, width, height;
    const char* expected;
  };
  const Case cases[] = {
      {0, 0, 1660, 860, 640, 390, "640x390+510+235"},
      {100, 40, 1660, 860, 640, 390, "640x390+610+275"},
      {0, 0, 1660, 860, 1020, 720, "1020x720+320+70"},
      {30, 20, 800, 600, 1020, 720, "1020x720+30+20"},  // smaller than the dialog: its corner
      {0, 0, 1, 1, 640, 390, "640x390+0+0"},           // not laid out yet
      {-1920, -8, 1661, 861, 640, 390, "640x390+-1410+227"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(_centered_geometry(c.x, c.y, c.w, c.h, c.width, c.height), c.expected);
  }
}

}  // namespace
}  // namespace zelpan
