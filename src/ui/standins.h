// Stand-in for a component the main window holds whose own code has not joined the program yet: the
// empty-monitor overlay record. It keeps the name the window uses and does nothing of its own; when the
// real one arrives, the alias in MainWindow points at it and the stand-in goes.
#pragma once

#include <array>
#include <map>
#include <string>

#include "tk/widget.h"

namespace zelpan::ui_standin {

// The empty-monitor overlay of one table mode: its canvas and the rectangles of its clickable areas.
struct EmptyMonitorOverlay {
  tk::Widget canvas;
  std::string geometry;  // "grid" or "place"
  std::map<std::string, std::array<double, 4>> rects;
};

}  // namespace zelpan::ui_standin
