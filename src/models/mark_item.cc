#include "models/mark_item.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "core/numbers.h"
#include "core/text.h"

namespace zelpan {

namespace {

// One named attribute: exactly one of the three member pointers is set.
struct NamedAttribute {
  std::string_view name;
  std::int64_t MarkItem::*integer = nullptr;
  double MarkItem::*floating = nullptr;
  std::string MarkItem::*text = nullptr;
};

constexpr NamedAttribute int_attr(std::string_view name, std::int64_t MarkItem::*m) {
  return {name, m, nullptr, nullptr};
}
constexpr NamedAttribute float_attr(std::string_view name, double MarkItem::*m) { return {name, nullptr, m, nullptr}; }
constexpr NamedAttribute text_attr(std::string_view name, std::string MarkItem::*m) {
  return {name, nullptr, nullptr, m};
}

constexpr std::size_t kAttributeCount = 31;

// The 20 fixed attributes in their order, then the eleven further ones.
constexpr std::array<NamedAttribute, kAttributeCount> kAttributes = {{
    int_attr("number", &MarkItem::number),
    text_attr("dp", &MarkItem::dp),
    text_attr("axis", &MarkItem::axis),
    text_attr("mark", &MarkItem::mark),
    text_attr("element_name", &MarkItem::element_name),
    text_attr("dimensions", &MarkItem::dimensions),
    text_attr("main_profile", &MarkItem::main_profile),
    int_attr("sheet_number", &MarkItem::sheet_number),
    text_attr("drawing_number", &MarkItem::drawing_number),
    text_attr("revision", &MarkItem::revision),
    int_attr("quantity", &MarkItem::quantity),
    float_attr("weight_total", &MarkItem::weight_total),
    float_attr("weight_per_item", &MarkItem::weight_per_item),
    float_attr("total_weight_total", &MarkItem::total_weight_total),
    float_attr("total_weight_per_item", &MarkItem::total_weight_per_item),
    text_attr("coating_type", &MarkItem::coating_type),
    text_attr("ral_color", &MarkItem::ral_color),
    float_attr("area_total", &MarkItem::area_total),
    float_attr("akz_area_total", &MarkItem::akz_area_total),
    float_attr("primer_area_total", &MarkItem::primer_area_total),
    float_attr("akz_area_per_item", &MarkItem::akz_area_per_item),
    float_attr("area_per_item", &MarkItem::area_per_item),
    float_attr("inaccessible_area_per_item", &MarkItem::inaccessible_area_per_item),
    float_attr("inaccessible_area_total", &MarkItem::inaccessible_area_total),
    float_attr("main_element_length", &MarkItem::main_element_length),
    float_attr("primer_area_per_item", &MarkItem::primer_area_per_item),
    float_attr("unpainted_area_per_item", &MarkItem::unpainted_area_per_item),
    float_attr("unpainted_area_total", &MarkItem::unpainted_area_total),
    float_attr("weight_per_meter", &MarkItem::weight_per_meter),
    float_attr("weld_per_item", &MarkItem::weld_per_item),
    float_attr("weld_total", &MarkItem::weld_total),
}};

constexpr std::size_t attribute_position(std::string_view name) {
  for (std::size_t i = 0; i < kAttributes.size(); ++i) {
    if (kAttributes[i].name == name) return i;
  }
  return kAttributes.size();
}

// The attribute behind each default display field.
constexpr std::array<std::size_t, kDefaultDisplayFields.size()> kDisplayAttributes = [] {
  std::array<std::size_t, kDefaultDisplayFields.size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = attribute_position(kDefaultDisplayFields[i].attribute);
  return out;
}();
static_assert(std::all_of(kDisplayAttributes.begin(), kDisplayAttributes.end(),
                          [](std::size_t i) { return i < kAttributeCount; }));

Value attribute_value(const MarkItem& item, const NamedAttribute& a) {
  if (a.integer) return Value(item.*a.integer);
  if (a.floating) return Value(item.*a.floating);
  return Value(item.*a.text);
}

constexpr std::ptrdiff_t kRowNumber = -2;
constexpr std::ptrdiff_t kIgnored = -3;
constexpr std::ptrdiff_t kExtra = -1;

// Position of a name in kAttributes, or one of the codes above.
std::ptrdiff_t attribute_index(std::string_view name) {
  static const std::unordered_map<std::string_view, std::ptrdiff_t> index = [] {
    std::unordered_map<std::string_view, std::ptrdiff_t> m;
    for (std::size_t i = 0; i < kAttributes.size(); ++i) m.emplace(kAttributes[i].name, static_cast<std::ptrdiff_t>(i));
    m.emplace("row_number", kRowNumber);
    // The raw cells come as a RawFields of their own, never as a field value.
    for (std::string_view raw : {"_raw_fields", "_raw_headers", "raw_fields", "raw_headers"}) m.emplace(raw, kIgnored);
    return m;
  }();
  const auto it = index.find(name);
  return it == index.end() ? kExtra : it->second;
}

// The number a value reads as by the construction rule; none when it does not read.
std::optional<double> read_number(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNone: return std::nullopt;
    case Value::Kind::kInt: return static_cast<double>(value.as_int());
    case Value::Kind::kDouble:
      if (!std::isfinite(value.as_double())) return std::nullopt;
      return value.as_double();
    case Value::Kind::kText: {
      std::string s = value.as_text();
      std::replace(s.begin(), s.end(), ',', '.');
      return parse_decimal(s);
    }
    // "True", "False" and a date's text form never read as numbers.
    case Value::Kind::kBool:
    case Value::Kind::kDateTime: return std::nullopt;
  }
  return std::nullopt;
}

bool is_plain_digits(std::string_view s, std::size_t from) {
  if (from >= s.size()) return false;
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  return true;
}

// "-?[0-9]+\.[0-9]*" or "-?[0-9]*\.[0-9]+".
bool is_plain_decimal(std::string_view s) {
  std::size_t i = s.starts_with('-') ? 1 : 0;
  const std::size_t point = s.find('.', i);
  if (point == std::string_view::npos) return false;
  const std::string_view whole = s.substr(i, point - i);
  const std::string_view frac = s.substr(point + 1);
  auto digits_only = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits_only(whole) && digits_only(frac) && (!whole.empty() || !frac.empty());
}

// Fills an item from `count` named fields: slot(k) is the attribute position (or code) of field k, name(k)
// its name and value(k) its value, as a reference that may be moved from when it is not const.
template <class SlotOf, class NameOf, class ValueOf>
void fill_fields(MarkItem& item, std::size_t count, std::size_t extra_count, SlotOf&& slot, NameOf&& name,
                 ValueOf&& value) {
  std::array<const Value*, kAttributeCount> supplied{};
  if (extra_count > 0) item.extra.reserve(extra_count);
  for (std::size_t k = 0; k < count; ++k) {
    const std::ptrdiff_t i = slot(k);
    auto&& v = value(k);
    if (i >= 0) {
      supplied[static_cast<std::size_t>(i)] = &v;
    } else if (i == kRowNumber) {
      item.row = v.is_int() ? v.as_int() : MarkItem::parse_int(v);
    } else if (i == kExtra) {
      if constexpr (std::is_const_v<std::remove_reference_t<decltype(v)>>) {
        item.extra.set(name(k), v);
      } else {
        // An attribute never shares its name with an extra field, so nothing else reads this value.
        item.extra.set(name(k), std::move(v));
      }
    }
  }
  static const Value kZero(0);
  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    const NamedAttribute& a = kAttributes[i];
    const Value& v = supplied[i] ? *supplied[i] : kZero;
    if (a.integer) {
      item.*a.integer = MarkItem::parse_int(v);
    } else if (a.floating) {
      item.*a.floating = MarkItem::parse_float(v);
    } else if (supplied[i] && !supplied[i]->is_none()) {
      item.*a.text = v.is_text() ? std::string(trim(v.as_text())) : std::string(trim(to_text(v)));
    }
  }
}

}  // namespace

