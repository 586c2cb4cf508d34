// The sheet builders of the comparison workbook. Each fills one sheet of the model from the report rows:
// the summary ("Сводка"), the detail registers ("Детально", "Изменено"), the action sheet ("К действиям"),
// the information sheet ("Инфо"), the field changes ("Изменившиеся_поля") and the source sheets of added and
// removed positions ("Добавлено", "Удалено"). They check nothing of their own: a value a row lacks gives an
// empty cell or the column's fallback text. Builders keep no state.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "comparator/bom_comparator.h"
#include "exporter/report_records.h"
#include "exporter/sheet_model.h"

namespace zelpan::excel_report {

// The local time of the report, as the summary shows it.
struct ReportClock {
  std::time_t now = 0;  // 0: the current time
};

// The last component of a path (after the last "/" or "\"), as the file panel shows a file.
std::string path_file_name(std::string_view path);

void _build_summary_sheet(sheet_model::Sheet& ws, const ComparisonResult& results, const ReportRows& rows_data,
                          const ComparisonReportMeta& meta, const ItemList& rev01_items, const ItemList& rev02_items,
                          const std::vector<std::string>& key_fields,
                          const std::vector<std::string>& compare_fields_all,
                          const std::vector<std::string>& report_compare_fields,
                          const std::vector<std::string>& detail_compare_fields, const ReportRows& detail_rows,
                          ReportClock clock = {});

void _build_detail_sheet(sheet_model::Sheet& ws, const ReportRows& rows_data, const std::vector<std::string>& key_fields,
                         const std::vector<std::string>& compare_fields, bool only_changed = false);

void _build_production_sheet(sheet_model::Sheet& ws, const ReportRows& rows_data,
                             const std::vector<std::string>& source_headers,
                             const std::vector<std::string>& key_fields,
                             const std::vector<std::string>& compare_fields);

void _build_info_sheet(sheet_model::Sheet& ws, const ReportRows& info_rows, const std::vector<std::string>& key_fields);

void _build_field_changes_sheet(sheet_model::Sheet& ws, const ReportRows& changed_rows,
                                const std::vector<std::string>& key_fields);

// `sheet_kind` "added" builds the sheet of added positions; any other text the sheet of removed ones.
void _build_full_source_sheet(sheet_model::Sheet& ws, const ReportRows& rows_data,
                              const std::vector<std::string>& source_headers, std::string_view sheet_kind);

}  // namespace zelpan::excel_report
