#include "support/gui/live_window.h"

#include <utility>

#include "support/gui/gui_support.h"
#include "tk/themed.h"
#include "tk/dialogs.h"

namespace zelpan::testing {

LiveWindow::LiveWindow(tk::WidgetSet set, const std::filesystem::path& program_dir, const std::string& display,
                       TaskClientOptions options) {
  tk::select_widget_set(set);
  interp_ = new_interp(display);
  root_ = set == tk::WidgetSet::kThemed ? tk::themed::make_root(*interp_) : tk::Window(*interp_, ".");
  window_ = std::make_unique<MainWindow>(root_, set, program_dir, std::move(options));
}

LiveWindow::~LiveWindow() {
  set_dialog_observer(nullptr);
  window_.reset();
  interp_.reset();
}

void LiveWindowTest::open(const std::string& display, TaskClientOptions options) {
  live_ = std::make_unique<LiveWindow>(GetParam(), dir_.path(), display, std::move(options));
  interp_ = &live_->interp();
  root_ = live_->root();
  window_ = &live_->window();
}

}  // namespace zelpan::testing