MarkItem::FieldPlan::FieldPlan(std::vector<std::string> names) : names_(std::move(names)) {
  slots_.reserve(names_.size());
  for (const std::string& name : names_) {
    slots_.push_back(attribute_index(name));
    if (slots_.back() == kExtra) ++extra_count_;
  }
}

MarkItem::MarkItem(const FieldMap& fields, std::int64_t row_number, RawFields raw_cells)
    : MarkItem(std::span<const std::pair<std::string, Value>>(fields.items()), row_number, std::move(raw_cells)) {}

MarkItem::MarkItem(std::span<const std::pair<std::string, Value>> fields, std::int64_t row_number, RawFields raw_cells)
    : row(row_number), raw(std::move(raw_cells)) {
  fill_fields(
      *this, fields.size(), 0, [&](std::size_t k) { return attribute_index(fields[k].first); },
      [&](std::size_t k) -> const std::string& { return fields[k].first; },
      [&](std::size_t k) -> const Value& { return fields[k].second; });
}

MarkItem::MarkItem(const FieldPlan& plan, std::span<Value> values, std::int64_t row_number, RawFields raw_cells)
    : row(row_number), raw(std::move(raw_cells)) {
  fill_fields(
      *this, plan.size(), plan.extra_count(), [&](std::size_t k) { return plan.slot(k); },
      [&](std::size_t k) -> const std::string& { return plan.name(k); }, [&](std::size_t k) -> Value& { return values[k]; });
}

