// The main window of the window process: one object, constructed by the entry on the root window with
// the widget set the entry chose, and held until the event loop ends. It is not itself a widget; it
// holds the root window in `root`.
//
// So far the window is its empty frame: the title, the size 1660x860, the minimum size 1280x820, the
// maximised state where the window manager allows it, the window's background, and the close handler,
// which destroys the root window (and so ends the event loop). Its panels come later.
// The event-loop thread only.
#pragma once

#include <string_view>
#include <utility>

#include "tk/widget.h"
#include "tk/widget_set.h"

namespace zelpan {

class MainWindow {
 public:
  static constexpr std::string_view kBaseWindowTitle = "ZELPAN-TRV - Анализ изменений ревизий - КМД";
  static constexpr std::string_view kGeometry = "1660x860";
  static constexpr std::string_view BG = "#0d0c0b";

  // Builds the window on `root`. Throws TclError when a step that is not cosmetic fails.
  // REQUIRES: the object outlives the root window's event loop (its close handler refers to it).
  MainWindow(tk::Window root, tk::WidgetSet widget_set);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The close request's handler: destroys the root window; an error of the destroy is ignored.
  void on_close_app();

  tk::Window root;
  const tk::WidgetSet widget_set;

 private:
  void apply_initial_window_state();
  static void zoom(const tk::Window& window);
  void install_shutdown_hook();

  std::pair<int, int> window_minsize_{1280, 820};
  bool close_hook_installed_ = false;
};

}  // namespace zelpan
