#include "ui/main_window.h"

#include <string>

#include "utils/app_logging.h"

namespace zelpan {

MainWindow::MainWindow(tk::Window root_window, tk::WidgetSet set) : root(std::move(root_window)), widget_set(set) {
  get_logger("ui.main_window");
  root.title(kBaseWindowTitle);
  root.geometry(kGeometry);
  try {
    root.minsize(window_minsize_.first, window_minsize_.second);
  } catch (const tk::TclError&) {
  }
  root.configure({{"-bg", BG}});
  apply_initial_window_state();
  install_shutdown_hook();
}

void MainWindow::apply_initial_window_state() {
  try {
    root.interp().update_idletasks();
  } catch (const tk::TclError&) {
  }
  try {
    root.minsize(window_minsize_.first, window_minsize_.second);
  } catch (const tk::TclError&) {
  }
  const tk::Window window = root;
  root.interp().after_idle([window] { zoom(window); });
}

// Maximised: "wm state zoomed" where Tk knows that state, else the window manager's maximised attribute
// (X11). A window manager that refuses both leaves the window at its size.
void MainWindow::zoom(const tk::Window& window) {
  if (!window.exists()) return;
  if (window.interp().try_call({"wm", "state", window.path(), "zoomed"})) return;
  window.interp().try_call({"wm", "attributes", window.path(), "-zoomed", 1});
}

void MainWindow::install_shutdown_hook() {
  if (close_hook_installed_) return;
  try {
    root.protocol("WM_DELETE_WINDOW", [this] { on_close_app(); });
    close_hook_installed_ = true;
  } catch (const tk::TclError&) {
    close_hook_installed_ = false;
  }
}

void MainWindow::on_close_app() { root.destroy(); }

}  // namespace zelpan
