/*
 * Answers field lookups for one row from three stores: the item's own values, its own numbers and
 * the raw cells. A lookup turns the field name into a position in the layout's header table, and
 * the source at that position says which store and which slot to read, so names and sources have
 * to stay aligned. Both constructors end in that same form, so the lookups need not know how the
 * item was made.
 */
#include "parser/universal_bom_item.h"

#include <utility>

#include "core/text.h"
#include "models/mark_item.h"

namespace zelpan {

namespace {

// A layout that keeps every field of the map as a value of the item's own.
std::shared_ptr<const FieldLayout> layout_of(const FieldMap& fields, std::vector<Value>& values) {
  std::vector<std::string> names;
  names.reserve(fields.size());
  values.reserve(fields.size());
  // Names and values are pushed together, so a skipped entry leaves no gap: the keys mark,
  // _raw_fields, qty give mark slot 0 and qty slot 1, as of_values numbers them.
  for (const auto& [key, value] : fields) {
    if (key == "_raw_fields" || key == "_raw_headers") continue;
    names.push_back(key);
    values.push_back(value);
  }
  return FieldLayout::of_values(std::move(names));
}

}  // namespace

std::shared_ptr<FieldLayout> FieldLayout::of_values(std::vector<std::string> names) {
  auto layout = std::make_shared<FieldLayout>();
  layout->sources.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    layout->sources[i] = {FieldLayout::Kind::kValue, static_cast<std::uint32_t>(i)};
  }
  // Counted before the next line moves the names away.
  layout->value_count = names.size();
  layout->names = std::make_shared<const HeaderTable>(std::move(names));
  return layout;
}

UniversalBOMItem::UniversalBOMItem(const FieldMap& fields, std::int64_t row_number, std::string profile_id,
                                   RawFields raw)
    : row_number_(row_number), profile_id_(std::move(profile_id)), raw_(std::move(raw)) {
  // Done in the body because layout_of fills values_, which is declared after layout_ and would
  // not yet be constructed in an initializer for layout_.
  layout_ = layout_of(fields, values_);
}

UniversalBOMItem::UniversalBOMItem(std::shared_ptr<const FieldLayout> layout, std::vector<Value> values,
                                   std::vector<double> numbers, std::int64_t row_number, std::string profile_id,
                                   RawFields raw)
    : layout_(std::move(layout)),
      values_(std::move(values)),
      numbers_(std::move(numbers)),
      row_number_(row_number),
      profile_id_(std::move(profile_id)),
      raw_(std::move(raw)) {}

Value UniversalBOMItem::field_at(std::size_t i) const {
  // No range check here: i must be below the number of names.
  const FieldLayout::Source& source = layout_->sources[i];
  switch (source.kind) {
    case FieldLayout::Kind::kNone: return Value();
    case FieldLayout::Kind::kRaw: return raw_.value_at(source.index);
    case FieldLayout::Kind::kValue: return values_[source.index];
    case FieldLayout::Kind::kNumber: return Value(numbers_[source.index]);
  }
  return Value();
}

std::optional<Value> UniversalBOMItem::find(std::string_view key) const {
  const std::ptrdiff_t i = layout_->names->index_of(key);
  if (i < 0) return std::nullopt;
  return field_at(static_cast<std::size_t>(i));
}

FieldMap UniversalBOMItem::fields() const {
  FieldMap out;
  out.reserve(keys().size());
  for (std::size_t i = 0; i < keys().size(); ++i) out.set(keys()[i], field_at(i));
  return out;
}

Value UniversalBOMItem::get_attribute(std::string_view name) const {
  // These three names win over a field of the same name in the row; such a field is still
  // reachable through get().
  if (name == "row_number") return Value(row_number_);
  if (name == "profile_id") return Value(profile_id_);
  if (name == "primary_key_value") return Value(primary_key_value());
  // The reader's own entries are reachable through get() only.
  if (name.starts_with('_')) return Value();
  return find(name).value_or(Value());
}

FieldMap UniversalBOMItem::get_significant_fields(const std::vector<std::string>* selected_fields) const {
  const FieldSelection selection(selected_fields);
  FieldValues values;
  significant_values(selection, values);
  return field_map_of(selection, values);
}

bool UniversalBOMItem::significant_values(const FieldSelection& selection, FieldValues& out) const {
  return raw_or_attribute_values(*this, selection, out);
}

Value UniversalBOMItem::get(std::string_view key, const Value& default_value) const {
  std::optional<Value> v = find(key);
  // The default stands in for a missing field only; a field that is present but none comes back as
  // none.
  return v ? std::move(*v) : default_value;
}

std::string UniversalBOMItem::primary_key_value() const {
  // The presence of the key decides, not its content.
  std::optional<Value> v = find("_primary_key_value");
  // With _primary_key_value present but none and mark A-12, mark is not consulted and the result
  // is empty.
  if (!v) v = find("mark");
  // A field holding none reads as "" rather than "None".
  if (!v || v->is_none()) return {};
  return to_text(*v);
}

std::string UniversalBOMItem::to_string() const {
  return "BOMItem(key=" + quote_literal(primary_key_value()) + ", row=" + std::to_string(row_number_) +
         ", profile=" + profile_id_ + ")";
}

}  // namespace zelpan
