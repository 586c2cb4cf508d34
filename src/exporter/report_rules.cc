/*
 * Decides what the comparison workbook says about a row: it turns loosely typed values into
 * spreadsheet values, tells real differences from formal ones, picks the columns to show, and
 * ranks, groups and words rows for the summary. _field_key makes header spellings comparable and
 * _coerce_excel_value does the same for values. A field's comparison runs from _get_raw_field
 * through _same_field_value to _is_visible_field_change; _summary_items_for_display builds on
 * _summary_group_key, _priority_rank and _summary_change_text. State is limited to two caches of
 * field keys, one per name table for the process and one per thread for header tables. Summary
 * items point to the caller's rows, which must outlive them.
 */
#include "exporter/report_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/numbers.h"
#include "core/text.h"
#include "parser/compat.h"
#include "semantics/semantic_events.h"

namespace zelpan::excel_report {

namespace {

// Integers of more significant digits than this do not survive as spreadsheet numbers (doubles).
constexpr std::size_t kMaxExactDigits = 15;

// The field keys of a constant name table, worked out once: the rules ask for them per row and per change.
template <const auto& kTable>
const std::vector<std::string>& table_keys() {
  // The lambda runs on the first call for this table. Initialising a function-local static is
  // thread-safe, so row threads may race to be first, and the returned reference stays good for
  // the rest of the program.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    out.reserve(kTable.size());
    for (std::string_view entry : kTable) out.push_back(_field_key(entry));
    return out;
  }();
  return keys;
}

// Matches the whole field key, not a part of it: case, outer blanks and ё/е do not matter, but a
// longer header that merely contains a table entry does not count.
template <const auto& kTable>
bool key_in(std::string_view field_name) {
  const std::vector<std::string>& keys = table_keys<kTable>();
  return std::find(keys.begin(), keys.end(), _field_key(field_name)) != keys.end();
}

// The field keys of a header table's columns, worked out once per table and thread: the items of one read
// share their table, and the sheets look fields up in it for every row. The few tables last used are kept
// (held, so that no other table can take a remembered one's address).
const std::vector<std::string>& column_field_keys(const std::shared_ptr<const HeaderTable>& table) {
  constexpr std::size_t kKept = 4;
  // Being per thread, the memo needs no lock. The reference handed out points into this vector, so
  // it must be used up before the next call on the same thread, which may erase an entry or move
  // them all.
  thread_local std::vector<std::pair<std::shared_ptr<const HeaderTable>, std::vector<std::string>>> memo;
  for (const auto& [known, keys] : memo) {
    // Tables are compared by address, not by content; two equal tables read separately get an
    // entry each.
    if (known == table) return keys;
  }
  // Entries stand in order of insertion and a hit does not move them, so with four kept a fifth
  // table pushes out the one inserted first.
  if (memo.size() >= kKept) memo.erase(memo.begin());
  std::vector<std::string> keys;
  keys.reserve(table->keys().size());
  for (const std::string& header : table->keys()) keys.push_back(_field_key(header));
  memo.emplace_back(table, std::move(keys));
  return memo.back().second;
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::array<std::string_view, N>& tokens) {
  for (std::string_view t : tokens) {
    if (contains(text, t)) return true;
  }
  return false;
}

// Accepts ASCII digits alone and, unlike std::isdigit, is defined for the negative char values
// that UTF-8 bytes can have.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "-?digits"
bool is_int_text(std::string_view s) {
  // One minus is taken off, so "-" and "" fail for want of a digit and "--5" fails on its second
  // minus.
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// "-?digits([.,]digits)?"
bool is_numeric_text(std::string_view s) {
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  const std::size_t sep = s.find_first_of(".,");
  // The minus is already gone here, and is_int_text would accept another one; the extra test keeps
  // "--5" out. It must stand second, since is_int_text has by then ruled out the empty text that
  // front() cannot take.
  if (sep == std::string_view::npos) return is_int_text(s) && s.front() != '-';
  // Both sides of the separator need a digit, so ".5" and "5." stay text. "1.234,5" fails as well,
  // because the comma falls among the digits after the first separator.
  return sep > 0 && sep + 1 < s.size() && std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(sep), is_digit) &&
         std::all_of(s.begin() + static_cast<std::ptrdiff_t>(sep) + 1, s.end(), is_digit);
}

// Leading zeros do not count but trailing ones do: "-00120" has 3 significant digits and "000" has
// 0.
std::size_t significant_digits(std::string_view digits) {
  if (!digits.empty() && digits.front() == '-') digits.remove_prefix(1);
  const std::size_t first = digits.find_first_not_of('0');
  return first == std::string_view::npos ? 0 : digits.size() - first;
}

// The text with no-break spaces as blanks and then every blank removed.
std::string compact(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // A no-break space is two bytes in UTF-8, so it has to become a plain blank before the loop
  // below, which looks at single bytes. Tabs and other white space are kept.
  const std::string spaced = replace_all(s, "\u00A0", " ");
  for (char c : spaced) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

// The replacement knows only the small letter, so lower-casing has to come first.
std::string lower_e(std::string_view s) { return replace_all(to_lower(s), "ё", "е"); }

// Past the limit the rest is given as a number: eight names with a limit of 6 show the first six
// and then " (+2)".
std::string join_limited(const std::vector<std::string>& names, std::size_t limit) {
  if (names.size() <= limit) return join(names, ", ");
  const std::vector<std::string> shown(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(limit));
  return join(shown, ", ") + " (+" + std::to_string(names.size() - limit) + ")";
}

// The rank is the word's position in kRiskOrder, and a lower rank sorts first. An empty risk gets
// 6 and an unknown word 9. The match is exact, so a caller with unclean text goes through
// normalized_risk first, as _risk_sort_value does.
int risk_rank_as_stored(std::string_view risk) {
  for (std::size_t i = 0; i < kRiskOrder.size(); ++i) {
    if (risk == kRiskOrder[i]) return static_cast<int>(i);
  }
  return risk.empty() ? 6 : 9;
}

std::string normalized_risk(std::string_view risk) { return to_upper(trim(risk)); }

}  // namespace

// ---- Rows ---------------------------------------------------------------------------------------------

Value ReportRow::key_value(const std::string& field) const {
  // The value is read from the item on demand. The field must be listed among the key fields in
  // exactly this spelling; the tolerant lookup by field key starts only inside _get_raw_field.
  if (!fields) return {};
  const std::vector<std::string>& keys = fields->key_fields;
  if (std::find(keys.begin(), keys.end(), field) == keys.end()) return {};
  return _get_raw_field(base_item.get(), field);
}

// nullopt means the field is not compared at all. A compared field on an added or removed item
// still yields a pair, with none on the side whose item is null.
std::optional<CompareValue> ReportRow::compare_value(const std::string& field) const {
  if (!fields) return std::nullopt;
  const std::vector<std::string>& compared = fields->compare_fields;
  if (std::find(compared.begin(), compared.end(), field) == compared.end()) return std::nullopt;
  return CompareValue{_get_raw_field(old_item.get(), field), _get_raw_field(new_item.get(), field)};
}

// ---- Vocabulary ---------------------------------------------------------------------------------------

std::optional<std::string_view> status_ru(std::string_view status) {
  for (const StatusWord& s : _STATUS_RU) {
    if (s.status == status) return s.word;
  }
  return std::nullopt;
}

// Block ids count from 1 and the table from 0, so id 1 reads entry 0; zero, negative and too large
// ids give nullopt.
std::optional<std::string_view> block_name(int block_id) {
  if (block_id < 1 || block_id > static_cast<int>(_BLOCK_NAMES.size())) return std::nullopt;
  return _BLOCK_NAMES[static_cast<std::size_t>(block_id - 1)];
}

// ---- Text, field keys and values ----------------------------------------------------------------------

std::string value_text(const Value& v) { return v.is_none() ? std::string() : to_text(v); }

std::string _norm(const Value& v) {
  if (is_blank(v)) return {};
  return std::string(trim(to_text(v)));
}

// Inner blanks and punctuation stay part of the key, so "Масса, кг" and "Масса,кг" are different
// fields here. _collapse_field_qualifiers is the looser form. The overload for Value must give the
// same key for the same text.
std::string _field_key(std::string_view name) { return lower_e(trim(name)); }

std::string _field_key(const Value& name) { return lower_e(_norm(name)); }

// Booleans are not numbers here, though to_finite_double reads them as 1 and 0; NaN and the
// infinities are refused by both for doubles.
bool _is_number(const Value& v) { return v.is_int() || (v.is_double() && std::isfinite(v.as_double())); }

std::optional<double> to_finite_double(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kBool:
      return v.as_bool() ? 1.0 : 0.0;
    case Value::Kind::kInt:
      return static_cast<double>(v.as_int());
    case Value::Kind::kDouble:
      if (std::isfinite(v.as_double())) return v.as_double();
      return std::nullopt;
    case Value::Kind::kText:
      return parse_decimal(v.as_text(), true);
    default:
      return std::nullopt;
  }
}

