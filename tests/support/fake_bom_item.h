// A BomItem test double: attributes come from a FieldMap and the raw cells from a list of (header, value)
// pairs in column order. Attribute names listed in `failing` throw when read, to show that readers survive.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "comparator/monitor_rows.h"
#include "models/bom_item.h"

namespace zelpan::testing {

using RawCells = std::vector<std::pair<std::string, Value>>;

class FakeBomItem : public BomItem {
 public:
  explicit FakeBomItem(FieldMap attributes = {}, const RawCells& raw = {}, std::set<std::string> failing = {});

  Value get_attribute(std::string_view name) const override;
  std::int64_t row_number() const override { return 1; }
  const RawFields& raw_fields() const override { return raw_; }
  const std::vector<std::string>& raw_headers() const override { return headers_; }
  FieldMap get_significant_fields(const std::vector<std::string>* selected_fields = nullptr) const override;

 private:
  FieldMap attributes_;
  std::vector<std::string> headers_;
  RawFields raw_;
  std::set<std::string> failing_;
};

std::shared_ptr<const FakeBomItem> fake_item(FieldMap attributes = {}, const RawCells& raw = {});

// A monitor row of the given status (also its status text) and mark over the two items.
MonitorRowPtr fake_row(std::string status, ItemPtr old_item, ItemPtr new_item, std::string mark = {});

}  // namespace zelpan::testing
