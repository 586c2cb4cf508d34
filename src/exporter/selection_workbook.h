// The monitor-selection workbook: one sheet "Выборка монитора" holding exactly the rows the monitor's
// current table mode shows, in the order shown. Row 1 is a dark title band; rows 2 to 10 a meta block
// (program version, export time, both revisions, profile, key, active filters, sort, row count); row 12
// the header; the data from row 13. Each monitor column is one text column or an old/new pair, the pairs of
// quantities, masses, areas and dimensions with a difference column ("· Δ"). Above the table, from column
// D, one card per difference column shows the live sum of that column over the rows the sheet's filter
// leaves visible (SUBTOTAL 109), whether it grows, falls or stays, and links to the column.
//
// Every text goes into the sheet as text; formulas stand only in the cards, and carry the sums of all rows
// as their shown values, so that viewers which do not recalculate still show the right cards (the
// workbook asks applications to recalculate everything on open). No non-finite number is written.
//
// One synchronous call builds the workbook in memory and saves it at the end (a temporary file in the
// target folder, renamed into place): a failure leaves an existing file untouched. Reads its inputs only.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/value.h"
#include "exporter/selection_plan.h"
#include "view/display_profiles.h"
#include "view/monitor_sort.h"
#include "view/prepared_rows.h"

namespace zelpan {

inline constexpr const char* kDefaultSelectionReportName = "ZELPAN-TRV_monitor_selection.xlsx";
inline constexpr std::string_view kSelectionSheetTitle = "Выборка монитора";

namespace excel_selection {

// The monitor's filters as the window read them. A filter that could not be read is none: it narrows
// nothing and is left out of the meta block.
struct MonitorFilters {
  std::optional<std::set<std::string>> status_filters;  // the status codes whose check box is on
  std::optional<std::string> search_text;               // the search field's text as typed
  std::optional<bool> only_weight;                      // the weight-only switch
};

// Whether the export writes the selection workbook rather than the comparison workbook: a comparison
// result is held and a status check is on, the weight-only switch is on, or the search text yields a
// search term.
bool selection_active(bool has_results, const MonitorFilters& filters);

// The meta row "Активные фильтры": "Статусы: …" (the checked statuses as words, in the check boxes' order),
// "Поиск: " and the trimmed search text, "Только изменение по весу", those present joined by "; ";
// "Все строки" when none is.
std::string active_filters_text(const MonitorFilters& filters);

// The meta row "Сортировка": the sorted column's heading in the mode's view (its id without one), " — " and
// "по убыванию" or "по возрастанию"; "Без сортировки" without a sorted column.
std::string sort_text(const std::optional<MonitorSortState>& sort, const DisplayProfile& profile,
                      std::string_view mode);

// The unit of a card's value, by its title: " кг", " м²", " мм", " шт." or " т"; "" when none applies.
std::string delta_card_unit(std::string_view base_title);

// The number format of a card's value: ▲ + for a rise, ▼ - for a fall, ● 0 for none, with the unit in
// quotes after each section.
std::string delta_card_number_format(std::string_view unit);

// The export time of the meta block: "07.03.2026 14:05".
std::string export_time_text(const DateTime& time);

// The current local time.
DateTime local_time_now();

}  // namespace excel_selection

// What the selection workbook records besides the rows.
struct SelectionReportMeta {
  std::string mode = "control";  // the table mode the rows come from
  DisplayProfile profile;        // the display profile in force; its view of `mode` gives the columns
  std::string app_version;
  std::optional<DateTime> exported_at;  // none: the local time of the call
  std::string rev01_path;               // the revision path fields' texts; shown as file names
  std::string rev02_path;
  std::optional<std::string> rev01_profile_id;
  std::optional<std::string> rev02_profile_id;
  excel_selection::SelectionSources sources;  // both revisions' headers and the key fields
  excel_selection::MonitorFilters filters;
  // The sort state of `mode`, read after the rows were prepared (preparing them drops a sorted column the
  // mode no longer shows); none: "Без сортировки".
  std::optional<MonitorSortState> sort;
};

// Writes the selection workbook of `rows` (the prepared rows of `meta.mode`, in the order shown) to
// `out_path`. Throws sheet_model::WriteError when the workbook cannot be written; other errors raised
// while reading the rows' items pass through. Either way nothing is written to `out_path`. A stop asked
// for on `stop` ends the call with Cancelled at its next checkpoint and leaves no file.
void export_monitor_selection_to_excel(const PreparedRows& rows, const SelectionReportMeta& meta,
                                       const std::filesystem::path& out_path, const std::stop_token& stop = {});

}  // namespace zelpan
