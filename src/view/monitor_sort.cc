/*
 * Orders monitor rows by one column and makes the texts that show this order. Each row is reduced
 * to a MonitorSortKey of group, number and text, taken from the row's items for some columns and
 * from the cell text for the others, and the rows are then sorted stably by these keys. A heading
 * click changes the MonitorSortState that the caller holds; the headings, the sort and the marked
 * cells all read their column from it. When the view changes, _drop_sort_column_not_shown has to
 * run before sorting, or the rows would follow a column that is not on screen.
 */
#include "view/monitor_sort.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <utility>

#include "core/numbers.h"
#include "core/regex.h"
#include "core/text.h"
#include "view/item_lookups.h"
#include "view/monitor_cells.h"

namespace zelpan {

namespace {

// The same arrow that _format_delta_pair writes; sorted_side can split such texts only while the
// two agree.
constexpr std::string_view kArrow = "→";

// The text of a value where none, false, zero and "" all give "", trimmed.
std::string truthy_text(const Value& value) {
  if (is_blank(value)) return {};
  return std::string(trim(item_value_text(value)));
}

bool is_empty_mark(std::string_view text) { return text.empty() || text == "—" || text == "-"; }

// The side of an old→new text that a sort looks at: the right one, or the left one when the right one is
// empty or a dash. A text without an arrow is returned as it is.
std::string_view sorted_side(std::string_view text) {
  // The last arrow counts: "10→12" gives "12", and "10→-" falls back to "10".
  const std::size_t at = text.rfind(kArrow);
  if (at == std::string_view::npos) return text;
  const std::string_view right = trim(text.substr(at + kArrow.size()));
  return is_empty_mark(right) ? trim(text.substr(0, at)) : right;
}

int status_order(std::string_view status) {
  if (status == "added") return 0;
  if (status == "removed") return 1;
  if (status == "changed") return 2;
  if (status == "unchanged") return 3;
  // An unknown status ranks after the four known ones.
  return 9;
}

// A unit at the very end after a digit, with the blanks around it and an optional point after it.
const std::array<Regex, 8>& unit_patterns() {
  // The lookbehind wants a digit before the unit, so a word that merely ends in the same letters
  // is left whole. \Q and \E make the unit literal. "12.5 кг." becomes "12.5".
  static const auto make = [](std::string_view unit) {
    const std::string space(kSpaceClass);
    return Regex("(?<=[0-9])" + space + "*\\Q" + std::string(unit) + "\\E\\.?" + space + "*$", Regex::kCaseless);
  };
  static const std::array<Regex, 8> kPatterns = {make("кг"), make("kg"),  make("тонн"), make("тонны"),
                                                 make("т"),  make("шт"), make("pcs"),  make("%")};
  return kPatterns;
}

const Regex& grouped_number() {
  // Blanks may separate only groups of three digits: "1 234,5" matches in full, "12 34" does not
  // and is sorted as text.
  static const Regex kPattern("[-+]?[0-9]+(?:" + std::string(kSpaceClass) + "[0-9]{3})*(?:[.,][0-9]+)?");
  return kPattern;
}

MonitorSortKey cell_text_key(const MonitorRow& row, std::string_view col_id) {
  return _sort_key_from_value(Value(monitor_cell(col_id, row)));
}

Value item_quantity(const BomItem* item) { return item ? item->get_attribute("quantity") : Value(); }

// A missing item gives an empty value, which _sort_key_from_value turns into the default key, as
// it does a numeric zero.
Value item_total(const BomItem* item) { return item ? Value(_resolve_weight_total(item)) : Value(); }

// Picks the source of the key by column. The new item stands for the row where a column has no
// side of its own, and the old one only when there is no new one. Columns without a rule here are
// sorted by what their cell shows.
MonitorSortKey key_for_column(const MonitorRow& row, std::string_view col_id) {
  const BomItem* old = row.item_old.get();
  const BomItem* new_item = row.item_new.get();
  const BomItem* base = new_item ? new_item : old;
  // The rank goes into the number, so statuses follow status_order and not the alphabet; the
  // status text only breaks ties.
  if (col_id == "status") return MonitorSortKey{0, static_cast<double>(status_order(row.status)),
                                                _sort_text_token(Value(row.status_text))};
  // Marks stay in the text group even when they are all digits, so "10" comes before "9".
  if (col_id == "mark") return MonitorSortKey{1, 0.0, _sort_text_token(Value(row.mark))};
  if (starts_with(col_id, _RAW_MONITOR_PREFIX)) {
    const Value value = _raw_field_value_exact(base, _raw_monitor_header(col_id));
    return _sort_key_from_value(Value(_format_raw_monitor_scalar(value)));
  }
  if (col_id == "qty_old") return _sort_key_from_value(item_quantity(old));
  if (col_id == "qty_new") return _sort_key_from_value(item_quantity(new_item));
  if (col_id == "wt_tot_old" || col_id == "wt_full_old") return _sort_key_from_value(item_total(old));
  if (col_id == "wt_tot_new" || col_id == "wt_full_new") return _sort_key_from_value(item_total(new_item));
  // These columns are sorted by the item's total weight and not by the text in their cells.
  if (col_id == "wt_tot_cmp" || col_id == "wt_pi_cmp" || col_id == "wt_each") {
    return _sort_key_from_value(item_total(base));
  }
  return cell_text_key(row, col_id);
}

}  // namespace

// The group decides first, so in ascending order numbers (group 0) stand before texts (group 1),
// whatever their values.
bool MonitorSortKey::operator<(const MonitorSortKey& other) const {
  if (group != other.group) return group < other.group;
  if (number != other.number) return number < other.number;
  return text < other.text;
}

std::string _sort_heading_text(const MonitorSortState& state, std::string_view col_id, std::string_view base_text) {
  std::string out(base_text);
  if (state.col && *state.col == col_id) return out + (state.desc ? " ▼" : " ▲");
  return out + " ↕";
}

std::vector<std::string> monitor_heading_texts(const DisplayView& view, const MonitorSortState& state) {
  std::vector<std::string> out;
  out.reserve(view.columns.size());
  for (const std::string& id : view.columns) {
    const std::string* heading = view.headings.find(id);
    // A column without a heading in the view shows its id.
    out.push_back(_sort_heading_text(state, id, heading ? *heading : id));
  }
  return out;
}

// Leaves the state untouched, unlike _drop_sort_column_not_shown; with a null `columns` the
// state's column is returned unchecked.
std::optional<std::string> _active_sort_column(const MonitorSortState& state,
                                               const std::vector<std::string>* columns) {
  if (!state.col) return std::nullopt;
  if (columns && std::find(columns->begin(), columns->end(), *state.col) == columns->end()) return std::nullopt;
  return state.col;
}

std::string _decorate_active_sort_cell(std::string_view value) {
  const std::string_view text = trim(value);
  return "┃ " + std::string(text.empty() ? std::string_view("—") : text);
}

// Repeated clicks on one column go from ascending to descending to no sorting; a click on another
// column starts ascending there. The result is true exactly when the state has changed, and
// without rows a click does nothing.
bool _on_monitor_heading_click(MonitorSortState& state, std::string_view col_id, bool have_rows) {
  if (!have_rows) return false;
  if (state.col && *state.col == col_id) {
    if (!state.desc) {
      state.desc = true;
    } else {
      state = MonitorSortState{};
    }
  } else {
    state = MonitorSortState{std::string(col_id), false};
  }
  return true;
}

// True only when a column was really dropped; filter_monitor_rows hands this on as sort_reset,
// which tells the caller to rewrite the headings.
bool _drop_sort_column_not_shown(MonitorSortState& state, const std::vector<std::string>& columns) {
  if (!state.col || std::find(columns.begin(), columns.end(), *state.col) != columns.end()) return false;
  state = MonitorSortState{};
  return true;
}

std::string _sort_text_token(const Value& value) {
  std::string text = truthy_text(value);
  text = replace_all(text, "\u00a0", " ");
  text = replace_all(text, "ё", "е");
  return collapse_space(to_lower(text));
}

// "1 200 кг→1 350,5 кг" is cut to its right side, loses the unit, matches as a grouped number and
// is read from "1350.5" as 1350.5. One leftover character makes the match fail, and the value is
// then sorted as text.
std::optional<double> _sort_number_from_text(const Value& value) {
  const std::string whole = truthy_text(value);
  if (is_empty_mark(whole)) return std::nullopt;
  std::string text = to_lower(sorted_side(whole));
  // Removed before the units and the number test, since the digit in "м2" would otherwise be left
  // beside the quantity.
  for (std::string_view mark : {"м²", "м2", "m²", "m2"}) text = replace_all(text, mark, "");
  try {
    for (const Regex& unit : unit_patterns()) text = unit.replace(text, "", 1);
    const std::string_view number = trim(text);
    if (!grouped_number().full_match(number)) return std::nullopt;
  } catch (const RegexError&) {
    return std::nullopt;  // text that is not valid UTF-8 is no number
  }
  std::string digits = replace_all(trim(text), " ", "");
  digits = replace_all(digits, ",", ".");
  // A group separator other than a plain blank (a no-break space, a tab) stays and fails here.
  return parse_decimal(digits, false);
}

// "5→7" gives group 0 with the number 7; "A1→B2" gives group 1 with the text "b2". Empty texts and
// lone dashes get the default key.
MonitorSortKey _sort_key_from_value(const Value& value) {
  const std::string text = truthy_text(value);
  if (is_empty_mark(text)) return MonitorSortKey{};
  if (const std::optional<double> number = _sort_number_from_text(Value(text))) {
    return MonitorSortKey{0, *number, {}};
  }
  return MonitorSortKey{1, 0.0, _sort_text_token(Value(std::string(sorted_side(text))))};
}

// A look-up that throws falls back to the cell text, and a cell that throws falls back to the
// default key, so one unreadable row does not stop the sorting of the table.
MonitorSortKey _sort_key_for_column(const MonitorRow& row, std::string_view col_id) {
  try {
    return key_for_column(row, col_id);
  } catch (const std::exception&) {
  }
  try {
    return cell_text_key(row, col_id);
  } catch (const std::exception&) {
    return MonitorSortKey{};
  }
}

MonitorRowList sort_monitor_rows(const MonitorRowList& rows, const MonitorSortState& state) {
  if (!state.col) return rows;
  // Keys are made once per row before sorting; made in the comparison, the look-ups and patterns
  // would run again for each pair compared.
  std::vector<std::pair<MonitorSortKey, MonitorRowPtr>> keyed;
  keyed.reserve(rows.size());
  for (const MonitorRowPtr& row : rows) {
    // A null row is kept and sorted under the default key.
    keyed.emplace_back(row ? _sort_key_for_column(*row, *state.col) : MonitorSortKey{}, row);
  }
  if (state.desc) {
    // The operands are swapped instead of reversing an ascending result, so rows with equal keys
    // keep their incoming order in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  } else {
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  MonitorRowList out;
  out.reserve(keyed.size());
  for (auto& [key, row] : keyed) out.push_back(std::move(row));
  return out;
}

std::vector<std::string> monitor_row_cells(const MonitorRow& row, const std::vector<std::string>& columns,
                                           const std::optional<std::string>& sorted_col) {
  std::vector<std::string> cells;
  cells.reserve(columns.size());
  for (const std::string& id : columns) {
    std::string cell = monitor_cell(id, row);
    // The mark is added only to the text for display; cell_text_key calls monitor_cell itself, so
    // the bar does not get into the sort keys.
    cells.push_back(sorted_col && *sorted_col == id ? _decorate_active_sort_cell(cell) : std::move(cell));
  }
  return cells;
}

}  // namespace zelpan
