#include "models/bom_item.h"

#include <stdexcept>
#include <string>

namespace zelpan {

HeaderTable::HeaderTable(std::vector<std::string> headers) : headers_(std::move(headers)) {
  key_of_column_.reserve(headers_.size());
  for (const std::string& h : headers_) {
    auto [it, inserted] = index_.emplace(h, keys_.size());
    if (inserted) keys_.push_back(h);
    key_of_column_.push_back(it->second);
  }
}

std::ptrdiff_t HeaderTable::index_of(std::string_view header) const {
  auto it = index_.find(header);
  return it == index_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

RawFields::RawFields(std::shared_ptr<const HeaderTable> table, std::vector<Value> values)
    : table_(std::move(table)), values_(std::move(values)) {}

RawFields RawFields::from_columns(std::shared_ptr<const HeaderTable> table, const std::vector<Value>& column_values) {
  std::vector<Value> values(table->keys().size());
  const auto& key_of = table->key_of_column();
  for (std::size_t c = 0; c < key_of.size() && c < column_values.size(); ++c) values[key_of[c]] = column_values[c];
  return RawFields(std::move(table), std::move(values));
}

const std::vector<std::string>& RawFields::headers() const {
  static const std::vector<std::string> kNone;
  return table_ ? table_->headers() : kNone;
}

void RawFields::check_loaded() const {
  const std::size_t expected = table_ ? table_->keys().size() : 0;
  if (values_.size() != expected) {
    throw std::runtime_error("повреждённые данные строки: " + std::to_string(values_.size()) +
                             " значений при " + std::to_string(expected) + " заголовках");
  }
}

bool RawFields::contains(std::string_view header) const { return find(header) != nullptr; }

const Value* RawFields::find(std::string_view header) const {
  if (!table_) return nullptr;
  const std::ptrdiff_t i = table_->index_of(header);
  if (i < 0 || static_cast<std::size_t>(i) >= values_.size()) return nullptr;
  return &values_[static_cast<std::size_t>(i)];
}

}  // namespace zelpan
