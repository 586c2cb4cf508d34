/*
 * Builds a main window over a fresh interpreter, with its scheduler and clock both pointed at
 * `time_`, and takes the two down in a fixed order.
 */
#include "support/gui/timed_window.h"

#include "support/gui/gui_support.h"
#include "support/gui/window_probe.h"
#include "tk/themed.h"

namespace zelpan::testing {

TimedWindow::TimedWindow(tk::WidgetSet set, const std::string& display) {
  tk::select_widget_set(set);
  interp_ = new_interp(display);
  const tk::Window root = set == tk::WidgetSet::kThemed ? tk::themed::make_root(*interp_) : tk::Window(*interp_, ".");
  window_ = std::make_unique<MainWindow>(root, set, dir_.path(),
                                         TaskClientOptions{.worker_executable = dir_.path() / "no-worker"},
                                         WindowTimers{.scheduler = &time_, .clock = &time_});
  WindowProbe(*window_).worker().client().shutdown_task_worker();
  interp_->update();
}

TimedWindow::~TimedWindow() {
  // Explicit resets end the interpreter while `time_` still exists; by member order alone `time_`
  // would be destroyed before it.
  window_.reset();
  interp_.reset();
}

}  // namespace zelpan::testing