Value MarkItem::get_attribute(std::string_view name) const {
  const std::ptrdiff_t i = attribute_index(name);
  if (i >= 0) return attribute_value(*this, kAttributes[static_cast<std::size_t>(i)]);
  if (i == kRowNumber) return Value(row);
  if (i == kExtra) {
    if (const Value* v = extra.find(std::string(name))) return *v;
  }
  return Value();
}

FieldMap MarkItem::get_significant_fields(const std::vector<std::string>* selected_fields) const {
  const FieldSelection selection(selected_fields);
  FieldValues values;
  significant_values(selection, values);
  return field_map_of(selection, values);
}

bool MarkItem::significant_values(const FieldSelection& selection, FieldValues& out) const {
  const std::vector<std::string>& names = selection.names();
  out.reset(names.size());
  if (selection.is_default()) {
    for (const std::size_t i : kDisplayAttributes) out.add(attribute_value(*this, kAttributes[i]));
    return true;
  }
  const std::vector<std::ptrdiff_t>* columns = raw.table() ? &selection.columns(raw.table()) : nullptr;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::ptrdiff_t c = columns ? (*columns)[k] : -1;
    if (c >= 0 && static_cast<std::size_t>(c) < raw.size()) {
      const Value& cell = raw.value_at(static_cast<std::size_t>(c));
      if (std::optional<Value> number = coerced_number(cell)) {
        out.add(std::move(*number));
      } else {
        out.refer(cell);
      }
      continue;
    }
    Value attribute = get_attribute(names[k]);
    std::optional<Value> number = coerced_number(attribute);
    out.add(number ? std::move(*number) : std::move(attribute));
  }
  return true;
}

std::string MarkItem::norm_mark(const Value& mark) {
  if (mark.is_none()) return {};
  return std::string(trim(replace_all(to_text(mark), "\u00A0", " ")));
}

std::int64_t MarkItem::parse_int(const Value& value) {
  if (is_empty_value(value)) return 0;
  const std::optional<double> d = read_number(value);
  if (!d) return 0;
  const double t = std::trunc(*d);
  // Beyond the 64-bit range the value is treated as one that does not read.
  if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return 0;
  return static_cast<std::int64_t>(t);
}

double MarkItem::parse_float(const Value& value) {
  if (is_empty_value(value)) return 0.0;
  return read_number(value).value_or(0.0);
}

Value MarkItem::coerce_number(const Value& v) {
  std::optional<Value> number = coerced_number(v);
  return number ? std::move(*number) : v;
}

namespace {

// False when the text holds a character that can be neither trimmed, nor dropped, nor part of a plain
// number, so that coercion would give it back unchanged: most texts are told apart by this scan alone.
// A byte that begins a white-space character of the shared set (C2, E1, E2, E3), a continuation byte and
// the ASCII characters of numbers, separators and white space may belong to a number's text.
bool may_be_number_text(std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= '0' && c <= '9') continue;
    switch (c) {
      case '-': case '.': case ',': case '\'': case ' ':
      case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D:
      case 0x1C: case 0x1D: case 0x1E: case 0x1F:
      case 0xC2: case 0xE1: case 0xE2: case 0xE3: continue;
      default:
        if (c >= 0x80 && c <= 0xBF) continue;
        return false;
    }
  }
  return true;
}

}  // namespace

std::optional<Value> MarkItem::coerced_number(const Value& v) {
  if (is_empty_value(v) || v.is_number() || v.is_bool()) return std::nullopt;
  // A date's text form holds ":" and never reads as a plain number.
  if (!v.is_text()) return std::nullopt;
  const std::string& text = v.as_text();
  if (!may_be_number_text(text)) return std::nullopt;
  const std::string s = strip_number_separators(trim(text));
  if (is_plain_digits(s, s.starts_with('-') ? 1 : 0)) {
    if (const std::optional<std::int64_t> i = parse_integer(s, false)) return Value(*i);
    return std::nullopt;
  }
  if (is_plain_decimal(s)) {
    if (const std::optional<double> d = parse_decimal(s, false)) return Value(*d);
  }
  return std::nullopt;
}

std::string MarkItem::to_string() const {
  return "<MarkItem mark=" + quote_literal(mark) + " dp=" + quote_literal(dp) + " qty=" + std::to_string(quantity) +
         " row=" + std::to_string(row) + ">";
}

}  // namespace zelpan
