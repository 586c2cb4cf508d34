/*
 * Builds the comparison workbook in memory and saves it as the last step. Headers, key fields and
 * compared fields are settled first, each through its fallbacks, because row preparation and the
 * sheets depend on them. The prepared rows are then sorted into overlapping groups of pointers,
 * and each sheet is built from one or more groups. The stop token is handed to row preparation and
 * to the save, and is checked between sheets.
 */
#include "exporter/excel_exporter.h"

#include <string>
#include <unordered_set>

#include "core/app_logging.h"
#include "core/stop_point.h"
#include "exporter/report_cells.h"
#include "exporter/report_rules.h"
#include "exporter/report_sheets.h"
#include "exporter/sheet_model.h"

namespace zelpan {

using namespace excel_report;

namespace {

const Logger& export_logger() {
  // Created on the first call and kept; initialisation of a local static is thread-safe, so
  // concurrent exports can share it.
  static const Logger log = get_logger("exporter.excel_exporter");
  return log;
}

// An unset list and a list holding only empty strings both give an empty result, so the caller's
// empty() tests start the fallbacks in either case. Order and repeats are kept.
std::vector<std::string> non_empty(const std::optional<std::vector<std::string>>& list) {
  std::vector<std::string> out;
  if (!list) return out;
  for (const std::string& s : *list) {
    if (!s.empty()) out.push_back(s);
  }
  return out;
}

// The field names of the changed entries' changes, first appearance first, without key fields.
std::vector<std::string> fallback_fields(const ComparisonResult& results, const std::vector<std::string>& key_fields) {
  // Seeding the set with the key fields lets one failed insert reject both keys and repeats. With
  // key A and changes A, B, C, B the result is B, C.
  std::unordered_set<std::string> taken(key_fields.begin(), key_fields.end());
  std::vector<std::string> out;
  for (const ComparisonEntry& e : results.changed) {
    for (const FieldChangePtr& c : e.changes) {
      if (!c || c->field.empty() || !taken.insert(c->field).second) continue;
      out.push_back(c->field);
    }
  }
  return out;
}

}  // namespace

void export_compare_results(const ComparisonResult& results, const std::filesystem::path& output_path,
                            const CompareExportOptions& options) {
  const ComparisonReportMeta& meta = options.meta;
  // Stands in for a missing item list. It is a named object because the two references below may
  // bind to it for the rest of the call.
  const ItemList no_items;
  const ItemList& rev01_items = options.rev01_items ? *options.rev01_items : no_items;
  const ItemList& rev02_items = options.rev02_items ? *options.rev02_items : no_items;
  // Null and empty monitor rows both count as 0, which later selects the rows built from the
  // result.
  const std::size_t ui_row_count = options.ui_rows ? options.ui_rows->size() : 0;

  sheet_model::Workbook book;
  export_logger()->info("Начат экспорт Excel: {} (анализатор: {}, ui_rows: {})", output_path.string(),
                        options.block_analyzer ? "да" : "нет", ui_row_count);

  // A header list that is present but empty is treated like a missing one, and the headers are
  // collected from the items instead.
  const std::vector<std::string> rev01_headers =
      meta.rev01_headers && !meta.rev01_headers->empty() ? *meta.rev01_headers : _collect_headers(rev01_items);
  const std::vector<std::string> rev02_headers =
      meta.rev02_headers && !meta.rev02_headers->empty() ? *meta.rev02_headers : _collect_headers(rev02_items);

  const std::vector<std::string> key_fields = non_empty(meta.key_fields);
  std::vector<std::string> compare_fields_all = non_empty(meta.selected_fields);
  // The fallbacks run in order: the user's selection, then the fields common to both revisions,
  // then the fields named in the recorded changes. Each is tried only while the list is still
  // empty.
  if (compare_fields_all.empty()) compare_fields_all = _ordered_common_fields(rev01_headers, rev02_headers, key_fields);
  if (compare_fields_all.empty()) compare_fields_all = fallback_fields(results, key_fields);
  // Excluded fields are dropped here for the rows and the register; the summary sheet receives
  // both the full and the filtered list.
  std::vector<std::string> report_compare_fields;
  for (const std::string& f : compare_fields_all) {
    if (!_is_report_excluded_field(f)) report_compare_fields.push_back(f);
  }

  const std::vector<SourceRow> source_rows =
      ui_row_count > 0 ? source_rows_from_monitor(*options.ui_rows) : source_rows_from_result(results);
  // The groups below hold pointers into this vector, so it must stay alive and unresized until the
  // last sheet is built.
  const std::vector<ReportRow> rows =
      _prepare_rows(source_rows, options.block_analyzer, key_fields, report_compare_fields, options.stop);

  ReportRows rows_data, action_rows, info_rows, detail_rows, changed_rows, added_rows, removed_rows;
  for (const ReportRow& row : rows) {
    rows_data.push_back(&row);
    // The groups overlap. A changed row that needs action lands in rows_data, action_rows,
    // detail_rows and changed_rows; a changed row that needs none goes only to rows_data and
    // info_rows. Added and removed rows always enter the register, whether or not they need
    // action.
    const bool action = _is_action_row_for_management(row);
    if (action) action_rows.push_back(&row);
    if (row.status == "changed" && !action) info_rows.push_back(&row);
    if (row.status == "added" || row.status == "removed" || action) {
      detail_rows.push_back(&row);
      if (row.status == "changed") changed_rows.push_back(&row);
    }
    if (row.status == "added") added_rows.push_back(&row);
    if (row.status == "removed") removed_rows.push_back(&row);
  }

  // The register's columns are narrowed to fields that changed in its own rows. If that leaves
  // nothing, the changed fields of all rows are tried through the management selection, and as a
  // last resort the whole report list is used.
  std::vector<std::string> detail_compare_fields = _changed_compare_fields(detail_rows, report_compare_fields);
  if (detail_compare_fields.empty()) {
    detail_compare_fields =
        _management_compare_fields(_changed_compare_fields(rows_data, report_compare_fields), &detail_rows);
  }
  if (detail_compare_fields.empty()) detail_compare_fields = report_compare_fields;

  stop_point(options.stop);
  _build_summary_sheet(book.add_sheet("Сводка"), results, rows_data, meta, rev01_items, rev02_items, key_fields,
                       compare_fields_all, report_compare_fields, detail_compare_fields, detail_rows);
  // The production and detail builders colour their own tabs.
  if (!action_rows.empty()) {
    _build_production_sheet(book.add_sheet("К действиям"), action_rows,
                            _merge_headers({&rev02_headers, &rev01_headers}), key_fields,
                            _management_compare_fields(detail_compare_fields, &action_rows));
  }
  stop_point(options.stop);
  _build_detail_sheet(book.add_sheet("Детально"), detail_rows, key_fields, detail_compare_fields);
  stop_point(options.stop);
  if (!info_rows.empty()) {
    sheet_model::Sheet& ws = book.add_sheet("Инфо");
    ws.set_tab_color(_C.fg_gray);
    _build_info_sheet(ws, info_rows, key_fields);
  }
  // changed_rows holds only changes that need action, so a comparison with nothing but minor
  // changes gets "Инфо" and neither of these two sheets.
  if (!changed_rows.empty()) {
    _build_detail_sheet(book.add_sheet("Изменено"), changed_rows, key_fields, detail_compare_fields, true);
    sheet_model::Sheet& fields = book.add_sheet("Изменившиеся_поля");
    fields.set_tab_color(_C.fg_orange);
    _build_field_changes_sheet(fields, changed_rows, key_fields);
  }
  stop_point(options.stop);
  if (!added_rows.empty()) {
    sheet_model::Sheet& ws = book.add_sheet("Добавлено");
    ws.set_tab_color(_C.fg_green);
    // An added position exists only in Rev02, so its columns follow the Rev02 headers; removed
    // rows use the Rev01 headers for the same reason.
    _build_full_source_sheet(ws, added_rows, rev02_headers, "added");
  }
  if (!removed_rows.empty()) {
    sheet_model::Sheet& ws = book.add_sheet("Удалено");
    ws.set_tab_color(_C.fg_red);
    _build_full_source_sheet(ws, removed_rows, rev01_headers, "removed");
  }

  book.save(output_path, options.stop);
  // The row count is that of the prepared rows, not the sum of sheet lines, since one row can
  // appear on several sheets.
  export_logger()->info("Экспорт завершён: {} строк, {} листов, файл: {}", rows.size(), book.sheet_count(),
                        output_path.string());
}

}  // namespace zelpan
