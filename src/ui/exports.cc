/*
 * Writes the comparison result, or the monitor's current selection, to an Excel workbook chosen by
 * the user. The event loop does the checks, asks for the path and gathers the data into objects
 * that the job owns; the writing itself runs as a background job that does not touch the window.
 * Success and failure both end in write_done(), which closes the busy state and tells the user.
 * Dialogs and Tk's "update" let other events run, so the code asks afterwards whether the window
 * is still open.
 */
#include "ui/exports.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/stop_point.h"
#include "exporter/excel_export_command.h"
#include "exporter/excel_exporter.h"
#include "exporter/selection_workbook.h"
#include "tk/dialogs.h"
#include "tk/file_dialogs.h"
#include "ui/busy_state.h"
#include "ui/monitor.h"

namespace zelpan {

namespace {

// How often the event loop looks whether a workbook has been written.
constexpr int kWritePollMs = 50;
// The selection's cells are made this many rows at a time, the stop token asked in between.
constexpr std::size_t kPrepareRows = 16384;

// "%s" of a log text replaced by `value`.
std::string with_value(std::string_view text, std::string_view value) {
  std::string out(text);
  // Only the first "%s" is replaced: "Saved %s" with "a.xlsx" gives "Saved a.xlsx". A text without
  // the mark comes back unchanged.
  if (const std::size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

// What the comparison workbook is written from: the window's state as it was when the export began.
struct ComparisonSnapshot {
  // Shared rather than copied: the pointer keeps the result alive even if the window drops it
  // during the write.
  std::shared_ptr<const ComparisonResult> result;
  ComparisonReportMeta meta;
  MonitorRowList ui_rows;
  ItemList rev01_items;
  ItemList rev02_items;
};

}  // namespace

Exports::Exports(WindowContext& ctx, BusyState& busy, Monitor& monitor)
    : ctx_(ctx), busy_(busy), monitor_(monitor), writing_(ctx, kWritePollMs) {}

void Exports::export_to_excel() {
  // The file dialog runs the event loop, so a second export could be asked for while this call is
  // still waiting; the flag turns it away.
  if (running_) return;
  running_ = true;
  // Clears the flag on every way out, exceptions included. It covers this call only, not the
  // background write that follows.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{running_};

  const RunState& state = ctx_.state();
  if (state.busy) {
    ctx_._set_status(kBusyStatusText);
    return;
  }
  if (!state.last_results) {
    show_info(&ctx_.root(), excel_export::kNoResultsTitle, excel_export::kNoResultsText);
    return;
  }
  // Decided once, before the dialog, so that the dialog's texts, the status and the kind of
  // workbook agree.
  const bool selection_mode = excel_export::selection_mode(state, monitor_.filters_as_read());
  const excel_export::SaveDialogSettings dialog = excel_export::save_dialog_settings(selection_mode);
  const std::string chosen =
      tk::ask_save_filename(ctx_.root(), dialog.title,
                            {{std::string(dialog.file_type_label), {std::string(dialog.file_type_pattern)}}},
                            dialog.initial_file, dialog.default_extension);
  // An empty name means the user cancelled.
  if (chosen.empty() || !ctx_.open()) return;
  const std::filesystem::path out_path(chosen);

  ctx_._set_status(excel_export::started_status(selection_mode));
  busy_._begin_busy();
  // Lets Tk paint the status and the busy look before the data is gathered, which holds up the
  // event loop.
  ctx_.interp().try_call({"update"});
  if (!ctx_.open()) return;
  BackgroundJob::Work write;
  // A failure while gathering the data is reported like one in the write itself, so the busy state
  // begun above is ended here too.
  try {
    write = selection_mode ? _export_monitor_selection_to_excel(out_path) : comparison_workbook(out_path);
  } catch (...) {
    write_done(out_path, std::current_exception());
    return;
  }
  writing_.start(std::move(write), [this, out_path](std::exception_ptr error) { write_done(out_path, error); });
}

BackgroundJob::Work Exports::_export_monitor_selection_to_excel(const std::filesystem::path& out_path) {
  const std::string mode = monitor_.current_mode();
  // The rows first: ordering them drops a sort column the mode no longer shows, which the meta then reads.
  auto order = std::make_shared<const FilteredRowOrder>(monitor_.filtered_row_order(mode));
  const RunState& state = ctx_.state();
  auto meta = std::make_shared<const SelectionReportMeta>(
      excel_export::selection_report_meta(state, mode, ctx_.app_version(), state.rev01.path, state.rev02.path,
                                          monitor_.filters_as_read(), monitor_.sort(mode)));
  // The work captures the row order, the meta and the path, but not `this`, so it reads nothing of
  // the window while it runs.
  return [order, meta, out_path](std::stop_token stop) {
    PreparedRows rows;
    rows.reserve(order->size());
    // The last part is cut to the row count: 40000 rows are made as 0 to 16384, 16384 to 32768 and
    // 32768 to 40000. With no rows the loop is skipped and the exporter gets an empty list.
    for (std::size_t begin = 0; begin < order->size(); begin += kPrepareRows) {
      stop_point(stop);
      PreparedRows part = order->prepare(begin, std::min(order->size(), begin + kPrepareRows));
      std::move(part.begin(), part.end(), std::back_inserter(rows));
    }
    export_monitor_selection_to_excel(rows, *meta, out_path, stop);
  };
}

BackgroundJob::Work Exports::comparison_workbook(const std::filesystem::path& out_path) {
  const RunState& state = ctx_.state();
  auto snapshot = std::make_shared<const ComparisonSnapshot>(ComparisonSnapshot{
      .result = state.last_results,
      .meta = excel_export::comparison_report_meta(state, state.rev01.path, state.rev02.path),
      .ui_rows = state.ui_rows,
      .rev01_items = state.rev01.items,
      .rev02_items = state.rev02.items,
  });
  return [snapshot, out_path](std::stop_token stop) {
    // The analysis keeps nothing between calls: an analyzer of the export's own gives what the window's
    // would, which serves the inspector meanwhile.
    const BlockImpactAnalyzer analyzer;
    const ComparisonSnapshot& s = *snapshot;
    // The pointers lead into the snapshot and to the local analyzer, which both live until this
    // call returns. Empty ui_rows are passed as null.
    export_compare_results(*s.result, out_path,
                           {.meta = s.meta,
                            .block_analyzer = &analyzer,
                            .ui_rows = s.ui_rows.empty() ? nullptr : &s.ui_rows,
                            .rev01_items = &s.rev01_items,
                            .rev02_items = &s.rev02_items,
                            .stop = std::move(stop)});
  };
}

// A null `error` means the workbook was written.
void Exports::write_done(const std::filesystem::path& out_path, std::exception_ptr error) {
  if (!error) {
    ctx_._set_status(excel_export::done_status(out_path));
    WindowContext::logger()->info(with_value(excel_export::kDoneLog, out_path.string()));
    // The busy state ends before the dialog opens, so it does not last for as long as the user
    // leaves the dialog standing.
    busy_._end_busy("success");
    _show_export_done_dialog(out_path);
    return;
  }
  // The log gets the whole exception trace, the user only its message.
  WindowContext::logger()->error("{}\n{}", with_value(excel_export::kFailedLog, out_path.string()),
                                 exception_trace(error));
  ctx_._set_status(excel_export::kFailedStatus);
  busy_._end_busy("error");
  show_error(&ctx_.root(), excel_export::kErrorTitle, excel_export::failed_text(exception_message(error)));
}

// The workbook is already written here, so a failure to open it is logged and shown as a warning
// and leaves the export's success status as it is.
void Exports::_show_export_done_dialog(const std::filesystem::path& file_path) {
  try {
    if (!show_file_ready(&ctx_.root(), excel_export::kDoneTitle, excel_export::kDoneText, file_path.string())) return;
    if (!ctx_.open()) return;
    open_path(file_path.string());
  } catch (const std::exception& e) {
    WindowContext::logger()->warn(with_value(excel_export::kOpenFailedLog, e.what()));
    if (!ctx_.open()) return;
    show_warning(&ctx_.root(), excel_export::kErrorTitle, excel_export::open_failed_text(e.what()));
  }
}

}  // namespace zelpan