// Brings a value to the form a cell should hold, which is also the form comparisons use. Empty
// text, blanks and "-" become none, a leading apostrophe (the spreadsheet's mark for text) is
// dropped, and numeric text becomes a number: "1 234,5" gives 1234.5 and "'007" gives 7. Numbers
// and booleans pass through as they are.
Value _coerce_excel_value(const Value& v) {
  if (v.is_none()) return {};
  // A spreadsheet number cell cannot hold NaN or an infinity, so they are written as words.
  if (v.is_double() && !std::isfinite(v.as_double())) return Value(to_text(v));
  if (!v.is_text()) return v;
  const std::string& raw = v.as_text();
  if (raw.empty() || raw == "-") return {};
  std::string_view s = trim(raw);
  if (!s.empty() && s.front() == '\'') s = trim(s.substr(1));
  if (s.empty() || s == "-") return {};
  const std::string text(s);
  const std::string c = compact(text);
  if (is_int_text(c)) {
    // The count ignores leading zeros: sixteen digits starting with a nonzero one stay text and so
    // keep their last digit, while "0000000000000000123" still becomes 123. The text returned
    // keeps its inner blanks, unlike the compacted copy used for testing.
    if (significant_digits(c) > kMaxExactDigits) return Value(text);
    const std::optional<std::int64_t> n = parse_integer(c, false);
    return n ? Value(*n) : Value(text);
  }
  if (is_numeric_text(c)) {
    // is_numeric_text has allowed a single separator, so turning the comma into a point cannot
    // leave two of them.
    const std::optional<double> d = parse_decimal(replace_all(c, ",", "."), false);
    return d ? Value(*d) : Value(text);
  }
  return Value(text);
}

