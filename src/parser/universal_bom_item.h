// UniversalBOMItem: one row read through a BOM profile. It holds the row's fields under the profile's field
// names (its columns, its computed fields and the reader's own entries such as "_primary_key_value"), the
// sheet row, the id of the profile that read it and the row's raw cells by header text.
//
// The profile-driven reader stores the fields of all rows of one read through one shared layout: the field
// names, and for each field where it is kept. A column read as is points at the raw cell instead of keeping
// a second copy, sums and computed fields are plain numbers, so a row costs little more than its raw cells.
// Items are immutable once built and shared read-only between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/bom_item.h"

namespace zelpan {

// Where each field of the items of one read is kept, shared by all of them: none for a field that is always
// none, the raw cell under one header (a column read as is, whose header occurs once), a value of the
// item's own, or a number of the item's own (sums and computed fields).
struct FieldLayout {
  enum class Kind : std::uint8_t { kNone, kRaw, kValue, kNumber };
  struct Source {
    Kind kind = Kind::kNone;
    std::uint32_t index = 0;  // raw-field position, value slot or number slot
  };

  std::shared_ptr<const HeaderTable> names;  // field names in order
  std::vector<Source> sources;               // aligned with names->keys()
  std::size_t value_count = 0;
  std::size_t number_count = 0;

  // A layout that keeps every named field as a value of the item's own, in the order given.
  static std::shared_ptr<FieldLayout> of_values(std::vector<std::string> names);
};

class UniversalBOMItem final : public BomItem {
 public:
  // From a field map (copied; entries "_raw_fields" and "_raw_headers" are left out, the raw cells come as
  // `raw`).
  UniversalBOMItem(const FieldMap& fields, std::int64_t row_number, std::string profile_id = {}, RawFields raw = {});
  // The reader's compact form. REQUIRES: `values` and `numbers` have the layout's counts, and every raw source
  // lies within `raw`.
  UniversalBOMItem(std::shared_ptr<const FieldLayout> layout, std::vector<Value> values, std::vector<double> numbers,
                   std::int64_t row_number, std::string profile_id, RawFields raw);

  // "row_number", "profile_id" and "primary_key_value" give the item's own values; any other name that
  // begins with "_" gives none; any other name gives that field, none when the item has no such field.
  Value get_attribute(std::string_view name) const override;
  std::int64_t row_number() const override { return row_number_; }
  const RawFields& raw_fields() const override { return raw_; }
  const std::vector<std::string>& raw_headers() const override { return raw_.headers(); }
  // Chosen names give the raw cell under that header, else get_attribute of the name; without names the
  // nine default display headers of MarkItem are read by their attribute names. Values are not converted.
  FieldMap get_significant_fields(const std::vector<std::string>* selected_fields = nullptr) const override;
  bool significant_values(const FieldSelection& selection, FieldValues& out) const override;

  const std::string& profile_id() const { return profile_id_; }
  // The field of that key (also one that begins with "_"), or `default_value` when there is none.
  Value get(std::string_view key, const Value& default_value = Value()) const;
  // The field names in order, "_primary_key_value" included.
  const std::vector<std::string>& keys() const { return layout_->names->keys(); }
  // The value of field keys()[i].
  Value field_at(std::size_t i) const;
  // The fields as a map, in order.
  FieldMap fields() const;
  // Where the fields are kept; shared by the items of one read.
  const std::shared_ptr<const FieldLayout>& layout() const { return layout_; }
  // The text form of "_primary_key_value" when the item has that field, else of "mark" when it has that
  // field, else "".
  std::string primary_key_value() const;

  // "BOMItem(key='A-12', row=15, profile=km_kmd)", for logs and debugging.
  std::string to_string() const;

 private:
  // The value of a field by name, or null when there is no such field (a none field gives kNone).
  std::optional<Value> find(std::string_view key) const;

  std::shared_ptr<const FieldLayout> layout_;
  std::vector<Value> values_;
  std::vector<double> numbers_;
  std::int64_t row_number_ = 0;
  std::string profile_id_;
  RawFields raw_;
};

using UniversalItemPtr = std::shared_ptr<const UniversalBOMItem>;
using UniversalItemList = std::vector<UniversalItemPtr>;

}  // namespace zelpan
