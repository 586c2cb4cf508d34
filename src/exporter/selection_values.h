// The cell values of the monitor-selection workbook: for one monitor row and one planned column, the
// values taken from the row and its items through the monitor's own cell operations (never from the
// table's texts, so no sort marker "┃ " reaches the workbook), and the rules that turn them into cells:
// the reading of numbers, the cleaning of texts, the guard that keeps a text from becoming a formula, the
// plain status words ("Добавлен", "Удален", "Изменен", "Без изменений") that the workbook's filter offers,
// and the choice between a number, a zero and a text for each side of a pair.
//
// Pure functions of their arguments; errors raised by an item's attribute reads pass through. Any thread
// that may read the items.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "comparator/monitor_rows.h"
#include "core/value.h"
#include "exporter/selection_plan.h"

namespace zelpan::excel_selection {

// The values of one row in one planned column.
struct ExcelSelectionValue {
  enum class Mode { kSingle, kPair };
  Mode mode = Mode::kSingle;
  std::string label;  // the heading passed in, or the fixed label of a group
  // A single: `old_value` is the value, always a text. A pair: the raw values of the old and the new item
  // (text, number or none), none on a side without an item.
  Value old_value;
  Value new_value;
  bool delta_allowed = false;  // false for every single value

  bool operator==(const ExcelSelectionValue&) const = default;
};

// A value that really is a number: an integer or a finite floating-point value (not a boolean), or a text
// that, trimmed, without one leading apostrophe, with its plain and no-break spaces removed and a comma
// read as a point, is an optional sign and decimal digits (any Unicode digit) with an optional point and
// more digits. None for everything else ("—", "1e3", ".5", "5.", "12 кг", "8→9", U+2212 as minus).
std::optional<double> parse_number(const Value& value);

// The text of a value, trimmed, one leading apostrophe dropped and trimmed again; "" for none and for
// the monitor's marks of an absent value ("—", "-").
std::string clean_text(const Value& value);

// clean_text, with an apostrophe in front of a text that begins with "=" so that no application takes it
// for a formula. Only "=" is guarded: "+1" and "-x" stay as they are.
std::string safe_text(const Value& value);

// One side of a pair as a cell value: the number when the value reads as one; otherwise, with both
// `numeric_hint` and `blank_as_zero`, 0 for a value that cleans to an empty text and the safe text for any
// other text (a comment in a column that has a difference stays readable; the difference counts it as 0);
// otherwise the safe text ("" for none).
Value scalar(const Value& value, bool numeric_hint = false, bool blank_as_zero = false);

// The status word of a row; for a status other than the four, its status text cleaned.
std::string status_for_excel(const MonitorRow& row);

// The old and the new item's value of one source column (exact header first, then the _norm_h form);
// none on a side without an item or such a column.
std::pair<Value, Value> raw_pair(const MonitorRow& row, std::string_view header);

// The values of a row in the column `col_id` headed `heading`: the status word, the change markers, the
// mark, the base item's value of a key source column as the monitor shows it, the raw pair of any other
// source column, the quantity and weight pairs of the groups, and the monitor's cell text for every other
// id.
ExcelSelectionValue pair_for_column(std::string_view col_id, const MonitorRow& row, std::string_view heading,
                                    const SelectionSources& sources);

// The same for a planned column, whose key-field status and delta rule were settled by the plan (what
// the writer calls for every row: it does not look the header up again).
ExcelSelectionValue pair_for_column(const ExcelSelectionColumn& column, const MonitorRow& row);

}  // namespace zelpan::excel_selection