// Gives equal numbers equal text whatever their type: 12 and 12.0 both give "12", and 0.25 goes
// through "0.250000" to "0.25".
std::string _stringify(const Value& v) {
  if (v.is_none()) return {};
  if (v.is_double()) {
    const double d = v.as_double();
    if (!std::isfinite(d)) return to_text(v);
    const double r = std::round(d);
    if (std::fabs(d - r) <= 1e-9) {
      // Catches negative zero too: -1e-10 rounds to -0.0, which would otherwise be handled as a
      // signed value.
      if (r == 0.0) return "0";
      // Converting a double outside the int64 range is undefined, and that range ends a little
      // above 9.2e18; larger whole values are formatted as doubles instead.
      if (std::fabs(r) < 9e18) return std::to_string(static_cast<std::int64_t>(r));
      return format_fixed(r, 0);
    }
    std::string s = format_fixed(d, 6);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The point stops the loop above before it can eat zeros of the whole part: 10.0000001 becomes
    // "10.000000", then "10." and finally "10".
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  return std::string(trim(to_text(v)));
}

// An empty value is not zeroish, so callers must test for none separately. Booleans are excluded
// as well: false is not a zero quantity.
bool _is_zeroish(const Value& value) {
  const Value v = _coerce_excel_value(value);
  if (v.is_none() || v.is_bool()) return false;
  if (_is_number(v)) return std::fabs(v.number()) <= 1e-9;
  // Text reaches this point when the coercion did not take it for a number; it gets a second try
  // without blanks, with a point for the comma, through parse_decimal.
  std::string s = compact(trim(to_text(v)));
  if (!s.empty() && s.front() == '\'') s = std::string(trim(std::string_view(s).substr(1)));
  if (s.empty()) return false;
  const std::optional<double> d = parse_decimal(replace_all(s, ",", "."), false);
  return d && std::fabs(*d) <= 1e-9;
}

bool _field_uses_zero_as_empty(std::string_view field_name) { return key_in<_ZERO_EQUIVALENT_FIELD_EXACT>(field_name); }
bool _is_report_excluded_field(std::string_view field_name) { return key_in<_FIELD_REPORT_EXCLUDE_EXACT>(field_name); }
bool _is_production_hidden_field(std::string_view field_name) { return key_in<_PRODUCTION_HIDE_EXACT>(field_name); }
bool _is_production_context_field(std::string_view field_name) {
  return key_in<_PRODUCTION_CONTEXT_EXACT>(field_name);
}

// Both sides are coerced first, so 5 equals "5" and none equals "-". Numbers may differ by up to
// 0.001: 10 and 10.0005 are the same, 10 and 10.002 are not. Anything else is compared as text.
bool _same_value(const Value& old_value, const Value& new_value) {
  const Value a = _coerce_excel_value(old_value);
  const Value b = _coerce_excel_value(new_value);
  if (a.is_none() && b.is_none()) return true;
  if (_is_number(a) && _is_number(b)) return std::fabs(a.number() - b.number()) <= 0.001;
  return _stringify(a) == _stringify(b);
}

// In the fields that use zero as empty, a blank on one side equals a zero on the other, so a cell
// going from blank to 0 is no change. In other fields the same step is a change. Two blanks are
// left to _same_value.
bool _same_field_value(std::string_view field_name, const Value& old_value, const Value& new_value) {
  const Value a = _coerce_excel_value(old_value);
  const Value b = _coerce_excel_value(new_value);
  if (_field_uses_zero_as_empty(field_name) &&
      ((a.is_none() && _is_zeroish(b)) || (b.is_none() && _is_zeroish(a)))) {
    return true;
  }
  return _same_value(a, b);
}

bool _is_visible_field_change(std::string_view field_name, const Value& old_value, const Value& new_value) {
  if (field_name.empty() || _is_report_excluded_field(field_name)) return false;
  return !_same_field_value(field_name, old_value, new_value);
}

// The result follows the order of compare_fields. One changed row with a visible difference is
// enough to take a field in, which is why the row loop breaks there; added and removed rows do not
// count.
std::vector<std::string> _changed_compare_fields(const ReportRows& rows_data,
                                                 const std::vector<std::string>& compare_fields) {
  std::vector<std::string> out;
  for (const std::string& field : compare_fields) {
    if (_is_report_excluded_field(field)) continue;
    for (const ReportRow* row : rows_data) {
      if (row->status != "changed") continue;
      const std::optional<CompareValue> cv = row->compare_value(field);
      // A field the row does not compare yields two none values, which are equal, so the row is
      // passed over.
      if (!_is_visible_field_change(field, cv ? cv->old_value : Value(), cv ? cv->new_value : Value())) continue;
      if (std::find(out.begin(), out.end(), field) == out.end()) out.push_back(field);
      break;
    }
  }
  return out;
}

// Builds the column order in three passes, each in source order: key fields, context fields, then
// compared fields. With headers Qty, Note, Mark, key Mark and compared field Qty, the result is
// Mark, Qty, plus Note between them if it is a context field. A header in no group is left out.
std::vector<std::string> _select_production_headers(const std::vector<std::string>& source_headers,
                                                    const std::vector<std::string>& key_fields,
                                                    const std::vector<std::string>& compare_fields) {
  struct Header {
    const std::string* text;
    std::string key;
  };
  std::vector<Header> ordered;
  for (const std::string& h : source_headers) {
    if (!h.empty()) ordered.push_back({&h, _field_key(h)});
  }
  std::unordered_set<std::string> key_set;
  for (const std::string& k : key_fields) {
    if (!k.empty()) key_set.insert(_field_key(k));
  }
  std::unordered_set<std::string> changed_set;
  for (const std::string& f : compare_fields) {
    if (!f.empty()) changed_set.insert(_field_key(f));
  }
  std::vector<std::string> out;
  std::unordered_set<std::string> taken;
  auto offer = [&](const Header& h) {
    // The check on taken lets a header that belongs to several groups appear once, in the earliest
    // of them. Hidden fields are refused even when they are keys.
    if (taken.count(h.key) || _is_production_hidden_field(*h.text)) return;
    taken.insert(h.key);
    out.push_back(*h.text);
  };
  for (const Header& h : ordered) {
    if (key_set.count(h.key)) offer(h);
  }
  for (const Header& h : ordered) {
    if (_is_production_context_field(*h.text)) offer(h);
  }
  for (const Header& h : ordered) {
    if (changed_set.count(h.key)) offer(h);
  }
  return out;
}

// Takes values that are already numbers: the text "5" gives no delta unless the caller coerces it
// first.
std::optional<double> _calc_delta(const Value& old_value, const Value& new_value) {
  if (!_is_number(old_value) || !_is_number(new_value)) return std::nullopt;
  const double d = new_value.number() - old_value.number();
  // Two finite doubles can still overflow to an infinity when subtracted.
  if (!std::isfinite(d)) return std::nullopt;
  // Rounding removes binary noise: 0.3 - 0.1 comes out as 0.19999999999999998 and is given as 0.2.
  return round_half_even(d, 6);
}

// A sort key for ascending order: risk, then weight change, then mark. The change is negated so
// that the larger one comes first: 100 to 120 gives -20 and precedes 0 to 5 with -5. A blank
// weight counts as 0, so an added item ranks by its whole weight; an unreadable weight leaves the
// change at 0. The risk is ranked as stored, without normalising.
std::tuple<int, double, std::string> _priority_rank(const ReportRow& row) {
  double weight_change = 0.0;
  const auto read = [](const Value& v) -> std::optional<double> {
    if (is_blank(v)) return 0.0;
    return to_finite_double(v);
  };
  const std::optional<double> w_new = read(row.weight_new);
  const std::optional<double> w_old = read(row.weight_old);
  if (w_new && w_old && std::isfinite(*w_new - *w_old)) weight_change = std::fabs(*w_new - *w_old);
  std::string mark;
  if (!is_blank(row.mark)) {
    mark = value_text(row.mark);
  } else {
    mark = row.key;
  }
  return {risk_rank_as_stored(row.risk), -weight_change, mark};
}

// ---- Items, headers and weights -----------------------------------------------------------------------

std::vector<std::string> _collect_headers(const ItemList& items) {
  // Headers are told apart by exact text and kept in the order first met; spellings that differ
  // only in case are merged later by _merge_headers, which goes by field key.
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  const std::vector<std::string>* last = nullptr;  // items of one read share their header list
  for (const ItemPtr& item : items) {
    if (!item) continue;
    const std::vector<std::string>& headers = item->raw_headers();
    if (!headers.empty()) {
      // A shortcut for neighbouring items that share one header list: comparing addresses saves
      // hashing the same names for each item. The result would be the same without it, since seen
      // rejects repeats.
      if (&headers == last) continue;
      last = &headers;
      for (const std::string& h : headers) {
        if (!h.empty() && seen.insert(h).second) out.push_back(h);
      }
      continue;
    }
    // An item without a header list contributes the names of its raw fields instead.
    const RawFields& raw = item->raw_fields();
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const std::string& h = raw.key_at(i);
      if (!h.empty() && seen.insert(h).second) out.push_back(h);
    }
  }
  return out;
}

