#include "view/dialog_placement.h"

#include <algorithm>

namespace zelpan {

namespace {

// Floor division, as the placement rounds toward minus infinity.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

std::string _centered_geometry(int root_x, int root_y, int root_w, int root_h, int width, int height) {
  const int x = root_x + std::max(0, floor_div(root_w - width, 2));
  const int y = root_y + std::max(0, floor_div(root_h - height, 2));
  return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

}  // namespace zelpan
