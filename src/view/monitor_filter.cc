#include "view/monitor_filter.h"

#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "core/value.h"
#include "view/item_lookups.h"
#include "view/monitor_search.h"

namespace zelpan {

namespace {

constexpr double kWeightTolerance = 0.001;

const BomItem* lookup_item(const MonitorRow& row) {
  return row.item_new ? row.item_new.get() : row.item_old.get();
}

bool passes_status(const MonitorRow& row, const std::set<std::string>& statuses) {
  return statuses.empty() || statuses.count(row.status) > 0;
}

}  // namespace

std::string status_radio_value(const std::set<std::string>& statuses) {
  return statuses.empty() ? "all" : "custom";
}

bool monitor_filters_active(const MonitorFilterValues& filters) {
  return !filters.statuses.empty() || filters.only_weight || !_search_terms(Value(filters.search)).empty();
}

std::string monitor_search_haystack(const MonitorRow& row) {
  const BomItem* item = lookup_item(row);
  return _dp(item) + " " + row.mark + " " + _drawing_number(item);
}

bool monitor_row_weight_changed(const MonitorRow& row) {
  if (row.status != "changed") return false;
  try {
    const BomItem* old = row.item_old.get();
    const BomItem* now = row.item_new.get();
    const double old_total = old ? _resolve_weight_total(old) : 0.0;
    const double new_total = now ? _resolve_weight_total(now) : 0.0;
    if (std::fabs(old_total - new_total) > kWeightTolerance) return true;
    const double old_piece = old ? _resolve_weight_per_item(old) : 0.0;
    const double new_piece = now ? _resolve_weight_per_item(now) : 0.0;
    return std::fabs(old_piece - new_piece) > kWeightTolerance;
  } catch (const std::exception&) {
    return false;  // a weight that cannot be read hides the row rather than the whole table
  }
}

FilteredMonitorRows _prepare_filtered_rows(const MonitorRowList& rows, const MonitorFilterValues& filters,
                                           MonitorSortState& sort, const DisplayView& view) {
  const std::vector<std::string> terms = _search_terms(Value(filters.search));

  MonitorRowList kept;
  for (const MonitorRowPtr& row : rows) {
    if (!row || !passes_status(*row, filters.statuses)) continue;
    // The haystack and the weights are read only for rows the earlier tests kept.
    if (!terms.empty() && !hay_text_matches_search(monitor_search_haystack(*row), terms)) continue;
    if (filters.only_weight && !monitor_row_weight_changed(*row)) continue;
    kept.push_back(row);
  }

  FilteredMonitorRows out;
  out.sort_reset = _drop_sort_column_not_shown(sort, view.columns);
  if (sort.col) kept = sort_monitor_rows(kept, sort);
  const std::optional<std::string> sorted_col = _active_sort_column(sort, &view.columns);

  out.rows.reserve(kept.size());
  for (std::size_t ix = 0; ix < kept.size(); ++ix) {
    const MonitorRowPtr& row = kept[ix];
    out.rows.push_back(PreparedMonitorRow{row, monitor_row_cells(*row, view.columns, sorted_col), row->status,
                                          ix % 2 == 0 ? "evenrow" : "oddrow"});
  }
  return out;
}

}  // namespace zelpan