// The first spelling wins: "Марка" in the first list keeps a later "марка " out. A null list is
// skipped, so callers may pass revisions that have none.
std::vector<std::string> _merge_headers(const std::vector<const std::vector<std::string>*>& lists) {
  std::vector<std::string> out;
  std::unordered_set<std::string> keys;
  for (const std::vector<std::string>* list : lists) {
    if (!list) continue;
    for (const std::string& h : *list) {
      if (h.empty() || !keys.insert(_field_key(h)).second) continue;
      out.push_back(h);
    }
  }
  return out;
}

std::vector<std::string> _ordered_common_fields(const std::vector<std::string>& rev01_headers,
                                                const std::vector<std::string>& rev02_headers,
                                                const std::vector<std::string>& key_fields) {
  // Membership is by exact text here, not by field key, so a header written differently in the two
  // revisions is not common. The order is that of the first revision.
  const std::unordered_set<std::string> in02(rev02_headers.begin(), rev02_headers.end());
  const std::unordered_set<std::string> keys(key_fields.begin(), key_fields.end());
  std::vector<std::string> out;
  for (const std::string& h : rev01_headers) {
    if (in02.count(h) && !keys.count(h)) out.push_back(h);
  }
  return out;
}

// Tries the exact header, then the first column with the same field key, and last the item's own
// attribute. The order matters: a column spelled exactly as asked wins over a similar one to its
// left, and a raw column wins over an attribute of the same name.
Value _get_raw_field(const BomItem* item, std::string_view field_name) {
  if (!item || field_name.empty()) return {};
  const RawFields& raw = item->raw_fields();
  if (const Value* v = raw.find(field_name)) return *v;
  if (!raw.empty()) {
    const std::string key = _field_key(field_name);
    const std::vector<std::string>& keys = column_field_keys(raw.table());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // The key list follows the header table's order, so keys[i] belongs to value_at(i).
      if (keys[i] == key) return raw.value_at(i);
    }
  }
  return item->get_attribute(field_name);
}

