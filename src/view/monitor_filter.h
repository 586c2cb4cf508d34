// The monitor's filters and the rows one table mode shows under them. Three filters, shared by both table
// modes: the status check boxes (no box on: every status), the search text (terms matched against a row's
// DP, mark and drawing number) and the weight-only box (changed rows whose total weight or weight of one
// piece moved by more than 0.001 kg). The kept rows are sorted by the mode's sort column, stably, and
// turned into cell texts and row tags. The table refill and the export of the monitor's selection both
// take their rows from _prepare_filtered_rows, so the export writes exactly what the table shows.
//
// Pure functions over the rows and the filter values; the only state they write is the sort state the
// caller hands in (a sort column the view no longer shows is dropped). Errors of the item look-ups and of
// the cell texts pass through to the caller. The event-loop thread.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "comparator/monitor_rows.h"
#include "view/display_profiles.h"
#include "view/monitor_sort.h"
#include "view/prepared_rows.h"

namespace zelpan {

// The filter values as the window's filter variables hold them.
struct MonitorFilterValues {
  std::set<std::string> statuses;  // the status codes whose check box is on; empty: every status
  std::string search;              // the search field's text, as typed
  bool only_weight = false;        // "Только изменение по весу"
};

// The rows of one table mode under the filters, in table order, before their cells are made. The cells of
// a large table are most of the work of a refill; the table fill makes them a slice at a time, as it
// inserts the slice, so that the first rows show without waiting for the cells of the whole table.
class FilteredRowOrder {
 public:
  FilteredRowOrder() = default;
  FilteredRowOrder(MonitorRowList rows, std::vector<std::string> columns, std::optional<std::string> sorted_col,
                   bool sort_reset);
  std::size_t size() const { return rows_.size(); }
  // The rows from `begin` up to `end` with their cells and tags (on several threads for a long range).
  PreparedRows prepare(std::size_t begin, std::size_t end) const;
  PreparedRows prepare_all() const { return prepare(0, size()); }
  // The mode's sort column was not among the view's columns and has been dropped: the caller rewrites
  // the mode's headings.
  bool sort_reset() const { return sort_reset_; }

 private:
  MonitorRowList rows_;
  std::vector<std::string> columns_;
  std::optional<std::string> sorted_col_;
  bool sort_reset_ = false;
};

// The rows of one table mode.
struct FilteredMonitorRows {
  PreparedRows rows;
  // The mode's sort column was not among the view's columns and has been dropped: the caller rewrites
  // the mode's headings.
  bool sort_reset = false;
};

// The value of the status radio button "Все" for the boxes that are on: "custom" while any is, else "all".
std::string status_radio_value(const std::set<std::string>& statuses);

// Whether the filters narrow the monitor (a status box, the weight-only box or a search term): the
// export then writes the selection instead of the whole comparison.
bool monitor_filters_active(const MonitorFilterValues& filters);

// The text a search is matched against: the DP of the row's item (the new one, else the old one), a
// blank, the row's mark, a blank, and the item's drawing number.
std::string monitor_search_haystack(const MonitorRow& row);

// The weight-only rule: a changed row whose total weights differ by more than 0.001 kg, or else whose
// weights of one piece do; a missing item weighs 0.0. Any other status, and a row whose weights cannot be
// read, fails.
bool monitor_row_weight_changed(const MonitorRow& row);

// The rows of `view` under `filters`: the rows of `rows` that pass the status, search and weight tests, in
// their order, then sorted by `sort` (a column the view lacks is dropped from `sort` first), each with its
// cell texts in the view's column order (the sorted column's cells marked "┃ "), its status code and the
// stripe "evenrow", "oddrow", ... by position. Null rows are skipped.
FilteredMonitorRows _prepare_filtered_rows(const MonitorRowList& rows, const MonitorFilterValues& filters,
                                           MonitorSortState& sort, const DisplayView& view);
// The same rows, their cells not made yet.
FilteredRowOrder filter_monitor_rows(const MonitorRowList& rows, const MonitorFilterValues& filters,
                                     MonitorSortState& sort, const DisplayView& view);

}  // namespace zelpan
