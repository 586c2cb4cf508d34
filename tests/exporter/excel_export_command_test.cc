// The toolkit-free parts of the Excel export command: which workbook it writes, the save dialog of each,
// the records handed to the writers and the texts it shows.

#include "exporter/excel_export_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/field_semantics_dir.h"

namespace zelpan::excel_export {
namespace {

// A state with both revisions loaded but no comparison made yet. The headers of the two revisions
// differ and only Rev01 has a profile, so mixing up the two sides shows in the metadata tests.
RunState loaded_state() {
  RunState state;
  state.rev01.path = "/work/rev01.xlsx";
  state.rev01.headers = {"Марка", "Кол-во", "Старое"};
  state.rev01.profile_id = "km_kmd";
  state.rev02.path = "/work/rev02.xlsx";
  state.rev02.headers = {"Марка", "Кол-во"};
  state.selected_key_fields = std::vector<std::string>{"Марка"};
  state.selected_fields = std::vector<std::string>{"Кол-во"};
  return state;
}

TEST(ExcelExportCommandTest, SaveDialogOfEachWorkbook) {
  // The flag picks the workbook: true is the monitor selection, false the full result. Title and
  // file name depend on it, the extension and the file type don't.
  const SaveDialogSettings selection = save_dialog_settings(true);
  EXPECT_EQ(selection.title, "Сохранить выборку монитора");
  EXPECT_EQ(selection.initial_file, "ZELPAN-TRV_monitor_selection.xlsx");
  const SaveDialogSettings full = save_dialog_settings(false);
  EXPECT_EQ(full.title, "Сохранить результат");
  EXPECT_EQ(full.initial_file, "BOM_Compare_Result.xlsx");
  for (const SaveDialogSettings& s : {selection, full}) {
    EXPECT_EQ(s.default_extension, ".xlsx");
    EXPECT_EQ(s.file_type_label, "Excel files");
    EXPECT_EQ(s.file_type_pattern, "*.xlsx");
  }
}

TEST(ExcelExportCommandTest, Texts) {
  EXPECT_EQ(started_status(true), "Экспорт выборки монитора в Excel...");
  EXPECT_EQ(started_status(false), "Экспорт в Excel...");
  // The status names the file alone, without its directories.
  EXPECT_EQ(done_status("/home/user/Отчёты/BOM_Compare_Result.xlsx"), "Экспорт готов: BOM_Compare_Result.xlsx");
  EXPECT_EQ(failed_text("файл занят"), "Не удалось сохранить Excel:\nфайл занят");
  EXPECT_EQ(open_failed_text("нет программы"), "Не удалось открыть файл:\nнет программы");
}

TEST(ExcelExportCommandTest, SelectionModeNeedsResultsAndANarrowedMonitor) {
  RunState state = loaded_state();
  const excel_selection::MonitorFilters narrowed{std::set<std::string>{"added"}, "", false};
  // An empty status set and a search text of spaces alone don't count as narrowing, so this filter
  // leads to the full workbook.
  const excel_selection::MonitorFilters open{std::set<std::string>{}, "  ", false};
  EXPECT_FALSE(selection_mode(state, narrowed));  // no comparison yet
  // An empty result is enough: the mode depends on whether a comparison exists, not on whether it
  // found anything.
  state.last_results = std::make_shared<ComparisonResult>();
  EXPECT_TRUE(selection_mode(state, narrowed));
  EXPECT_FALSE(selection_mode(state, open));
}

TEST(ExcelExportCommandTest, ComparisonMetaCopiesTheState) {
  RunState state = loaded_state();
  // The paths come from the arguments, not from the state: state.rev01.path is "/work/rev01.xlsx",
  // yet the meta must hold the path passed here.
  const ComparisonReportMeta meta = comparison_report_meta(state, "C:/a/rev01.xlsx", "");
  EXPECT_EQ(meta.rev01_path, "C:/a/rev01.xlsx");
  EXPECT_EQ(meta.rev02_path, "");
  EXPECT_EQ(meta.rev01_headers, state.rev01.headers);
  EXPECT_EQ(meta.rev02_headers, state.rev02.headers);
  EXPECT_EQ(meta.key_fields, std::vector<std::string>{"Марка"});
  EXPECT_EQ(meta.selected_fields, std::vector<std::string>{"Кол-во"});
  EXPECT_EQ(meta.rev01_profile_id, "km_kmd");
  // loaded_state() gives Rev02 no profile, and that reaches the meta as an absent value, not as an
  // empty string.
  EXPECT_EQ(meta.rev02_profile_id, std::nullopt);
  // Before a comparison the lists are empty, not absent.
  state.selected_key_fields.reset();
  state.selected_fields.reset();
  const ComparisonReportMeta bare = comparison_report_meta(state, "", "");
  EXPECT_EQ(bare.key_fields, std::vector<std::string>{});
  EXPECT_EQ(bare.selected_fields, std::vector<std::string>{});
}

TEST(ExcelExportCommandTest, SelectionMetaFromTheState) {
  testing::use_temp_field_semantics_dir();
  RunState state = loaded_state();
  state.monitor_selected_columns = std::vector<std::string>{"status", "raw::Марка", "raw::Кол-во"};
  const excel_selection::MonitorFilters filters{std::nullopt, "балка", true};
  const SelectionReportMeta meta =
      selection_report_meta(state, "full", "1.8.0", "/work/rev01.xlsx", "/work/rev02.xlsx", filters,
                            MonitorSortState{"raw::Марка", true});
  EXPECT_EQ(meta.mode, "full");
  // The columns selected in the monitor land, in the same order, in the profile's view that has
  // the name of the mode.
  EXPECT_EQ(meta.profile.view("full").columns, (std::vector<std::string>{"status", "raw::Марка", "raw::Кол-во"}));
  EXPECT_EQ(meta.app_version, "1.8.0");
  // The meta carries no export time at this point, so code that uses it has to cope with the
  // absent value.
  EXPECT_EQ(meta.exported_at, std::nullopt);
  EXPECT_EQ(meta.rev01_path, "/work/rev01.xlsx");
  EXPECT_EQ(meta.rev01_profile_id, "km_kmd");
  EXPECT_EQ(meta.sources.rev01_headers, state.rev01.headers);
  EXPECT_EQ(meta.sources.rev02_headers, state.rev02.headers);
  EXPECT_EQ(meta.sources.key_fields, std::vector<std::string>{"Марка"});
  EXPECT_EQ(meta.filters.search_text, "балка");
  EXPECT_EQ(meta.sort, (MonitorSortState{"raw::Марка", true}));
  // An empty mode falls back to "control"; default filters and a missing sort are accepted as
  // well.
  EXPECT_EQ(selection_report_meta(state, "", "", "", "", {}, std::nullopt).mode, "control");
}

}  // namespace
}  // namespace zelpan::excel_export