std::string _make_key_display(const BomItem* item, const std::vector<std::string>& key_fields) {
  if (!item) return {};
  std::vector<std::string> parts;
  for (const std::string& k : key_fields) {
    std::string text = _stringify(_get_raw_field(item, k));
    // Empty parts are dropped together with their separator: "A", "" and "3" give "A | 3", so the
    // position of a part does not tell which key field it came from.
    if (!text.empty()) parts.push_back(std::move(text));
  }
  return join(parts, " | ");
}

// The first attribute that is neither empty nor zero decides: 0 in total_weight_total and 12.5 in
// weight_total give 12.5. Text that is not a number is returned as it stands and ends the search.
// If both are empty or zero the result is none, not 0.
Value _resolve_weight(const BomItem* item) {
  if (!item) return {};
  for (std::string_view name : {"total_weight_total", "weight_total"}) {
    const Value v = item->get_attribute(name);
    if (is_empty_value(v)) continue;
    const std::optional<double> d = to_finite_double(v);
    if (!d) return v;
    if (*d != 0.0) return Value(*d);
  }
  return {};
}

double _sum_weight(const ItemList& items) {
  double total = 0.0;
  for (const ItemPtr& item : items) {
    const Value w = _resolve_weight(item.get());
    if (w.is_none()) continue;
    // _resolve_weight may return text that is not a number; such a weight adds nothing to the
    // total.
    if (const std::optional<double> d = to_finite_double(w)) total += *d;
  }
  return total;
}

// Switches to tonnes from 1000 kg in absolute value, so a delta of -1500 becomes -1.5 т. A blank
// or unreadable weight shows as 0 кг. The value and the unit change together and must be used as a
// pair.
WeightDisplay _weight_display_spec(const Value& weight_kg, bool delta) {
  const double kg = is_blank(weight_kg) ? 0.0 : to_finite_double(weight_kg).value_or(0.0);
  WeightDisplay out;
  if (std::fabs(kg) >= 1000.0) {
    out.unit = "т";
    out.value = kg / 1000.0;
  } else {
    out.unit = "кг";
    out.value = kg;
  }
  // The three sections of the format serve positive, negative and zero values; the first gives a
  // delta its plus sign, and the last leaves a zero unsigned.
  out.number_format = delta ? "+0.000;-0.000;0.000" : "0.000";
  return out;
}

// ---- Revision-only, reference and informational rows --------------------------------------------------

