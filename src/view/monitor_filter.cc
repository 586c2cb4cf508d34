#include "view/monitor_filter.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

#include "core/parallel.h"
#include "core/value.h"
#include "view/item_lookups.h"
#include "view/monitor_search.h"

namespace zelpan {

namespace {

constexpr double kWeightTolerance = 0.001;

// The user waits on the filtering before the first rows show: from kParallelRows rows on, the rows are
// tested and their cells made on several threads, kSlice rows at a time.
constexpr std::size_t kParallelRows = 2048;
constexpr std::size_t kSlice = 512;
// Making the cells costs more per row than testing it: from kParallelCells rows on they are made on several
// threads, in slices of at least kSmallSlice rows.
constexpr std::size_t kParallelCells = 128;
constexpr std::size_t kSmallSlice = 32;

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

FilteredRowOrder::FilteredRowOrder(MonitorRowList rows, std::vector<std::string> columns,
                                   std::optional<std::string> sorted_col, bool sort_reset)
    : rows_(std::move(rows)), columns_(std::move(columns)), sorted_col_(std::move(sorted_col)),
      sort_reset_(sort_reset) {}

PreparedRows FilteredRowOrder::prepare(std::size_t begin, std::size_t end) const {
  end = std::min(end, rows_.size());
  if (begin >= end) return {};
  // Each row's cells are its own: a long range is made on several threads.
  PreparedRows out(end - begin);
  const auto make = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const std::size_t ix = begin + k;
      const MonitorRowPtr& row = rows_[ix];
      out[k] = PreparedMonitorRow{row, monitor_row_cells(*row, columns_, sorted_col_), row->status,
                                  ix % 2 == 0 ? "evenrow" : "oddrow"};
    }
  };
  // A fill's slice of a few hundred rows is made on several threads too: it holds the event loop.
  const std::size_t grain = std::clamp<std::size_t>((out.size() + kMaxStepThreads - 1) / kMaxStepThreads, kSmallSlice, kSlice);
  run_parallel_slices(out.size(), grain, threads_for(out.size(), kParallelCells), make);
  return out;
}

FilteredRowOrder filter_monitor_rows(const MonitorRowList& rows, const MonitorFilterValues& filters,
                                     MonitorSortState& sort, const DisplayView& view) {
  const std::vector<std::string> terms = _search_terms(Value(filters.search));

  // Each row is tested on its own, on several threads for a large table (see above).
  std::vector<char> keep(rows.size(), 0);
  run_parallel_slices(rows.size(), kSlice, threads_for(rows.size(), kParallelRows),
                      [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      const MonitorRowPtr& row = rows[i];
      if (!row || !passes_status(*row, filters.statuses)) continue;
      // The haystack and the weights are read only for rows the earlier tests kept.
      if (!terms.empty() && !hay_text_matches_search(monitor_search_haystack(*row), terms)) continue;
      if (filters.only_weight && !monitor_row_weight_changed(*row)) continue;
      keep[i] = 1;
    }
  });
  MonitorRowList kept;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (keep[i]) kept.push_back(rows[i]);
  }

  const bool sort_reset = _drop_sort_column_not_shown(sort, view.columns);
  if (sort.col) kept = sort_monitor_rows(kept, sort);
  return FilteredRowOrder(std::move(kept), view.columns, _active_sort_column(sort, &view.columns), sort_reset);
}

FilteredMonitorRows _prepare_filtered_rows(const MonitorRowList& rows, const MonitorFilterValues& filters,
                                           MonitorSortState& sort, const DisplayView& view) {
  const FilteredRowOrder order = filter_monitor_rows(rows, filters, sort, view);
  return {order.prepare_all(), order.sort_reset()};
}

}  // namespace zelpan
