// The text of every monitor cell: for one column id and one MonitorRow, the string the table shows in that
// column, whatever display profile is in force. Built-in column ids ("status", "mark", quantities, weights,
// "dp", "drawing", "lkp", "fire", "element", hardware and grating columns, "changes") and raw columns
// ("raw::" and a source header), whose cell compares the old and new values of that source column.
//
// Marks in cell texts: "-" no number (quantity and weight columns); "—" no value (raw columns); "" in
// "qty_new", "wt_tot_new" and "wt_full_new" when the new value shows the same as the old one; "→" joins an
// old and a new text; "/" joins the per-piece and the total weight.
//
// Pure functions over the row and its items. Errors raised by an item's attribute reads pass through
// (the sort keys catch them). The event-loop thread.
#pragma once

#include <string>
#include <string_view>

#include "comparator/monitor_rows.h"
#include "core/value.h"
#include "models/bom_item.h"

namespace zelpan {

// The text of one cell. `old` and `new_item` are the row's items, `base` the new item or else the old one;
// any may be null. An id no rule knows gives "".
std::string _extract_cell(std::string_view col_id, const MonitorRow& row, const BomItem* old,
                          const BomItem* new_item, const BomItem* base);

// The same with the items taken from the row.
std::string monitor_cell(std::string_view col_id, const MonitorRow& row);

// A raw-column cell: "—→new" with only a new item, "old→—" with only an old one, "—" with neither; with
// both the new text alone when the values count as equal, else "old→new".
std::string _extract_raw_monitor_cell(std::string_view header, const MonitorRow& row, const BomItem* old,
                                      const BomItem* new_item);

// The value of one source column of an item: the exact header, else the first key with the same _norm_h
// form; none without an item or such a column.
Value _raw_field_value_exact(const BomItem* item, std::string_view header);

// The display text of a source value: "—" for none or a blank text; one leading apostrophe dropped; a
// number in its compact form (_fmt_scalar), any other text trimmed.
std::string _format_raw_monitor_scalar(const Value& value);

// Whether two source values count as equal: as numbers within 1e-9 when both display texts read as numbers
// (a decimal comma and inner blanks allowed), else when their display texts are equal under _norm_q.
bool _raw_values_equal_for_monitor(const Value& old_val, const Value& new_val);

}  // namespace zelpan
