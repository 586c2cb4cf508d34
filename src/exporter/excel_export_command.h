// The parts of the window's Excel export command that need no toolkit: the choice between the comparison
// workbook and the monitor-selection workbook, the save dialog's settings for each, the records handed to
// the two writers, and the texts of the command's status lines, dialogs and log lines. The command itself
// (dialogs, status, logging) lives with the window.
//
// Constants and pure functions; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "exporter/report_records.h"
#include "exporter/selection_workbook.h"
#include "view/monitor_sort.h"
#include "view/run_state.h"

namespace zelpan::excel_export {

// The save dialog of one kind of export.
struct SaveDialogSettings {
  std::string_view title;
  std::string_view initial_file;
  std::string_view default_extension = ".xlsx";
  std::string_view file_type_label = "Excel files";
  std::string_view file_type_pattern = "*.xlsx";
};

// "Сохранить выборку монитора" / "ZELPAN-TRV_monitor_selection.xlsx" for the selection,
// "Сохранить результат" / "BOM_Compare_Result.xlsx" for the comparison workbook.
SaveDialogSettings save_dialog_settings(bool selection_mode);

// Without a comparison result the command shows this and ends, before any save dialog.
inline constexpr std::string_view kNoResultsTitle = "Экспорт";
inline constexpr std::string_view kNoResultsText = "Сначала выполните сравнение.";

// The status text while the workbook is written: "Экспорт выборки монитора в Excel..." or
// "Экспорт в Excel...".
std::string_view started_status(bool selection_mode);
// "Экспорт готов: " and the file name of `out_path`.
std::string done_status(const std::filesystem::path& out_path);
inline constexpr std::string_view kFailedStatus = "Ошибка экспорта";

// The log lines, with the full path (or the error) in place of %s.
inline constexpr std::string_view kDoneLog = "Экспорт завершён: %s";
inline constexpr std::string_view kFailedLog = "Ошибка экспорта в Excel: %s";
inline constexpr std::string_view kOpenFailedLog = "Не удалось открыть файл: %s";

// The error dialog of a failed export: "Ошибка" / "Не удалось сохранить Excel:", a line break, the error.
inline constexpr std::string_view kErrorTitle = "Ошибка";
std::string failed_text(std::string_view error);

// The file-ready dialog, and the warning when the written file cannot be opened ("Ошибка" /
// "Не удалось открыть файл:", a line break, the error).
inline constexpr std::string_view kDoneTitle = "Excel сформирован";
inline constexpr std::string_view kDoneText = "Отчёт Excel сохранён.";
std::string open_failed_text(std::string_view error);

// The selection export's choice, from the window's state and its filters as read (see
// excel_selection::selection_active).
bool selection_mode(const RunState& state, const excel_selection::MonitorFilters& filters);

// The comparison workbook's metadata: the path fields' texts, copies of both revisions' headers, the key
// and compared fields of the last comparison (empty lists when there are none) and both profile ids.
ComparisonReportMeta comparison_report_meta(const RunState& state, std::string_view rev01_path_text,
                                            std::string_view rev02_path_text);

// The selection workbook's metadata from the window's state: the display profile in force, the path
// fields' texts, both revisions' headers and profile ids, the key fields of the last comparison, the
// filters and the mode's sort state as read, and the program version. The export time is left to the
// writer (the moment it runs).
SelectionReportMeta selection_report_meta(const RunState& state, std::string_view mode, std::string_view app_version,
                                          std::string_view rev01_path_text, std::string_view rev02_path_text,
                                          const excel_selection::MonitorFilters& filters,
                                          const std::optional<MonitorSortState>& sort);

}  // namespace zelpan::excel_export
