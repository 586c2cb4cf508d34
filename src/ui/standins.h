// Stand-ins for the components the main window holds whose own code has not joined the program yet: the
// comparator, the inspector text formatter and the empty-monitor overlay record. Each keeps the name the
// window uses and does nothing of its own; when the real one arrives, the alias in MainWindow points at
// it and the stand-in goes.
#pragma once

#include <array>
#include <map>
#include <string>

#include "tk/widget.h"

namespace zelpan::ui_standin {

// The comparison engine; the window uses it only for the key statistics of the key dialog.
class BOMComparator {
 public:
  BOMComparator() = default;
  BOMComparator(const BOMComparator&) = delete;
  BOMComparator& operator=(const BOMComparator&) = delete;
};

// The empty-monitor overlay of one table mode: its canvas and the rectangles of its clickable areas.
struct EmptyMonitorOverlay {
  tk::Widget canvas;
  std::string geometry;  // "grid" or "place"
  std::map<std::string, std::array<double, 4>> rects;
};

}  // namespace zelpan::ui_standin