std::string _short_changed_fields(const std::vector<FieldChange>& changes) {
  if (changes.empty()) return {};
  std::string events = summarize_events(changes, false, 6, false);
  if (!events.empty()) return events;
  // When summarize_events has nothing to say, the plain field names stand in, trimmed, without
  // repeats and at most six.
  std::vector<std::string> names;
  for (const FieldChange& c : changes) {
    if (c.field.empty()) continue;
    std::string name(trim(c.field));
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return join_limited(names, 6);
}

bool _is_revision_only_field(std::string_view field_name) {
  const std::string key = _field_key(field_name);
  return !key.empty() && contains_any(key, _DOC_REVISION_FIELD_TOKENS);
}

// One changed field outside the revision tokens is enough to refuse the row. A changed row that
// lists no field is not revision-only either, which is what any records.
bool _is_revision_only_row(const ReportRow& row) {
  if (row.status != "changed") return false;
  bool any = false;
  for (const std::string& f : row.changed_fields) {
    if (f.empty()) continue;
    any = true;
    if (!_is_revision_only_field(f)) return false;
  }
  return any;
}

bool _is_summary_reference_field(std::string_view field_name) {
  const std::string key = _field_key(field_name);
  if (key.empty()) return false;
  if (_is_revision_only_field(field_name)) return true;
  const std::vector<std::string>& exact = table_keys<_SUMMARY_REFERENCE_FIELD_EXACT>();
  if (std::find(exact.begin(), exact.end(), key) != exact.end()) return true;
  return contains_any(key, _SUMMARY_REFERENCE_FIELD_TOKENS);
}

// Tells whether a changed row can be left out of what needs action. It gathers four signs (the
// wording of the conclusion, the changed fields, the semantic events and the blocks) and then
// weighs them against the risk, from the strongest rule to the weakest.
bool _is_non_actionable_summary_row(const ReportRow& row) {
  if (row.status != "changed") return false;
  if (_is_revision_only_row(row)) return true;

  const std::string conclusion = lower_e(trim(row.conclusion));
  const std::string risk = normalized_risk(row.risk);
  std::vector<std::string_view> fields;
  for (const std::string& f : row.changed_fields) {
    if (!f.empty()) fields.push_back(f);
  }
  const bool no_impact = contains_any(conclusion, _SUMMARY_NO_IMPACT_TOKENS);
  const bool docs_only = contains_any(conclusion, _SUMMARY_DOC_ONLY_TOKENS);
  bool only_reference_fields =
      !fields.empty() && std::all_of(fields.begin(), fields.end(), [](std::string_view f) {
        return _is_summary_reference_field(f);
      });
  const std::vector<SemanticEvent>& events = row.semantic_events;
  if (!events.empty() &&
      std::none_of(events.begin(), events.end(), [](const SemanticEvent& e) { return e.actionable; })) {
    // Events outweigh field names: if the row has events and none is actionable, it counts as
    // reference-only even when a changed field is not a reference field.
    only_reference_fields = true;
  }
  bool only_doc_block = !row.blocks.empty();
  if (only_doc_block) {
    std::size_t start = 0;
    // Walks the comma-separated block list. The last part ends at the text's end, which puts start
    // one past the size and ends the loop.
    while (start <= row.blocks.size()) {
      std::size_t end = row.blocks.find(',', start);
      if (end == std::string::npos) end = row.blocks.size();
      const std::string_view part = trim(std::string_view(row.blocks).substr(start, end - start));
      // The dot belongs to the test: without it block 10 or 11 would pass for block 1. For "1·A,
      // 3·B" the second part clears the flag.
      if (!part.empty() && !starts_with(part, "1·")) {
        only_doc_block = false;
        break;
      }
      start = end + 1;
    }
  }

  // A conclusion that denies any impact settles the matter whatever the risk.
  if (no_impact) return true;
  const bool lenient_risk = risk.empty() || risk == "ВНИМАНИЕ" || risk == "ИНФО" || risk == "СЛЕДСТВИЕ";
  // With a documents-only conclusion ВНИМАНИЕ still counts as mild; a higher risk needs a second
  // sign, reference fields or the documentation block.
  if (docs_only && (lenient_risk || only_reference_fields || only_doc_block)) return true;
  const bool strict_risk = risk.empty() || risk == "ИНФО" || risk == "СЛЕДСТВИЕ";
  // Without that conclusion ВНИМАНИЕ is no longer mild: such a row with reference fields alone
  // passes only through the last rule, which also wants block 1 to be the sole block.
  if (strict_risk && only_reference_fields) return true;
  return only_doc_block && only_reference_fields;
}

// ---- Action rows and management fields ----------------------------------------------------------------

int _risk_sort_value(std::string_view risk) { return risk_rank_as_stored(normalized_risk(risk)); }

// Returns the normalised word with the lowest rank, the first one on a tie, or "" when all are
// blank. best being empty marks that nothing is chosen yet, so the initial best_value is never
// compared.
std::string _max_risk(const std::vector<std::string>& risks) {
  std::string best;
  int best_value = 0;
  for (const std::string& r : risks) {
    std::string n = normalized_risk(r);
    if (n.empty()) continue;
    const int value = _risk_sort_value(n);
    if (best.empty() || value < best_value) {
      best = std::move(n);
      best_value = value;
    }
  }
  return best;
}

// Added and removed rows always need action. A changed row must first get past the risk and the
// non-actionable test, so an actionable field does not help a row whose risk is ИНФО.
bool _is_action_row_for_management(const ReportRow& row) {
  if (row.status == "added" || row.status == "removed") return true;
  if (row.status != "changed") return false;
  const std::string risk = normalized_risk(row.risk);
  if (risk.empty() || risk == "ИНФО" || risk == "СЛЕДСТВИЕ") return false;
  if (_is_non_actionable_summary_row(row)) return false;
  for (const std::string& f : row.actionable_changed_fields) {
    if (!f.empty()) return true;
  }
  for (const SemanticEvent& e : row.semantic_events) {
    if (e.actionable) return true;
  }
  // With no actionable field or event on record, the risk alone decides, and it must be one of
  // these words.
  return risk == "ВЫСОКИЙ" || risk == "ВНИМАНИЕ" || risk == "КРИТИЧНО" || risk == "СРЕДНИЙ";
}

// Reduces a header to its bare quantity so that per-unit and total columns can be paired: "Масса 1
// шт., кг" and "Масса всего, кг" both become "массакг". The result is for matching, not for
// display.
std::string _collapse_field_qualifiers(std::string_view field_name) {
  static constexpr std::array<std::string_view, 17> kQualifiers = {
      "(1 шт.)", "(1шт.)", "на 1 шт", "за 1 шт", "1 шт.", "1 шт",    "1шт",    "per unit", "unit",
      "pcs",     "pc",     "(всего)", " всего", " всех", " итого", " total", "суммарно"};
  std::string key = _field_key(field_name);
  key = replace_all(key, "м²", "м2");
  key = replace_all(key, "㎡", "м2");
  // The order of the list matters: "на 1 шт" goes before "1 шт" and "per unit" before "unit", or a
  // stray "на" or "per" would remain and spoil the match.
  for (std::string_view q : kQualifiers) key = replace_all(key, q, " ");
  std::string out;
  std::size_t pos = 0;
  while (pos < key.size()) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(key, pos);
    if (is_space(cp)) continue;
    // The ASCII test must come before the cast: the letter "к" is U+043A, which cut to one byte is
    // the colon, and it would be dropped.
    if (cp < 0x80 && std::string_view("_-:;,.()[]/").find(static_cast<char>(cp)) != std::string_view::npos) continue;
    out.append(key, start, pos - start);
  }
  return out;
}

bool _is_per_unit_field(std::string_view field_name) {
  static constexpr std::array<std::string_view, 4> kPerUnit = {"1 шт", "на 1 шт", "за 1 шт", "per unit"};
  const std::string key = _field_key(field_name);
  // The second test, without blanks, catches "1шт" and spellings with extra blanks between the
  // two.
  return contains_any(key, kPerUnit) || contains(replace_all(key, " ", ""), "1шт");
}

