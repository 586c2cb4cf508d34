/*
 * Builds a main window on a real interpreter and takes it down in a fixed order; the fixture adds
 * the temporary program folder and, on request, the worker setup.
 */
#include "support/gui/live_window.h"

#include <utility>

#include "support/gui/gui_support.h"
#include "tk/themed.h"
#include "tk/dialogs.h"
#include "worker/worker_tasks.h"

namespace zelpan::testing {

LiveWindow::LiveWindow(tk::WidgetSet set, const std::filesystem::path& program_dir, const std::string& display,
                       TaskClientOptions options) {
  tk::select_widget_set(set);
  interp_ = new_interp(display);
  root_ = set == tk::WidgetSet::kThemed ? tk::themed::make_root(*interp_) : tk::Window(*interp_, ".");
  window_ = std::make_unique<MainWindow>(root_, set, program_dir, std::move(options));
}

LiveWindow::~LiveWindow() {
  // The order matters: the window still uses the interpreter while it is destroyed.
  set_dialog_observer(nullptr);
  window_.reset();
  interp_.reset();
}

void LiveWindowTest::open(const std::string& display, TaskClientOptions options) {
  live_ = std::make_unique<LiveWindow>(GetParam(), dir_.path(), display, std::move(options));
  // These pointers borrow from live_ and are valid only until TearDown() resets it.
  interp_ = &live_->interp();
  root_ = live_->root();
  window_ = &live_->window();
}

void LiveWindowTest::open_with_worker() {
  // Both tasks are registered before the window and its task client exist.
  register_parse_fastpath_task(program_path().parent_path());
  register_compare_revisions_task();
  open(private_display(), TaskClientOptions{.worker_executable = program_path()});
  pump(*interp_, 50);
  interp_->update();
}

}  // namespace zelpan::testing
