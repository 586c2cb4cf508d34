// A main window on the real event loop, timers and worker, as a GUI test builds it: a fresh interpreter of
// the chosen widget set, its root window and the window over a program folder the test gives. When it goes,
// the dialog observer is cleared and the window goes before the interpreter.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/gui/window_probe.h"
#include "support/temp_dir.h"
#include "tk/interp.h"
#include "tk/widget.h"
#include "tk/widget_set.h"
#include "ui/main_window.h"
#include "worker/background_tasks.h"

namespace zelpan::testing {

class LiveWindow {
 public:
  // `display` empty: the display of the environment.
  LiveWindow(tk::WidgetSet set, const std::filesystem::path& program_dir, const std::string& display = {},
             TaskClientOptions options = {});
  ~LiveWindow();
  LiveWindow(const LiveWindow&) = delete;
  LiveWindow& operator=(const LiveWindow&) = delete;

  tk::Interp& interp() { return *interp_; }
  const tk::Window& root() const { return root_; }
  MainWindow& window() { return *window_; }

 private:
  std::unique_ptr<tk::Interp> interp_;
  tk::Window root_;
  std::unique_ptr<MainWindow> window_;
};

// A GUI test run in both widget sets on a live window: its program folder, and the window open() builds
// with the interpreter and root it is made of; the window goes when the test ends.
class LiveWindowTest : public ::testing::TestWithParam<tk::WidgetSet> {
 protected:
  void open(const std::string& display, TaskClientOptions options = {});
  // The window on a screen of its own, with the program's parse and compare tasks and the built program as
  // its worker process, its first events processed.
  void open_with_worker();
  void TearDown() override { live_.reset(); }
  WindowProbe probe() { return WindowProbe(*window_); }

  TempDir dir_;
  std::unique_ptr<LiveWindow> live_;
  tk::Interp* interp_ = nullptr;
  tk::Window root_;
  MainWindow* window_ = nullptr;
};

}  // namespace zelpan::testing