bool _is_total_field(std::string_view field_name) {
  static constexpr std::array<std::string_view, 5> kTotal = {"всего", "всех", "итого", "total", "суммар"};
  return contains_any(_field_key(field_name), kTotal);
}

// Narrows the compared fields in steps: excluded fields go, then per-unit fields that changed in
// none of the given rows, then per-unit fields whose total is also present, then repeats by field
// key. The order of the input is kept.
std::vector<std::string> _management_compare_fields(const std::vector<std::string>& fields, const ReportRows* rows) {
  std::vector<std::string> kept;
  for (const std::string& f : fields) {
    if (!f.empty() && !_is_report_excluded_field(f)) kept.push_back(f);
  }
  if (rows && !rows->empty()) {
    std::unordered_set<std::string> changed;
    for (const ReportRow* row : *rows) changed.insert(row->changed_fields.begin(), row->changed_fields.end());
    // If no row names a changed field there is nothing to judge by, and the unchanged per-unit
    // fields stay.
    if (!changed.empty()) {
      std::erase_if(kept, [&](const std::string& f) { return _is_per_unit_field(f) && !changed.count(f); });
    }
  }
  std::unordered_set<std::string> total_bases;
  for (const std::string& f : kept) {
    if (_is_total_field(f)) total_bases.insert(_collapse_field_qualifiers(f));
  }
  std::vector<std::string> out;
  std::unordered_set<std::string> taken;
  for (const std::string& f : kept) {
    const std::string key = _field_key(f);
    if (taken.count(key)) continue;
    // The total stands for both: "Масса 1 шт., кг" is dropped beside "Масса всего, кг" even if it
    // changed itself.
    if (_is_per_unit_field(f) && total_bases.count(_collapse_field_qualifiers(f))) continue;
    taken.insert(key);
    out.push_back(f);
  }
  return out;
}

// ---- Summary sheet change items -----------------------------------------------------------------------

std::string _clean_field_name_for_summary(std::string_view field_name) { return collapse_space(field_name); }

// For a changed row the conclusion wins if it has at most 240 characters; a longer one gives way
// to the field names, the actionable ones first. With no names at hand the long conclusion is cut
// and gets an ellipsis.
std::string _summary_change_text(const ReportRow& row) {
  if (row.status == "added") return "Новая позиция";
  if (row.status == "removed") return "Позиция удалена";
  std::string fields(trim(row.actionable_changed_fields_short));
  if (fields.empty()) fields = std::string(trim(row.changed_fields_short));
  const std::string conclusion(trim(row.conclusion));
  // Counted in code points, because a Cyrillic letter takes two bytes and a byte limit would cut
  // in half as much text, possibly inside a letter.
  const std::size_t length = cp_length(conclusion);
  if (!conclusion.empty() && length <= 240) return conclusion;
  if (!fields.empty()) return fields;
  return cp_substr(conclusion, 0, 240) + (length > 240 ? "…" : "");
}

std::string _summary_group_key(const ReportRow& row) {
  std::string mark(trim(value_text(row.mark)));
  // A repeat of a key carries "  (#n)" after its mark.
  if (ends_with(mark, ")")) {
    std::size_t end = mark.size() - 1;
    std::size_t digits = end;
    while (digits > 0 && is_digit(mark[digits - 1])) --digits;
    // For "A-1  (#2)" end is 8 and digits stops at 7, so the two characters before it are "(#" and
    // the mark becomes "A-1". digits >= 2 keeps the subtraction from wrapping below zero.
    if (digits < end && digits >= 2 && mark.compare(digits - 2, 2, "(#") == 0) {
      const std::string_view before = std::string_view(mark).substr(0, digits - 2);
      const std::string_view kept = trim_right(before);
      // The suffix is cut off only if blanks precede it: "A-1(#2)" is taken as a mark of its own.
      // The copy is made before the assignment because kept points into mark itself.
      if (kept.size() < before.size()) mark = std::string(kept);
    }
  }
  if (!mark.empty()) return mark;
  std::string key(trim(row.key));
  if (!key.empty()) return key;
  return "Позиции без марки";
}

