#include "ui/exports.h"

#include <exception>
#include <string>

#include "core/errors.h"
#include "exporter/excel_export_command.h"
#include "exporter/excel_exporter.h"
#include "exporter/selection_workbook.h"
#include "tk/dialogs.h"
#include "tk/file_dialogs.h"
#include "ui/monitor.h"

namespace zelpan {

namespace {

// "%s" of a log text replaced by `value`.
std::string with_value(std::string_view text, std::string_view value) {
  std::string out(text);
  if (const std::size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, value);
  return out;
}

}  // namespace

Exports::Exports(WindowContext& ctx, Monitor& monitor) : ctx_(ctx), monitor_(monitor) {}

void Exports::export_to_excel() {
  if (running_) return;
  running_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{running_};

  const RunState& state = ctx_.state();
  if (!state.last_results) {
    show_info(&ctx_.root(), excel_export::kNoResultsTitle, excel_export::kNoResultsText);
    return;
  }
  const bool selection_mode = excel_export::selection_mode(state, monitor_.filters_as_read());
  const excel_export::SaveDialogSettings dialog = excel_export::save_dialog_settings(selection_mode);
  const std::string chosen =
      tk::ask_save_filename(ctx_.root(), dialog.title,
                            {{std::string(dialog.file_type_label), {std::string(dialog.file_type_pattern)}}},
                            dialog.initial_file, dialog.default_extension);
  if (chosen.empty() || !ctx_.open()) return;
  const std::filesystem::path out_path(chosen);

  ctx_._set_status(excel_export::started_status(selection_mode));
  ctx_.interp().try_call({"update"});
  if (!ctx_.open()) return;
  try {
    if (selection_mode) {
      _export_monitor_selection_to_excel(out_path);
    } else {
      const RunState& now = ctx_.state();
      const CompareExportOptions options{
          .meta = excel_export::comparison_report_meta(now, now.rev01.path, now.rev02.path),
          .block_analyzer = &ctx_.block_analyzer(),
          .ui_rows = now.ui_rows.empty() ? nullptr : &now.ui_rows,
          .rev01_items = &now.rev01.items,
          .rev02_items = &now.rev02.items,
      };
      export_compare_results(*now.last_results, out_path, options);
    }
    ctx_._set_status(excel_export::done_status(out_path));
    WindowContext::logger()->info(with_value(excel_export::kDoneLog, out_path.string()));
    _show_export_done_dialog(out_path);
  } catch (const std::exception& e) {
    WindowContext::logger()->error("{}\n{}", with_value(excel_export::kFailedLog, out_path.string()),
                                   exception_trace(std::current_exception()));
    if (!ctx_.open()) return;
    ctx_._set_status(excel_export::kFailedStatus);
    show_error(&ctx_.root(), excel_export::kErrorTitle, excel_export::failed_text(e.what()));
  }
}

void Exports::_export_monitor_selection_to_excel(const std::filesystem::path& out_path) {
  const std::string mode = monitor_.current_mode();
  // The rows first: preparing them drops a sort column the mode no longer shows, which the meta then reads.
  const PreparedRows rows = monitor_._prepare_filtered_rows(mode);
  const RunState& state = ctx_.state();
  const SelectionReportMeta meta =
      excel_export::selection_report_meta(state, mode, ctx_.app_version(), state.rev01.path, state.rev02.path,
                                          monitor_.filters_as_read(), monitor_.sort(mode));
  export_monitor_selection_to_excel(rows, meta, out_path);
}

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
