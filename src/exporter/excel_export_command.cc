/*
 * Everything the Excel export command needs apart from the window itself. selection_mode() makes
 * the choice between the two workbooks, and its result picks the dialog settings and the starting
 * text. The matching metadata builder then copies what its writer needs out of the run state. No
 * state is kept between calls.
 */
#include "exporter/excel_export_command.h"

#include "exporter/excel_exporter.h"
#include "view/display_profiles.h"

namespace zelpan::excel_export {

SaveDialogSettings save_dialog_settings(bool selection_mode) {
  SaveDialogSettings s;
  s.title = selection_mode ? "Сохранить выборку монитора" : "Сохранить результат";
  s.initial_file = selection_mode ? kDefaultSelectionReportName : kDefaultCompareReportName;
  return s;
}

std::string_view started_status(bool selection_mode) {
  return selection_mode ? "Экспорт выборки монитора в Excel..." : "Экспорт в Excel...";
}

std::string done_status(const std::filesystem::path& out_path) {
  // Only the last path component is shown, so "out/a.xlsx" is reported as "a.xlsx".
  return "Экспорт готов: " + out_path.filename().string();
}

std::string failed_text(std::string_view error) { return "Не удалось сохранить Excel:\n" + std::string(error); }

std::string open_failed_text(std::string_view error) { return "Не удалось открыть файл:\n" + std::string(error); }

bool selection_mode(const RunState& state, const excel_selection::MonitorFilters& filters) {
  // Only the presence of a result is passed on, not its content; the filters decide the rest.
  return excel_selection::selection_active(state.last_results != nullptr, filters);
}

ComparisonReportMeta comparison_report_meta(const RunState& state, std::string_view rev01_path_text,
                                            std::string_view rev02_path_text) {
  ComparisonReportMeta meta;
  // The path texts come in as views and are copied, so the record stays valid after the caller's
  // buffers change.
  meta.rev01_path = std::string(rev01_path_text);
  meta.rev02_path = std::string(rev02_path_text);
  meta.rev01_headers = state.rev01.headers;
  meta.rev02_headers = state.rev02.headers;
  meta.key_fields = state.selected_key_fields.value_or(std::vector<std::string>{});
  // An unset choice becomes an empty list, which export_compare_results takes as the signal to
  // work out the compared fields itself.
  meta.selected_fields = state.selected_fields.value_or(std::vector<std::string>{});
  meta.rev01_profile_id = state.rev01.profile_id;
  meta.rev02_profile_id = state.rev02.profile_id;
  return meta;
}

SelectionReportMeta selection_report_meta(const RunState& state, std::string_view mode, std::string_view app_version,
                                          std::string_view rev01_path_text, std::string_view rev02_path_text,
                                          const excel_selection::MonitorFilters& filters,
                                          const std::optional<MonitorSortState>& sort) {
  SelectionReportMeta meta;
  // An empty mode is recorded as "control", so the record never carries a blank mode.
  meta.mode = mode.empty() ? std::string("control") : std::string(mode);
  meta.profile = _get_display_profile(state);
  meta.app_version = std::string(app_version);
  meta.rev01_path = std::string(rev01_path_text);
  meta.rev02_path = std::string(rev02_path_text);
  meta.rev01_profile_id = state.rev01.profile_id;
  meta.rev02_profile_id = state.rev02.profile_id;
  meta.sources.rev01_headers = state.rev01.headers;
  meta.sources.rev02_headers = state.rev02.headers;
  // Unlike the comparison record, this one takes the key fields but not the compared fields.
  meta.sources.key_fields = state.selected_key_fields.value_or(std::vector<std::string>{});
  meta.filters = filters;
  meta.sort = sort;
  return meta;
}

}  // namespace zelpan::excel_export
