// Centring the help and support windows over the main window.
#include <exception>
#include <string>

#include "ui/main_window.h"

namespace zelpan {

namespace {

// Floor division, as the placement rounds toward minus infinity.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

// A 400x300 dialog over an 800x600 window at 100,50 gives "400x300+300+200". A dialog larger than
// the window gets an offset of 0 instead of a negative one, so it starts at the window's top left
// corner.
std::string MainWindow::_centered_geometry(int root_x, int root_y, int root_w, int root_h, int width, int height) {
  const int x = root_x + std::max(0, floor_div(root_w - width, 2));
  const int y = root_y + std::max(0, floor_div(root_h - height, 2));
  return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
}

void MainWindow::_center_dialog(const tk::Window& dialog, int width, int height) {
  try {
    // Pending layout is settled first, since winfo would otherwise report sizes from before it. If
    // any step fails, the dialog still gets its size below, without a position.
    root.interp().update_idletasks();
    const std::string geometry =
        _centered_geometry(static_cast<int>(root.winfo("rootx")), static_cast<int>(root.winfo("rooty")),
                           static_cast<int>(root.winfo("width")), static_cast<int>(root.winfo("height")), width, height);
    dialog.geometry(geometry);
    return;
  } catch (const std::exception&) {
  }
  dialog.interp().try_call({"wm", "geometry", dialog.path(), std::to_string(width) + "x" + std::to_string(height)});
}

}  // namespace zelpan
