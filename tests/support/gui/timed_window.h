// A main window whose own timers and clock a test drives: every timer of the window (the busy state and
// strip, the pane layout, the worker's polling) runs on a ManualScheduler that is also the window's clock,
// the worker's warm-up is cancelled, and no worker process can start. Built on a fresh interpreter of the
// chosen widget set.
#pragma once

#include <memory>
#include <string>

#include "support/manual_scheduler.h"
#include "support/gui/window_probe.h"
#include "support/temp_dir.h"
#include "tk/interp.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"

namespace zelpan::testing {

class TimedWindow {
 public:
  // `display` empty: the display of the environment.
  explicit TimedWindow(tk::WidgetSet set, const std::string& display = {});
  ~TimedWindow();
  TimedWindow(const TimedWindow&) = delete;
  TimedWindow& operator=(const TimedWindow&) = delete;

  MainWindow& w() { return *window_; }
  WindowProbe probe() { return WindowProbe(*window_); }
  tk::Interp& interp() { return *interp_; }
  // The window's timers and clock; they move only when the test advances them.
  ManualScheduler& time() { return time_; }
  // Processes Tk's pending events and redraws (the window's timers stay where they are).
  void update() { interp_->update(); }

 private:
  // Declared in this order so that the window goes first and the interpreter last.
  TempDir dir_;
  std::unique_ptr<tk::Interp> interp_;
  ManualScheduler time_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace zelpan::testing
