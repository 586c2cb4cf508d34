/*
 * Reads the cell values of one monitor row for a planned column and converts values into numbers
 * or text for the workbook. Both pair_for_column overloads first settle whether the column is a
 * key field and whether it gets a difference, then hand over to value_of, which picks the old and
 * new values. Conversion is a separate chain: scalar tries parse_number and falls back to
 * safe_text, which builds on clean_text. All functions work from their arguments and keep nothing
 * between calls.
 */
#include "exporter/selection_values.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>

#include "core/text.h"
#include "view/change_markers.h"
#include "view/display_profiles.h"
#include "view/item_lookups.h"
#include "view/monitor_cells.h"

namespace zelpan::excel_selection {

namespace {

constexpr std::string_view kNoValueDash = "—";
constexpr std::string_view kNoValueHyphen = "-";
constexpr std::string_view kNoBreakSpace = "\u00A0";

// The value's own text with surrounding white space removed; "" for none.
std::string trimmed_text(const Value& value) {
  if (value.is_none()) return {};
  if (value.is_text()) return std::string(trim(value.as_text()));
  return std::string(trim(to_text(value)));
}

std::string_view drop_apostrophe(std::string_view s) {
  // One leading apostrophe is removed, along with the white space behind it: "' 12" gives "12". A
  // second apostrophe would stay.
  if (!s.empty() && s.front() == '\'') return trim(s.substr(1));
  return s;
}

// The digit value of a character of Unicode category Nd, or -1.
int decimal_digit(char32_t cp) {
  if (cp >= '0' && cp <= '9') return static_cast<int>(cp - '0');
  // Other ASCII characters are turned away before the ICU lookup. Beyond ASCII, the Arabic-Indic
  // digit three (U+0663), for instance, gives 3.
  if (cp < 0x80 || u_charType(static_cast<UChar32>(cp)) != U_DECIMAL_DIGIT_NUMBER) return -1;
  return u_charDigitValue(static_cast<UChar32>(cp));
}

// `[-+]?\d+(?:\.\d+)?` over the whole text, any Unicode decimal digit taken for its ASCII digit; the
// ASCII form of the number, or none.
std::optional<std::string> ascii_number(std::string_view s) {
  std::string out;
  std::size_t pos = 0;
  if (pos < s.size() && (s[pos] == '-' || s[pos] == '+')) out.push_back(s[pos++]);
  // Copies digits from `pos` on and returns how many it took. `pos` moves past a character only
  // once it has proved to be a digit, so the caller sees the one that stopped the run.
  const auto digits = [&]() {
    std::size_t count = 0;
    while (pos < s.size()) {
      std::size_t next = pos;
      const int d = decimal_digit(decode_utf8(s, next));
      if (d < 0) break;
      out.push_back(static_cast<char>('0' + d));
      pos = next;
      ++count;
    }
    return count;
  };
  // At least one digit is needed before the point and, below, after it: "-", ".5" and "5." are no
  // numbers.
  if (digits() == 0) return std::nullopt;
  if (pos < s.size() && s[pos] == '.') {
    out.push_back('.');
    ++pos;
    if (digits() == 0) return std::nullopt;
  }
  // Anything left over rejects the whole text, so "12 кг" and "1e5" stay text instead of being cut
  // to a number.
  if (pos != s.size()) return std::nullopt;
  return out;
}

}  // namespace

std::optional<double> parse_number(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNone:
    case Value::Kind::kBool:  // a truth value is text here ("True"), and no number
      return std::nullopt;
    case Value::Kind::kInt:
      return static_cast<double>(value.as_int());
    case Value::Kind::kDouble:
      // Infinities and NaN count as no number, as they do for the parsed result at the end.
      if (!std::isfinite(value.as_double())) return std::nullopt;
      return value.as_double();
    default:
      break;
  }
  std::string_view text = trim(value.is_text() ? std::string_view(value.as_text()) : std::string_view());
  // Holds the text form of values that are not text. `text` is a view into it, so it must live
  // until the parsing below is done.
  std::string other;
  if (!value.is_text()) {
    other = to_text(value);
    text = trim(other);
  }
  if (text.empty() || text == kNoValueDash || text == kNoValueHyphen) return std::nullopt;
  text = drop_apostrophe(text);
  // No-break spaces become blanks, all blanks go, and a comma becomes a point: "1 234,5" gives
  // "1234.5". A comma is thus always a decimal sign: "1,234" is 1.234, and "1,234.5" has two
  // points and is rejected.
  std::string compact = replace_all(text, kNoBreakSpace, " ");
  std::erase(compact, ' ');
  std::replace(compact.begin(), compact.end(), ',', '.');
  const std::optional<std::string> ascii = ascii_number(compact);
  if (!ascii) return std::nullopt;
  const char* first = ascii->data();
  if (*first == '+') ++first;  // from_chars takes no plus sign
  double result = 0.0;
  const auto [end, ec] = std::from_chars(first, ascii->data() + ascii->size(), result);
  // A number too large for a double fails here and gives none, not infinity.
  if (ec != std::errc() || end != ascii->data() + ascii->size() || !std::isfinite(result)) return std::nullopt;
  return result;
}

std::string clean_text(const Value& value) {
  // Needs its own variable, since `cleaned` is a view into it.
  const std::string text = trimmed_text(value);
  const std::string_view cleaned = drop_apostrophe(text);
  // Tested after the apostrophe is gone, so "'-" comes out empty just like "-".
  if (cleaned == kNoValueDash || cleaned == kNoValueHyphen) return {};
  return std::string(cleaned);
}