// Folds added and removed rows with the same status and group key into one item each, gives every
// other row its own item, sorts them and cuts the list to max_items, which must not be negative.
// The second result is the number of items cut off, so a hidden group of seven rows counts as one.
std::pair<std::vector<SummaryChangeItem>, int> _summary_items_for_display(const ReportRows& rows, int max_items) {
  struct Group {
    std::string status;
    std::string name;
    ReportRows rows;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, std::size_t> group_index;  // status and name -> position in groups
  ReportRows singles;
  for (const ReportRow* row : rows) {
    if (row->status != "added" && row->status != "removed") {
      singles.push_back(row);
      continue;
    }
    std::string name = _summary_group_key(*row);
    // The index stored is the position the new group is about to take, so the group must be
    // appended before anything else is. The status is part of the key, so a mark both added and
    // removed makes two groups.
    const auto [it, fresh] = group_index.try_emplace(row->status + '\n' + name, groups.size());
    if (fresh) groups.push_back({row->status, std::move(name), {}});
    groups[it->second].rows.push_back(row);
  }

  std::vector<SummaryChangeItem> items;
  for (Group& g : groups) {
    // Puts the most pressing row first; that row represents the group and, if it is alone,
    // supplies the text.
    std::stable_sort(g.rows.begin(), g.rows.end(),
                     [](const ReportRow* a, const ReportRow* b) { return _priority_rank(*a) < _priority_rank(*b); });
    const ReportRow* first = g.rows.front();
    std::vector<std::string> risks;
    for (const ReportRow* r : g.rows) risks.push_back(r->risk);
    SummaryChangeItem item;
    item.status = g.status;
    item.status_ru = std::string(status_ru(g.status).value_or(g.status));
    item.risk = _max_risk(risks);
    // _max_risk returns "" when all risks are blank; the leading row's risk is then taken as
    // stored.
    if (item.risk.empty()) item.risk = first->risk;
    item.count = static_cast<int>(g.rows.size());
    item.row = first;
    if (item.count > 1) {
      item.summary = std::string(g.status == "added" ? "Добавлено позиций: " : "Удалено позиций: ") +
                     std::to_string(item.count);
      item.display_key = g.name;
    } else {
      item.summary = _summary_change_text(*first);
      item.display_key = !first->key.empty() ? first->key : !is_blank(first->mark) ? value_text(first->mark) : g.name;
    }
    items.push_back(std::move(item));
  }
  for (const ReportRow* row : singles) {
    SummaryChangeItem item;
    item.status = row->status;
    item.status_ru = std::string(status_ru(row->status).value_or(row->status));
    item.risk = row->risk;
    item.display_key = !row->key.empty() ? row->key : value_text(row->mark);
    item.summary = _summary_change_text(*row);
    item.row = row;
    item.count = 1;
    items.push_back(std::move(item));
  }
  // Orders by risk, then larger groups first, then display key. The views avoid copying the keys
  // on each comparison, and stability leaves full ties with groups ahead of single rows.
  std::stable_sort(items.begin(), items.end(), [](const SummaryChangeItem& a, const SummaryChangeItem& b) {
    return std::make_tuple(_risk_sort_value(a.risk), -a.count, std::string_view(a.display_key)) <
           std::make_tuple(_risk_sort_value(b.risk), -b.count, std::string_view(b.display_key));
  });
  const int hidden = std::max(0, static_cast<int>(items.size()) - max_items);
  if (hidden > 0) items.resize(static_cast<std::size_t>(max_items));
  return {std::move(items), hidden};
}

// ---- Informational changes ----------------------------------------------------------------------------

bool _all_changes_non_actionable(const std::vector<FieldChange>& changes) {
  // No changes at all is not the same as informational changes, though none_of would be true for
  // an empty list.
  if (changes.empty()) return false;
  return std::none_of(changes.begin(), changes.end(), [](const FieldChange& c) { return is_actionable_change(c); });
}

std::string _non_actionable_summary(const std::vector<FieldChange>& changes) {
  const std::string labels = summarize_events(changes, false, 4, false);
  if (!labels.empty()) {
    return "Информационные изменения без влияния на производство / закупку / монтаж: " + labels + ".";
  }
  return "Информационные изменения без влияния на производство / закупку / монтаж.";
}

// Block 1 holds several kinds of change, so an event there is shown by its group rather than by
// the block's name. In other cases the change's own block id decides; an absent, zero or unknown
// id gives "".
std::string _display_block_name_for_field_change(const ReportFieldChange& fc, std::string_view /*field_name*/) {
  if (fc.semantic_event) {
    const SemanticEvent& e = *fc.semantic_event;
    const std::string label = to_lower(trim(e.label));
    const int event_block = e.block_id >= 0 ? e.block_id : 0;
    if (event_block == 1) {
      if (e.group == "quantity") return "Количество";
      if (e.group == "revision" || e.group == "meta" || e.group == "reference") return "Документация";
      // Asked after the groups, because "кол" also occurs in words such as "протокол", which a
      // documentation group has already claimed.
      if (contains(label, "кол")) return "Количество";
    }
  }
  if (!fc.block_id || *fc.block_id == 0) return {};
  return std::string(block_name(*fc.block_id).value_or(""));
}

// Finds a reason per row in three stages: the label of its first labelled event that is not
// actionable, else each of its reference fields, else a general phrase. A row with two reference
// fields therefore counts twice, and the sum may exceed the number of rows.
std::vector<std::pair<std::string, int>> _information_reason_counts(const ReportRows& rows) {
  std::vector<std::pair<std::string, int>> counts;
  const auto count = [&](const std::string& reason) {
    for (auto& [r, n] : counts) {
      if (r == reason) {
        ++n;
        return;
      }
    }
    counts.emplace_back(reason, 1);
  };
  for (const ReportRow* row : rows) {
    bool counted = false;
    for (const SemanticEvent& e : row->semantic_events) {
      if (e.actionable) continue;
      const std::string reason(trim(e.label.empty() ? std::string_view("Информационное поле") : e.label));
      // A label of blanks alone is passed over and the next event is tried; an empty label has
      // already received the general wording.
      if (reason.empty()) continue;
      count(reason);
      counted = true;
      break;
    }
    if (counted) continue;
    for (const std::string& f : row->changed_fields) {
      if (!_is_summary_reference_field(f)) continue;
      count(_clean_field_name_for_summary(f));
      counted = true;
    }
    if (!counted) count("Документационные / справочные поля");
  }
  // Stability keeps reasons with equal counts in the order first met, so the same rows give the
  // same list.
  std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return counts;
}

}  // namespace zelpan::excel_report
