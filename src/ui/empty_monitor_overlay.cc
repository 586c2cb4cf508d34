#include "ui/empty_monitor_overlay.h"

namespace zelpan {

EmptyMonitorOverlay::EmptyMonitorOverlay(WindowContext& ctx) : ctx_(ctx) {}

void EmptyMonitorOverlay::_create_empty_monitor_overlay(const tk::Widget& /*parent*/, const std::string& mode,
                                                        std::string_view geometry) {
  overlays_[mode] = Record{{}, std::string(geometry), {}};
}

void EmptyMonitorOverlay::_sync_empty_monitor_overlay() {}

}  // namespace zelpan
