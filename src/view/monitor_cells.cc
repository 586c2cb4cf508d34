/*
 * Builds a cell text by matching the column id against a chain of rules, the first match deciding.
 * Ids with the raw prefix go to a path of their own, which finds the source column in each item,
 * formats both values and compares them in their displayed form. Built-in ids read the row itself,
 * the old and new items side by side, or just the base item. Numbers are formatted and compared by
 * shared helpers, so that an empty "unchanged" cell agrees with what its neighbour displays.
 */
#include "view/monitor_cells.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/text.h"
#include "view/change_markers.h"
#include "view/coating_cells.h"
#include "view/display_profiles.h"
#include "view/item_lookups.h"
#include "view/monitor_numbers.h"
#include "view/monitor_search.h"
#include "view/number_text.h"

namespace zelpan {

namespace {

constexpr std::string_view kNoValue = "—";

// Line breaks as blanks, trimmed, runs of white space (the no-break space included) as one blank.
std::string whitespace_cleaned(std::string_view text) { return collapse_space(text); }

Value attribute_or_none(const BomItem* item, std::string_view name) {
  return item ? item->get_attribute(name) : Value();
}

std::string qty_new_cell(const BomItem* old, const BomItem* new_item) {
  const Value new_q = attribute_or_none(new_item, "quantity");
  if (!new_item || new_q.is_none()) return "-";
  // Only a row with both items can come out empty: quantities 4 and 4 give "", 4 and 5 give "5",
  // and an added item shows its quantity.
  if (old && _same_display_number(old->get_attribute("quantity"), new_q)) return {};
  return _fmt_scalar(new_q);
}

// fmt1 and same1 must use the same number of decimals. If they differed, a cell could be emptied
// although the shown weights differ, or repeat the old figure as if it had changed.
std::string fmt1(double v) { return _fmt_scalar(Value(v), 1); }
bool same1(double a, double b) { return _same_display_number(Value(a), Value(b), 1); }

std::string full_weight(const BomItem* item) {
  return fmt1(_resolve_weight_per_item(item)) + "/" + fmt1(_resolve_weight_total(item));
}

// A missing item becomes none and not a weight of 0, so _format_delta_pair receives an absent side
// as something other than a number.
Value weight_or_none(const BomItem* item, double (*weight)(const BomItem*)) {
  return item ? Value(weight(item)) : Value();
}

// A display text read by the lenient rule: as it is, else with commas as points and blanks removed.
std::optional<double> lenient_number(std::string_view text) {
  // The relaxed form is tried only when the text does not read as it stands; "1 234,5" then
  // becomes "1234.5".
  if (std::optional<double> d = read_lenient_number(text)) return d;
  std::string relaxed = replace_all(text, ",", ".");
  relaxed = replace_all(relaxed, "\u00a0", "");
  relaxed = replace_all(relaxed, " ", "");
  return read_lenient_number(relaxed);
}

}  // namespace

Value _raw_field_value_exact(const BomItem* item, std::string_view header) {
  if (!item) return Value();
  const RawFields& raw = item->raw_fields();
  if (raw.empty()) return Value();
  if (const Value* v = raw.find(header)) return *v;
  const std::string wanted = norm_h_text(header);
  // The normalised keys run parallel to the raw fields, so index i names the same column in both.
  // The shared pointer held here keeps the list alive during the loop, and the first match wins
  // when several headers share one normal form.
  const std::shared_ptr<const std::vector<std::string>> keys = normalised_raw_keys(raw);
  for (std::size_t i = 0; i < raw.size() && i < keys->size(); ++i) {
    if ((*keys)[i] == wanted) return raw.value_at(i);
  }
  return Value();
}

std::string _format_raw_monitor_scalar(const Value& value) {
  if (value.is_none()) return std::string(kNoValue);
  const std::string whole = item_value_text(value);
  std::string_view text = trim(whole);
  // The apostrophe goes before the test for emptiness, so a value of just "'" also shows as "—".
  // Only one is removed: "''5" keeps its second.
  if (starts_with(text, "'")) text = trim(text.substr(1));
  if (text.empty()) return std::string(kNoValue);
  return _fmt_scalar(Value(text));
}

bool _raw_values_equal_for_monitor(const Value& old_val, const Value& new_val) {
  const std::string a = _format_raw_monitor_scalar(old_val);
  const std::string b = _format_raw_monitor_scalar(new_val);
  if (a != kNoValue && b != kNoValue) {
    // Neither text is the bare "—" here, but a longer one may contain it; the dash is dropped
    // before reading, so "— 5" can still count as 5.
    const std::optional<double> x = lenient_number(replace_all(a, kNoValue, ""));
    const std::optional<double> y = lenient_number(replace_all(b, kNoValue, ""));
    // With this "12,50" and "12.5" are equal although their texts may differ.
    if (x && y) return std::fabs(*x - *y) <= 0.000000001;
  }
  // Reached when a side is missing or is not a number. Two missing values both read "—" and so are
  // equal, while a missing value and "5" differ.
  return norm_q_text(a) == norm_q_text(b);
}

std::string _extract_raw_monitor_cell(std::string_view header, const MonitorRow& /*row*/, const BomItem* old,
                                      const BomItem* new_item) {
  const Value old_val = old ? _raw_field_value_exact(old, header) : Value();
  const Value new_val = new_item ? _raw_field_value_exact(new_item, header) : Value();
  const std::string old_text = _format_raw_monitor_scalar(old_val);
  const std::string new_text = _format_raw_monitor_scalar(new_val);
  // The one-sided cases come before the comparison, so an added item keeps its arrow even when it
  // has no value in this column: the cell is then "—→—", not a plain "—".
  if (!old && new_item) return "—→" + new_text;
  if (old && !new_item) return old_text + "→—";
  if (!old) return std::string(kNoValue);
  if (_raw_values_equal_for_monitor(old_val, new_val)) return new_text;
  return old_text + "→" + new_text;
}

std::string _extract_cell(std::string_view col_id, const MonitorRow& row, const BomItem* old,
                          const BomItem* new_item, const BomItem* base) {
  if (col_id == "status") return row.status_text;
  if (col_id == "mark") return whitespace_cleaned(row.mark);
  if (col_id == "changes") return _short_change_markers(row);
  // What follows the prefix is a source header. A source column whose header is itself "status"
  // arrives here with the prefix in front and is not taken for the built-in column.
  if (starts_with(col_id, _RAW_MONITOR_PREFIX)) {
    return _extract_raw_monitor_cell(_raw_monitor_header(col_id), row, old, new_item);
  }
  if (col_id == "qty_old") {
    const Value q = attribute_or_none(old, "quantity");
    return !old || q.is_none() ? std::string("-") : _fmt_scalar(q);
  }
  if (col_id == "qty_new") return qty_new_cell(old, new_item);
  if (col_id == "dp") return base ? _dp(base) : std::string();
  if (col_id == "drawing") return base ? _drawing_number(base) : std::string();
  if (col_id == "lkp") return _lkp_change_value(row, old, new_item, base);
  if (col_id == "fire") return _fire_change_value(row, old, new_item, base);
  if (col_id == "element") {
    if (!base) return {};
    const Value name = base->get_attribute("element_name");
    return is_blank(name) ? std::string() : item_value_text(name);
  }
  if (col_id == "wt_pi_cmp") {
    return _format_delta_pair(weight_or_none(old, _resolve_weight_per_item),
                              weight_or_none(new_item, _resolve_weight_per_item), 1);
  }
  if (col_id == "wt_tot_cmp") {
    return _format_delta_pair(weight_or_none(old, _resolve_weight_total),
                              weight_or_none(new_item, _resolve_weight_total), 1);
  }
  if (col_id == "wt_tot_old") return old ? fmt1(_resolve_weight_total(old)) : std::string("-");
  if (col_id == "wt_tot_new") {
    if (!new_item) return "-";
    const double total = _resolve_weight_total(new_item);
    if (old && same1(_resolve_weight_total(old), total)) return {};
    return fmt1(total);
  }
  // Three decimals, where the comparing weight columns use one, so a piece of 0.125 keeps its
  // digits.
  if (col_id == "wt_each") return base ? _fmt_scalar(Value(_resolve_weight_per_item(base)), 3) : std::string("-");
  if (col_id == "wt_full_old") return old ? full_weight(old) : std::string("-");
  if (col_id == "wt_full_new") {
    if (!new_item) return "-";
    // The cell is emptied only if both halves show alike. With 2.5 per piece before and after but
    // a total going from 10 to 12.5, the whole pair is shown, not just the total.
    if (old && same1(_resolve_weight_per_item(old), _resolve_weight_per_item(new_item)) &&
        same1(_resolve_weight_total(old), _resolve_weight_total(new_item))) {
      return {};
    }
    return full_weight(new_item);
  }
  if (col_id == "hw_kit") return base ? _get_raw(base, {"комплект"}) : std::string();
  if (col_id == "hw_standard") return base ? _get_raw(base, {"стандарт"}) : std::string();
  if (col_id == "hw_strength") return base ? _get_raw(base, {"класс", "прочн"}) : std::string();
  if (col_id == "hw_coating") return base ? whitespace_cleaned(_get_raw(base, {"покрытие"})) : std::string();
  if (col_id == "gr_kit") {
    if (!base) return {};
    // The narrower two-word search goes first; the single word serves when that yields nothing.
    std::string kit = _get_raw(base, {"наименование", "комплекта"});
    if (kit.empty()) kit = _get_raw(base, {"комплект"});
    return whitespace_cleaned(kit);
  }
  return {};
}

std::string monitor_cell(std::string_view col_id, const MonitorRow& row) {
  // The pointers are borrowed from the row, which must keep its items for the length of the call.
  // The old item becomes the base only on a row without a new one.
  const BomItem* old = row.item_old.get();
  const BomItem* new_item = row.item_new.get();
  return _extract_cell(col_id, row, old, new_item, new_item ? new_item : old);
}

}  // namespace zelpan
