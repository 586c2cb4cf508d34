// MarkItemAdapter shows any item (in practice a profile-read UniversalBOMItem) under the attribute names of
// the fixed-layout MarkItem, which everything downstream of import works with: each of its 23 attributes is
// taken from the first filled of a list of candidate fields, a few are derived (the anticorrosion area as the
// sum of two coating-system areas, the total area from the painting area, the mark from the key text).
//
// An adapter is a fixed record of its 23 values and the source item, which it keeps alive and shares; it is
// complete once built and read-only afterwards, safe to read from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "models/bom_item.h"
#include "models/mark_item.h"

namespace zelpan {

namespace compat {

// The adapter's number reading: none and "" give none; a number or a boolean gives itself (true 1.0);
// otherwise the text form, trimmed, without spaces, no-break spaces and apostrophes, commas read as points,
// as one decimal number, none when it does not read ("1 234,5" gives 1234.5, "12 кг" none). Never fails.
std::optional<double> to_float(const Value& v);

}  // namespace compat

class MarkItemAdapter final : public BomItem {
 public:
  // One adapter attribute: the source fields tried in order, and whether the value is read as a number.
  struct FieldMapping {
    std::string_view attribute;
    std::array<std::string_view, 4> candidates;  // unused places are empty
    bool is_float = false;
  };
  static constexpr std::size_t kFieldCount = 23;
  static constexpr std::array<FieldMapping, kFieldCount> FIELD_MAP = {{
      {"mark", {"mark", "primary_key_value", "item_name", "fastener_item_name"}, false},
      {"dp", {"dp"}, false},
      {"drawing_number", {"drawing_number"}, false},
      {"element_name", {"element_name"}, false},
      {"quantity", {"quantity"}, true},
      {"weight_per_item", {"weight_per_item"}, true},
      {"weight_total", {"weight_total"}, true},
      {"weld_per_item", {"weld_per_item"}, true},
      {"weld_total", {"weld_total"}, true},
      {"total_weight_per_item", {"total_weight_per_item"}, true},
      {"total_weight_total", {"total_weight_total"}, true},
      {"main_profile", {"main_profile"}, false},
      {"dimensions", {"dimensions"}, false},
      {"length", {"length"}, true},
      {"sheet_weight_actual", {"sheet_weight_actual"}, true},
      {"weight_pm", {"weight_pm"}, true},
      {"coating_type", {"coating_type"}, false},
      {"ral_color", {"ral_color"}, false},
      {"fire_resistance", {"fire_resistance", "fire_limit"}, false},
      {"area_total", {"area_total", "area_total_all", "painting_qty_mq"}, true},
      {"akz_area_total",
       {"akz_area_total", "akz_area_total_all", "coating_system1_qty_mq", "coating_system2_qty_mq"},
       true},
      {"primer_area_total", {"primer_area_total", "primer_area_total_all"}, true},
      {"unpainted_area_total", {"unpainted_area_total", "unpainted_area_total_all"}, true},
  }};

  // REQUIRES: `item` is not null.
  explicit MarkItemAdapter(ItemPtr item);

  // One adapter per item, in the same order.
  template <class Item>
  static std::vector<std::shared_ptr<const MarkItemAdapter>> adapt_list(
      const std::vector<std::shared_ptr<const Item>>& items) {
    std::vector<std::shared_ptr<const MarkItemAdapter>> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(std::make_shared<const MarkItemAdapter>(item));
    return out;
  }

  // A mapped attribute gives its value; any other name the raw cell under that header, else the source
  // item's attribute of that name (none when it has none).
  Value get_attribute(std::string_view name) const override;
  std::int64_t row_number() const override { return src_->row_number(); }
  // The source's raw cells and headers (empty when it has none).
  const RawFields& raw_fields() const override { return src_->raw_fields(); }
  const std::vector<std::string>& raw_headers() const override { return src_->raw_headers(); }
  // The source's own answer when it computes one (a MarkItem does; a UniversalBOMItem does not). Otherwise
  // chosen names give the raw cell, else the adapter's attribute, unconverted; without names the nine
  // default display headers, "Ревизия" read through get_attribute("revision").
  FieldMap get_significant_fields(const std::vector<std::string>* selected_fields = nullptr) const override;
  bool significant_values(const FieldSelection& selection, FieldValues& out) const override;

  // The value of mapped attribute i (the order of FIELD_MAP).
  const Value& value(std::size_t i) const { return values_[i]; }
  // The 23 mapped attributes by name, in the order of FIELD_MAP.
  FieldMap attributes() const;
  // The plain record of this view, as the worker hands a profile-read row back: built from the 23 mapped
  // attributes and, when the source is a UniversalBOMItem, its "profile_id" (read through get_attribute),
  // with the source's row number and raw cells (shared, not copied). Extra attributes that are none are left
  // out of the record: an absent attribute reads as none all the same.
  MarkItem to_mark_item() const&;
  // The same from a view that is no longer needed: its values are moved into the record.
  MarkItem to_mark_item() &&;
  const ItemPtr& source() const { return src_; }

 private:
  ItemPtr src_;
  std::array<Value, kFieldCount> values_;
};

using MarkItemAdapterPtr = std::shared_ptr<const MarkItemAdapter>;

}  // namespace zelpan
