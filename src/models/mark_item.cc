#include "models/mark_item.h"

#include <algorithm>
#include <cmath>
#include <optional>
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

}  // namespace

MarkItem::MarkItem(const FieldMap& fields, std::int64_t row_number, RawFields raw_cells)
    : MarkItem(std::span<const std::pair<std::string, Value>>(fields.items()), row_number, std::move(raw_cells)) {}

MarkItem::MarkItem(std::span<const std::pair<std::string, Value>> fields, std::int64_t row_number, RawFields raw_cells)
    : row(row_number), raw(std::move(raw_cells)) {
  std::array<const Value*, kAttributeCount> supplied{};
  for (const auto& [key, value] : fields) {
    const std::ptrdiff_t i = attribute_index(key);
    if (i >= 0) {
      supplied[static_cast<std::size_t>(i)] = &value;
    } else if (i == kRowNumber) {
      row = value.is_int() ? value.as_int() : parse_int(value);
    } else if (i == kExtra) {
      extra.set(key, value);
    }
  }
  static const Value kZero(0);
  for (std::size_t i = 0; i < kAttributeCount; ++i) {
    const NamedAttribute& a = kAttributes[i];
    const Value& v = supplied[i] ? *supplied[i] : kZero;
    if (a.integer) {
      this->*a.integer = parse_int(v);
    } else if (a.floating) {
      this->*a.floating = parse_float(v);
    } else if (supplied[i] && !supplied[i]->is_none()) {
      this->*a.text = std::string(trim(to_text(*supplied[i])));
    }
  }
}

Value MarkItem::get_attribute(std::string_view name) const {
  const std::ptrdiff_t i = attribute_index(name);
  if (i >= 0) {
    const NamedAttribute& a = kAttributes[static_cast<std::size_t>(i)];
    if (a.integer) return Value(this->*a.integer);
    if (a.floating) return Value(this->*a.floating);
    return Value(this->*a.text);
  }
  if (i == kRowNumber) return Value(row);
  if (i == kExtra) {
    if (const Value* v = extra.find(std::string(name))) return *v;
  }
  return Value();
}

FieldMap MarkItem::get_significant_fields(const std::vector<std::string>* selected_fields) const {
  FieldMap out;
  if (selected_fields && !selected_fields->empty()) {
    for (const std::string& name : *selected_fields) {
      const Value* cell = raw.find(name);
      out.set(name, coerce_number(cell ? *cell : get_attribute(name)));
    }
    return out;
  }
  for (const DisplayField& f : DEFAULT_DISPLAY_FIELDS) out.set(std::string(f.header), get_attribute(f.attribute));
  return out;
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
  if (is_empty_value(v) || v.is_number() || v.is_bool()) return v;
  std::string s;
  const std::string text = to_text(v);
  const std::string_view trimmed = trim(text);
  s.reserve(trimmed.size());
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const std::size_t start = pos;
    const char32_t cp = decode_utf8(trimmed, pos);
    if (cp == U' ' || cp == U'\u00A0' || cp == U'\'') continue;
    if (cp == U',') {
      s += '.';
    } else {
      s.append(trimmed.substr(start, pos - start));
    }
  }
  if (is_plain_digits(s, s.starts_with('-') ? 1 : 0)) {
    if (const std::optional<std::int64_t> i = parse_integer(s, false)) return Value(*i);
    return v;
  }
  if (is_plain_decimal(s)) {
    if (const std::optional<double> d = parse_decimal(s, false)) return Value(*d);
  }
  return v;
}

std::string MarkItem::to_string() const {
  return "<MarkItem mark=" + quote_literal(mark) + " dp=" + quote_literal(dp) + " qty=" + std::to_string(quantity) +
         " row=" + std::to_string(row) + ">";
}

}  // namespace zelpan
