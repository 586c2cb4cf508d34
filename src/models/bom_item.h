// The item interface every BOM item kind offers (the fixed-layout MarkItem, the profile-read
// UniversalBOMItem and the MarkItemAdapter over it), and the raw cells of a row.
// Items are immutable once read and shared between the revision, the comparison result and the window
// (ItemPtr); reading them from several threads is safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ordered_map.h"
#include "core/value.h"

namespace zelpan {

// The header list of one read, shared by all its items. `headers` is the sheet's column headers in column
// order (duplicates possible); `keys` holds each distinct header once, in order of first occurrence.
class HeaderTable {
 public:
  // An empty table (also what a serialised table is loaded into).
  HeaderTable() = default;
  explicit HeaderTable(std::vector<std::string> headers);

  const std::vector<std::string>& headers() const { return headers_; }
  const std::vector<std::string>& keys() const { return keys_; }
  // Position of a header in keys(), or -1.
  std::ptrdiff_t index_of(std::string_view header) const;
  // For each position of headers(), its position in keys().
  const std::vector<std::size_t>& key_of_column() const { return key_of_column_; }

  // Only the header list is written; the rest is rebuilt from it.
  template <class Archive>
  void save(Archive& ar) const {
    ar(headers_);
  }
  template <class Archive>
  void load(Archive& ar) {
    std::vector<std::string> headers;
    ar(headers);
    *this = HeaderTable(std::move(headers));
  }

 private:
  std::vector<std::string> headers_;
  std::vector<std::string> keys_;
  std::vector<std::size_t> key_of_column_;
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
};

// Header text -> cell value of one row, in column order. A header that occurs twice keeps its first
// position and the right-hand value. Values are stored against the shared HeaderTable, not per-row copies
// of the header texts.
class RawFields {
 public:
  RawFields() = default;
  // `values` is aligned with table->keys().
  RawFields(std::shared_ptr<const HeaderTable> table, std::vector<Value> values);
  // Builds the table from the row's headers and cells (one value per column, the right-hand one wins).
  static RawFields from_columns(std::shared_ptr<const HeaderTable> table, const std::vector<Value>& column_values);

  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  bool contains(std::string_view header) const;
  // The value under a header, or nullptr.
  const Value* find(std::string_view header) const;
  const std::string& key_at(std::size_t i) const { return table_->keys()[i]; }
  const Value& value_at(std::size_t i) const { return values_[i]; }
  const std::shared_ptr<const HeaderTable>& table() const { return table_; }
  const std::vector<Value>& values() const { return values_; }
  // The table's header list in column order, duplicates included; empty without a table.
  const std::vector<std::string>& headers() const;

  // The table goes through a shared pointer, so that items of one read that are written together (with
  // cereal/types/memory.hpp) are loaded back sharing one table. Loading throws std::runtime_error when the
  // values do not match the table (one value per distinct header).
  template <class Archive>
  void save(Archive& ar) const {
    ar(table_, values_);
  }
  template <class Archive>
  void load(Archive& ar) {
    ar(table_, values_);
    check_loaded();
  }

 private:
  void check_loaded() const;

  std::shared_ptr<const HeaderTable> table_;
  std::vector<Value> values_;
};

using FieldMap = OrderedMap<std::string, Value>;

class BomItem {
 public:
  virtual ~BomItem() = default;

  // The attribute of that name, chosen at run time (a key field, a compared field, a candidate name),
  // or none when the item has no such attribute.
  virtual Value get_attribute(std::string_view name) const = 0;
  virtual std::int64_t row_number() const = 0;
  virtual const RawFields& raw_fields() const = 0;
  // The sheet's column headers in column order (shared by all items of a read).
  virtual const std::vector<std::string>& raw_headers() const = 0;
  // The values the comparison compares: the chosen columns, or the default display headers when
  // `selected_fields` is null or empty.
  virtual FieldMap get_significant_fields(const std::vector<std::string>* selected_fields = nullptr) const = 0;
};

using ItemPtr = std::shared_ptr<const BomItem>;
using ItemList = std::vector<ItemPtr>;

}  // namespace zelpan
