// The empty-monitor overlay as far as the window needs it until the overlay fills it in: one record per
// table mode; nothing is drawn yet.
#include "ui/main_window.h"

namespace zelpan {

void MainWindow::_create_empty_monitor_overlay(const tk::Widget& /*parent*/, const std::string& mode,
                                               std::string_view geometry) {
  _empty_monitor_overlays[mode] = EmptyMonitorOverlay{{}, std::string(geometry), {}};
}

void MainWindow::_sync_empty_monitor_overlay() {}

}  // namespace zelpan
