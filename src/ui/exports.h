// The export command: "ЭКСПОРТ В EXCEL" writes the comparison workbook or, while a status filter, the
// weight-only filter or a search narrows the monitor, the one-sheet workbook of exactly the rows the
// current table mode shows, in the order shown. It asks for the target file, records its progress as the
// window's status, logs the outcome and ends with a file-ready dialog (which can open the file) or an
// error dialog. A file that was written but cannot be opened is still a finished export.
//
// The choice between the two workbooks is made once, before the save dialog. The command runs on the
// event-loop thread, without the busy state; a second export while one runs (from a dialog's own event
// loop) is ignored. The event-loop thread only.
#pragma once

#include <filesystem>

#include "ui/window_context.h"

namespace zelpan {

class Monitor;

class Exports {
 public:
  Exports(WindowContext& ctx, Monitor& monitor);
  Exports(const Exports&) = delete;
  Exports& operator=(const Exports&) = delete;

  // The export button's command.
  void export_to_excel();
  // The file-ready dialog for a written file; opens it on request. Never throws: an open failure is a
  // warning of its own.
  void _show_export_done_dialog(const std::filesystem::path& file_path);

 private:
  // Writes the selection workbook of the current mode to `out_path`.
  void _export_monitor_selection_to_excel(const std::filesystem::path& out_path);

  WindowContext& ctx_;
  Monitor& monitor_;
  bool running_ = false;
};

}  // namespace zelpan
