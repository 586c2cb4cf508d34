// Where a dialog opens over the main window: centred, and never left of or above the window's corner.
// Pure function; any thread.
#pragma once

#include <string>

namespace zelpan {

// "WIDTHxHEIGHT+X+Y" that centres a width x height dialog over a window at (root_x, root_y) of
// root_w x root_h; a window smaller than the dialog in a direction gives its own corner there.
std::string _centered_geometry(int root_x, int root_y, int root_w, int root_h, int width, int height);

}  // namespace zelpan
