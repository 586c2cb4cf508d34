// A text's or a card's box on a canvas, and the tests the text-fit checks make of two boxes. One pixel of
// slack in each: Tk's boxes reach a pixel past what they draw.
#pragma once

#include <algorithm>
#include <ostream>

namespace zelpan::testing {

struct TextBox {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool holds(double x, double y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
  bool inside(const TextBox& o) const { return x1 >= o.x1 - 1 && y1 >= o.y1 - 1 && x2 <= o.x2 + 1 && y2 <= o.y2 + 1; }
  bool overlaps(const TextBox& o) const {
    return std::min(x2, o.x2) - std::max(x1, o.x1) > 1 && std::min(y2, o.y2) - std::max(y1, o.y1) > 1;
  }
};

inline std::ostream& operator<<(std::ostream& os, const TextBox& b) {
  return os << "(" << b.x1 << ", " << b.y1 << ", " << b.x2 << ", " << b.y2 << ")";
}

}  // namespace zelpan::testing
