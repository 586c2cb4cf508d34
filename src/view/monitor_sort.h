// Sorting the monitor tables by a column: the sort state of one table mode and the click cycle on a
// heading (ascending, descending, unsorted), the heading texts with their sort marks ("▲", "▼", "↕"), the
// marker on the cells of the sorted column ("┃ "), and the sort keys by which the filtered rows are
// ordered. A sort only reorders the monitor rows already built, stably in both directions.
//
// Records and pure functions; the event-loop thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comparator/monitor_rows.h"
#include "core/value.h"
#include "view/display_profiles.h"

namespace zelpan {

// The sort of one table mode.
struct MonitorSortState {
  std::optional<std::string> col;  // the sorted column id; none: unsorted
  bool desc = false;
  bool operator==(const MonitorSortState&) const = default;
};

// The key of one row for one column: group (0 numbers and statuses, 1 texts and marks, 2 empty), then the
// number, then the text token by code point.
struct MonitorSortKey {
  int group = 2;
  double number = 0.0;
  std::string text;
  bool operator==(const MonitorSortKey&) const = default;
  bool operator<(const MonitorSortKey& other) const;
};

// The heading of a column: the label, a blank and "▲" (sorted ascending), "▼" (descending) or "↕".
std::string _sort_heading_text(const MonitorSortState& state, std::string_view col_id, std::string_view base_text);

// The headings of a view for a mode's state, in column order (the id stands in for a missing heading).
std::vector<std::string> monitor_heading_texts(const DisplayView& view, const MonitorSortState& state);

// The sorted column when one is set and is among `columns` (any set column when `columns` is null).
std::optional<std::string> _active_sort_column(const MonitorSortState& state,
                                               const std::vector<std::string>* columns);

// A cell of the sorted column: "┃ " and the text trimmed, or "┃ —" when that is empty.
std::string _decorate_active_sort_cell(std::string_view value);

// A click on the heading of `col_id`: unsorted or another column -> ascending on it; ascending -> descending;
// descending -> unsorted. Without monitor rows (`have_rows` false) nothing changes. Returns whether the
// state changed; the window then rewrites the mode's headings and refills its table.
bool _on_monitor_heading_click(MonitorSortState& state, std::string_view col_id, bool have_rows);

// Before a mode is filled: a sorted column that the mode no longer shows is dropped (unsorted). Returns
// true when it was, and the window then rewrites the mode's headings.
bool _drop_sort_column_not_shown(MonitorSortState& state, const std::vector<std::string>& columns);

// The text token of a value: its text (none, false, zero and "" give ""), trimmed, no-break spaces as
// blanks, "ё" as "е", lower-cased, runs of white space as one blank.
std::string _sort_text_token(const Value& value);

// The number a cell text stands for, or none: the right side of an arrow (the left when the right is
// empty or a dash), "м²"-like marks and one trailing unit ("кг", "т", "шт", "%" ...) removed, then a number
// with optional groups of three digits led by a blank and a decimal point or comma. "079322C" is no number.
std::optional<double> _sort_number_from_text(const Value& value);

// The key of a value or cell text: empty (group 2) for none, false, zero, "", "—" and "-"; a number (group
// 0); else a text (group 1) by the token of its arrow's right side.
MonitorSortKey _sort_key_from_value(const Value& value);

// The key of a row for a column: the status order (added, removed, changed, unchanged) for "status", the
// mark's token for "mark", the base item's source value for a raw column, the quantities and total weights
// themselves for their columns (also where the cell is empty because nothing changed), and the cell text
// for any other column. A failing read falls back to the cell text's key, then to the empty key.
MonitorSortKey _sort_key_for_column(const MonitorRow& row, std::string_view col_id);

// The rows sorted by a column, stably (rows with equal keys keep their order, also descending); unchanged
// when the state is unsorted.
MonitorRowList sort_monitor_rows(const MonitorRowList& rows, const MonitorSortState& state);

// The cell texts of a row in column order, the cells of `sorted_col` decorated.
std::vector<std::string> monitor_row_cells(const MonitorRow& row, const std::vector<std::string>& columns,
                                           const std::optional<std::string>& sorted_col);

}  // namespace zelpan
