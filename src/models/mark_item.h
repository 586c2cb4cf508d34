// MarkItem: one BOM row of the fixed steel-structure layout. Its 20 fixed attributes (mark, DP, quantity,
// weights, coating, areas...), eleven further areas, weld and length figures, an extra attribute for every
// other field it was built from, the sheet row it came from and its raw cells by column header.
//
// The fixed-layout reader builds one per data row; the worker turns every profile-read item into one
// before it hands a revision back, and the window's generic reader builds them too. A MarkItem is a plain
// record: complete once constructed, then shared read-only (safe to read from any thread). It is written
// with cereal by value (`std::vector<MarkItem>`); the raw cells keep their header table behind a shared
// pointer, so the items of one read written together are read back sharing one table.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/utility.hpp>
#include <cereal/types/variant.hpp>
#include <cereal/types/vector.hpp>

#include "models/bom_item.h"

namespace zelpan {

struct MarkItem final : BomItem {
  // The values compared when no columns are chosen: display header and the attribute that fills it.
  using DisplayField = zelpan::DisplayField;
  static constexpr const std::array<DisplayField, 9>& DEFAULT_DISPLAY_FIELDS = kDefaultDisplayFields;

  // Field names resolved against the attributes once, for building many items from fields of the same
  // names (the items of one read). Immutable once built; may be shared between threads.
  class FieldPlan {
   public:
    explicit FieldPlan(std::vector<std::string> names);
    std::size_t size() const { return names_.size(); }
    const std::string& name(std::size_t i) const { return names_[i]; }
    // Position among the attributes, or one of the negative codes of mark_item.cc.
    std::ptrdiff_t slot(std::size_t i) const { return slots_[i]; }
    std::size_t extra_count() const { return extra_count_; }

   private:
    std::vector<std::string> names_;
    std::vector<std::ptrdiff_t> slots_;
    std::size_t extra_count_ = 0;
  };

  // The 20 fixed attributes, in their order. Integers and floating-point numbers are 0 unless supplied;
  // texts are trimmed and may be empty.
  std::int64_t number = 0;
  std::string dp;
  std::string axis;
  std::string mark;
  std::string element_name;
  std::string dimensions;
  std::string main_profile;
  std::int64_t sheet_number = 0;
  std::string drawing_number;
  std::string revision;
  std::int64_t quantity = 0;
  double weight_total = 0.0;
  double weight_per_item = 0.0;
  double total_weight_total = 0.0;
  double total_weight_per_item = 0.0;
  std::string coating_type;
  std::string ral_color;
  double area_total = 0.0;
  double akz_area_total = 0.0;
  double primer_area_total = 0.0;

  // Further floating-point attributes every item has; 0.0 unless supplied.
  double akz_area_per_item = 0.0;
  double area_per_item = 0.0;
  double inaccessible_area_per_item = 0.0;
  double inaccessible_area_total = 0.0;
  double main_element_length = 0.0;
  double primer_area_per_item = 0.0;
  double unpainted_area_per_item = 0.0;
  double unpainted_area_total = 0.0;
  double weight_per_meter = 0.0;
  double weld_per_item = 0.0;
  double weld_total = 0.0;

  // Every other field the item was built from, unchanged, in the order given.
  FieldMap extra;
  // The sheet row (from 1) the item was read from.
  std::int64_t row = 0;
  // The row's cells by column header; raw_headers() is its table's header list.
  RawFields raw;

  MarkItem() = default;
  // Builds the item from named fields (normally the reader's field names with their cell values) and the
  // row number. A field named like an attribute sets it, converted to the attribute's kind (numbers that do
  // not read become 0); "row_number" replaces the row number; "_raw_fields", "_raw_headers", "raw_fields"
  // and "raw_headers" are ignored (the raw cells come as `raw`); any other name becomes an extra attribute.
  // Never fails on a value.
  MarkItem(std::span<const std::pair<std::string, Value>> fields, std::int64_t row_number, RawFields raw = {});
  MarkItem(const FieldMap& fields, std::int64_t row_number, RawFields raw = {});
  // The same with the names of `plan` and one value per name in that order; the values are moved from.
  // REQUIRES: values.size() == plan.size().
  MarkItem(const FieldPlan& plan, std::span<Value> values, std::int64_t row_number, RawFields raw = {});

  // The named attributes, "row_number" or an extra attribute; none for any other name.
  Value get_attribute(std::string_view name) const override;
  std::int64_t row_number() const override { return row; }
  const RawFields& raw_fields() const override { return raw; }
  const std::vector<std::string>& raw_headers() const override { return raw.headers(); }
  // With chosen names: one entry per distinct name, the raw cell under that header or else the attribute of
  // that name, through coerce_number. Without: the nine default display headers with the attribute values.
  FieldMap get_significant_fields(const std::vector<std::string>* selected_fields = nullptr) const override;
  bool significant_values(const FieldSelection& selection, FieldValues& out) const override;

  // The mark text for display and comparison: no-break spaces as spaces, trimmed; case kept; none gives "".
  static std::string norm_mark(const Value& mark);
  // The conversions of construction: none and "" give 0; otherwise the text form, commas read as points,
  // as one decimal number (white space at both ends allowed), truncated toward zero for parse_int. A text
  // that does not read, a boolean, a date and a number beyond the 64-bit range give 0.
  static std::int64_t parse_int(const Value& value);
  static double parse_float(const Value& value);
  // A compared value whose text is a plain decimal number ("1 234,5", "1'000", ".5") becomes that number;
  // anything else is returned unchanged.
  static Value coerce_number(const Value& v);
  // The number coerce_number makes of a value; none when it returns the value unchanged.
  static std::optional<Value> coerced_number(const Value& v);

  // "<MarkItem mark='A-12' dp='3' qty=2 row=15>", for logs and debugging.
  std::string to_string() const;

  template <class Archive>
  void serialize(Archive& ar) {
    ar(number, dp, axis, mark, element_name, dimensions, main_profile, sheet_number, drawing_number, revision, quantity,
       weight_total, weight_per_item, total_weight_total, total_weight_per_item, coating_type, ral_color, area_total,
       akz_area_total, primer_area_total);
    ar(akz_area_per_item, area_per_item, inaccessible_area_per_item, inaccessible_area_total, main_element_length,
       primer_area_per_item, unpainted_area_per_item, unpainted_area_total, weight_per_meter, weld_per_item,
       weld_total);
    ar(extra, row, raw);
  }
};

using MarkItemPtr = std::shared_ptr<const MarkItem>;
using MarkItemList = std::vector<MarkItemPtr>;

}  // namespace zelpan
