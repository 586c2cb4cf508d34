// The export command: "ЭКСПОРТ В EXCEL" writes the comparison workbook or, while a status filter, the
// weight-only filter or a search narrows the monitor, the one-sheet workbook of exactly the rows the
// current table mode shows, in the order shown. It asks for the target file, records its progress as the
// window's status, logs the outcome and ends with a file-ready dialog (which can open the file) or an
// error dialog. A file that was written but cannot be opened is still a finished export.
//
// The choice between the two workbooks is made once, before the save dialog. The workbook is written on a
// thread of its own (writing 100,000 rows takes seconds) from what the command takes from the window when
// it starts: the shared comparison result, copies of the monitor rows, items and metadata, or the selection's
// rows in the order shown; the comparison workbook gets an impact analyzer of its own, the window's serving
// the inspector meanwhile. While it is written the window is busy: the busy strip runs, the buttons that
// start tasks are off and such commands, a second export among them, are refused. Closing the window stops
// the write and leaves no file behind. The event-loop thread only, apart from the writing thread.
#pragma once

#include <exception>
#include <filesystem>

#include "ui/background_job.h"
#include "ui/window_context.h"

namespace zelpan {

class BusyState;
class Monitor;

class Exports {
 public:
  Exports(WindowContext& ctx, BusyState& busy, Monitor& monitor);
  Exports(const Exports&) = delete;
  Exports& operator=(const Exports&) = delete;

  // The export button's command.
  void export_to_excel();
  // The file-ready dialog for a written file; opens it on request. Never throws: an open failure is a
  // warning of its own.
  void _show_export_done_dialog(const std::filesystem::path& file_path);

 private:
  // What the writing thread runs: the selection workbook of the current mode, or the comparison workbook.
  // Both take what they need from the window now.
  BackgroundJob::Work _export_monitor_selection_to_excel(const std::filesystem::path& out_path);
  BackgroundJob::Work comparison_workbook(const std::filesystem::path& out_path);
  // The end of a write, on the event-loop thread: status, log line, end of the busy state and the dialog.
  void write_done(const std::filesystem::path& out_path, std::exception_ptr error);

  WindowContext& ctx_;
  BusyState& busy_;
  Monitor& monitor_;
  BackgroundJob writing_;
  bool running_ = false;
};

}  // namespace zelpan
