// The comparison workbook: one finished comparison of Rev01 and Rev02, written as a multi-sheet Excel
// workbook for engineers and managers. Sheets, in this order and each only when its condition holds:
//   "Сводка"             always (tab 2F5AA6): the one-page overview for management;
//   "К действиям"        rows that need a decision (tab 5B9BD5), frozen at "E2";
//   "Детально"           always (tab E05252): the working register of the differing rows;
//   "Инфо"               changed rows that need no action (tab 8B9BB4);
//   "Изменено"           the changed rows of the register (tab D98C3B);
//   "Изменившиеся_поля"  one line per changed field of those rows (tab D98C3B);
//   "Добавлено"          full Rev02 lines of added positions (tab 4CAF50);
//   "Удалено"            full Rev01 lines of removed positions (tab E05252).
// Every row carries the risk word, affected blocks and conclusion of the block impact analysis.
//
// One synchronous call builds everything in memory and saves the file at the end (a temporary file in the
// target folder, renamed into place). The inputs are only read (the change records are enriched on copies),
// so the call may run on a thread of its own while the window reads the same comparison. The analyzer is
// only read; a large comparison has its rows analysed on several threads at once (see _prepare_rows), the
// call returning when all are done. A stop asked for on the options' token ends the call with Cancelled at
// its next checkpoint and leaves no file (see sheet_model::Workbook::save).
#pragma once

#include <filesystem>
#include <stop_token>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "comparator/bom_comparator.h"
#include "comparator/monitor_rows.h"
#include "exporter/report_records.h"
#include "exporter/report_rows.h"

namespace zelpan {

inline constexpr const char* kDefaultCompareReportName = "BOM_Compare_Result.xlsx";

struct CompareExportOptions {
  ComparisonReportMeta meta{};
  const BlockImpactAnalyzer* block_analyzer = nullptr;  // null: no row is analysed
  // The window's monitor rows; null or empty: the rows are built from the comparison result.
  const MonitorRowList* ui_rows = nullptr;
  const ItemList* rev01_items = nullptr;  // for the headers (when the meta has none) and the weights
  const ItemList* rev02_items = nullptr;
  std::stop_token stop{};
};

// Writes the comparison workbook to `output_path`. Logs "Начат экспорт Excel: …" at the start and
// "Экспорт завершён: …" after the save. A failing analysis of one row is logged as a warning and leaves that
// row without risk, blocks and conclusion. Every other failure is raised (sheet_model::WriteError for the
// writing and the save); then no end line is logged and an existing file at the path is untouched.
void export_compare_results(const ComparisonResult& results, const std::filesystem::path& output_path,
                            const CompareExportOptions& options = {});

}  // namespace zelpan