std::string safe_text(const Value& value) {
  std::string text = clean_text(value);
  // A spreadsheet reads a leading "=" as the start of a formula; the apostrophe keeps it text. As
  // clean_text strips an existing one first, "'=A1" comes back as "'=A1" and does not gain a
  // second.
  if (starts_with(text, "=")) text.insert(0, 1, '\'');
  return text;
}

Value scalar(const Value& value, bool numeric_hint, bool blank_as_zero) {
  // Numbers are tried first, so a text of digits loses its leading zeros: "'007" becomes 7.
  if (const std::optional<double> number = parse_number(value)) return Value(*number);
  std::string text = safe_text(value);
  // Both flags are needed for the zero. A dash counts as blank here, because clean_text has
  // emptied it.
  if (numeric_hint && blank_as_zero && text.empty()) return Value(0);
  return Value(std::move(text));
}

std::string status_for_excel(const MonitorRow& row) {
  if (row.status == "added") return "Добавлен";
  if (row.status == "removed") return "Удален";
  if (row.status == "changed") return "Изменен";
  if (row.status == "unchanged") return "Без изменений";
  // A status code outside the four above shows the row's own status text, cleaned.
  return clean_text(Value(row.status_text));
}

std::pair<Value, Value> raw_pair(const MonitorRow& row, std::string_view header) {
  // A side without an item gives a none value, so an added or removed row still yields a pair.
  return {row.item_old ? _raw_field_value_exact(row.item_old.get(), header) : Value(),
          row.item_new ? _raw_field_value_exact(row.item_new.get(), header) : Value()};
}

namespace {

using Mode = ExcelSelectionValue::Mode;

ExcelSelectionValue single(std::string_view label, std::string text) {
  // A single carries its text in the first value; the second stays none.
  return {Mode::kSingle, std::string(label), Value(std::move(text)), Value(), false};
}

ExcelSelectionValue pair(std::string_view label, Value old_value, Value new_value, bool delta) {
  return {Mode::kPair, std::string(label), std::move(old_value), std::move(new_value), delta};
}

// The value once the column's key-field status and delta rule are known.
ExcelSelectionValue value_of(std::string_view col_id, const MonitorRow& row, std::string_view heading, bool key_column,
                             bool delta) {
  const BomItem* old_item = row.item_old.get();
  const BomItem* new_item = row.item_new.get();
  // The new item is preferred, so a removed row falls back to the old one. These pointers are
  // borrowed from the row and must not outlive it.
  const BomItem* base = new_item ? new_item : old_item;
  if (col_id == "status") return single(heading, status_for_excel(row));
  if (col_id == "changes") return single(heading, _short_change_markers(row));
  if (col_id == "mark") return single(heading, row.mark);
  if (starts_with(col_id, _RAW_MONITOR_PREFIX)) {
    const std::string header = _raw_monitor_header(col_id);
    // A key field identifies the row, so one value is enough, taken from the new item when there
    // is one.
    if (key_column) return single(heading, _format_raw_monitor_scalar(_raw_field_value_exact(base, header)));
    auto [old_value, new_value] = raw_pair(row, header);
    return pair(heading, std::move(old_value), std::move(new_value), delta);
  }
  // Each member of a group yields the same pair, which is why the plan may ask with the group's
  // id. `heading` and `delta` are ignored here: the label is fixed and the difference always on.
  // The same holds for both weight groups below.
  if (col_id == "qty_old" || col_id == "qty_new") {
    return pair("Количество", old_item ? old_item->get_attribute("quantity") : Value(),
                new_item ? new_item->get_attribute("quantity") : Value(), true);
  }
  if (col_id == "wt_tot_old" || col_id == "wt_tot_new" || col_id == "wt_tot_cmp") {
    return pair("Вес всего", old_item ? Value(_resolve_weight_total(old_item)) : Value(),
                new_item ? Value(_resolve_weight_total(new_item)) : Value(), true);
  }
  if (col_id == "wt_pi_cmp" || col_id == "wt_each") {
    return pair("Вес 1 шт.", old_item ? Value(_resolve_weight_per_item(old_item)) : Value(),
                new_item ? Value(_resolve_weight_per_item(new_item)) : Value(), true);
  }
  return single(heading, _extract_cell(col_id, row, old_item, new_item, base));
}

}  // namespace

ExcelSelectionValue pair_for_column(std::string_view col_id, const MonitorRow& row, std::string_view heading,
                                    const SelectionSources& sources) {
  // The key test and the delta rule concern source columns alone; value_of sets the difference of
  // the quantity and weight pairs itself.
  if (!starts_with(col_id, _RAW_MONITOR_PREFIX)) return value_of(col_id, row, heading, false, false);
  const std::string header = _raw_monitor_header(col_id);
  const bool key = is_key_field(header, sources);
  return value_of(col_id, row, heading, key, !key && delta_allowed(header, col_id));
}

ExcelSelectionValue pair_for_column(const ExcelSelectionColumn& column, const MonitorRow& row) {
  // build_columns makes a source column a single just when it is a key field, so the type tells
  // this without the headers. The prefix test keeps the monitor's own single columns from counting
  // as keys.
  const bool key = column.type == ExcelSelectionColumn::Type::kSingle && starts_with(column.id, _RAW_MONITOR_PREFIX);
  return value_of(column.id, row, column.label, key, column.delta);
}

}  // namespace zelpan::excel_selection
