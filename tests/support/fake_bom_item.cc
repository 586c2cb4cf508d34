/*
 * Serves BomItem readers from values held in memory. Attributes and raw cells are independent: a
 * value given in one does not appear in the other.
 */
#include "support/fake_bom_item.h"

#include <memory>
#include <stdexcept>
#include <utility>

namespace zelpan::testing {

FakeBomItem::FakeBomItem(FieldMap attributes, const RawCells& raw, std::set<std::string> failing)
    : attributes_(std::move(attributes)), failing_(std::move(failing)) {
  std::vector<Value> values;
  for (const auto& [header, value] : raw) {
    headers_.push_back(header);
    values.push_back(value);
  }
  // headers_ and values were filled in the same loop, so position i in both belongs to the same
  // cell.
  raw_ = RawFields::from_columns(std::make_shared<HeaderTable>(headers_), values);
}

Value FakeBomItem::get_attribute(std::string_view name) const {
  const std::string key(name);
  // Checked before the lookup, so a failing name throws even when it has a value.
  if (failing_.count(key)) throw std::runtime_error("attribute read fails: " + key);
  const Value* v = attributes_.find(key);
  return v ? *v : Value();
}

// The selection is ignored; callers get all attributes.
FieldMap FakeBomItem::get_significant_fields(const std::vector<std::string>*) const { return attributes_; }

std::shared_ptr<const FakeBomItem> fake_item(FieldMap attributes, const RawCells& raw) {
  return std::make_shared<const FakeBomItem>(std::move(attributes), raw);
}

MonitorRowPtr fake_row(std::string status, ItemPtr old_item, ItemPtr new_item, std::string mark) {
  auto row = std::make_shared<MonitorRow>();
  row->status = std::move(status);
  // Copied from the row, because the status parameter has already been moved from.
  row->status_text = row->status;
  row->mark = std::move(mark);
  row->item_old = std::move(old_item);
  row->item_new = std::move(new_item);
  return row;
}

}  // namespace zelpan::testing
