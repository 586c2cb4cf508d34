// The item interface every BOM item kind offers (the fixed-layout MarkItem, the profile-read
// UniversalBOMItem and the MarkItemAdapter over it), and the raw cells of a row.
// Items are immutable once read and shared between the revision, the comparison result and the window
// (ItemPtr); reading them from several threads is safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cereal/cereal.hpp>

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

// While a pool is in use on a thread (TextPool::Use), texts loaded there are made one shared text per
// distinct content: the rows of one revision, read back from a message, then keep each repeated text (a
// name, a profile, a steel grade) once instead of once per row. Belongs to one thread.
class TextPool {
 public:
  TextPool() = default;
  TextPool(const TextPool&) = delete;
  TextPool& operator=(const TextPool&) = delete;

  // Makes `v` the pooled value of a text of the same content (`v` itself the first time); any other value
  // stays as it is.
  void share(Value& v);
  // The pooled value of a text of the same content as `v` (kept the first time); `v` itself for any other
  // value. `v` is left as it is, so that it can be read into again without a new text.
  const Value& shared(const Value& v);
  // The same for a cell of column `column`. A column whose first texts hardly ever repeat (marks, names of
  // one row each) is no longer pooled: its texts would only fill the pool.
  const Value& shared(const Value& v, std::size_t column);

  // Makes `pool` the pool of this thread while it lives (none: no pooling).
  class Use {
   public:
    explicit Use(TextPool* pool);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    TextPool* saved_;
  };
  // The pool in use on this thread, or null.
  static TextPool* current();

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  struct ColumnStats {
    std::uint32_t asked = 0;
    std::uint32_t found = 0;
    bool pooled = true;
  };
  const Value* find(std::string_view text) const;

  std::unordered_map<std::string_view, Value, Hash, std::equal_to<>> texts_;  // keys view their values
  std::vector<ColumnStats> columns_;
};

// Header text -> cell value of one row, in column order. A header that occurs twice keeps its first
// position and the right-hand value. Values are stored against the shared HeaderTable, not per-row copies
// of the header texts. The values themselves are one immutable block shared by every copy of the row, so
// that an item made from another item's cells (a plain record from a profile-read row) costs no copy.
class RawFields {
 public:
  RawFields() = default;
  // `values` is aligned with table->keys().
  RawFields(std::shared_ptr<const HeaderTable> table, std::vector<Value> values);
  // The same from a block of `count` values, which the row then shares.
  RawFields(std::shared_ptr<const HeaderTable> table, std::shared_ptr<const Value[]> values, std::size_t count);
  // Builds the table from the row's headers and cells (one value per column, the right-hand one wins).
  static RawFields from_columns(std::shared_ptr<const HeaderTable> table, const std::vector<Value>& column_values);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool contains(std::string_view header) const;
  // The value under a header, or nullptr.
  const Value* find(std::string_view header) const;
  const std::string& key_at(std::size_t i) const { return table_->keys()[i]; }
  const Value& value_at(std::size_t i) const { return values_[i]; }
  const std::shared_ptr<const HeaderTable>& table() const { return table_; }
  std::span<const Value> values() const { return {values_.get(), size_}; }
  // The table's header list in column order, duplicates included; empty without a table.
  const std::vector<std::string>& headers() const;

  // The table goes through a shared pointer, so that items of one read that are written together (with
  // cereal/types/memory.hpp) are loaded back sharing one table; the values are written as a list (and
  // loaded through the thread's TextPool, when one is in use). Loading
  // throws std::runtime_error when the values do not match the table (one value per distinct header).
  template <class Archive>
  void save(Archive& ar) const {
    ar(table_);
    ar(cereal::make_size_tag(static_cast<cereal::size_type>(size_)));
    for (const Value& v : values()) ar(v);
  }
  template <class Archive>
  void load(Archive& ar) {
    ar(table_);
    cereal::size_type count = 0;
    ar(cereal::make_size_tag(count));
    check_loaded(count);
    size_ = 0;
    values_.reset();
    if (count == 0) return;
    const auto values = std::make_shared<Value[]>(static_cast<std::size_t>(count));
    TextPool* pool = TextPool::current();
    if (pool) {
      // Read through one scratch value: a text the pool already holds costs no new text.
      Value scratch;
      for (std::size_t i = 0; i < count; ++i) {
        ar(scratch);
        values[i] = pool->shared(scratch, i);
      }
    } else {
      for (std::size_t i = 0; i < count; ++i) ar(values[i]);
    }
    values_ = values;
    size_ = static_cast<std::size_t>(count);
  }

 private:
  void check_loaded(std::uint64_t count) const;

  std::shared_ptr<const HeaderTable> table_;
  std::shared_ptr<const Value[]> values_;
  std::size_t size_ = 0;
};

using FieldMap = OrderedMap<std::string, Value>;

// A value compared when no columns are chosen: its display header and the item attribute that fills it.
struct DisplayField {
  std::string_view header;
  std::string_view attribute;
};
inline constexpr std::array<DisplayField, 9> kDefaultDisplayFields = {{
    {"Количество", "quantity"},
    {"Вес всех [кг]", "weight_total"},
    {"Вес со сваркой [кг]", "total_weight_total"},
    {"Ревизия", "revision"},
    {"Тип ЛКП", "coating_type"},
    {"RAL", "ral_color"},
    {"Площадь общая [м2]", "area_total"},
    {"Площадь под АКЗ [м2]", "akz_area_total"},
    {"Площадь грунт [м2]", "primer_area_total"},
}};

// The compared fields of one comparison, settled once for all its items: the chosen names without repeats,
// in the order first given, or the default display headers when none are chosen. Items that read their
// compared values by position (BomItem::significant_values) ask it where each name stands among the headers
// of their raw cells; the answer is kept for the last few header tables, so a revision's items, which share
// one table, pay for the look-up once.
// Not thread-safe: the look-ups are cached as items ask, so a selection belongs to one thread at a time.
class FieldSelection {
 public:
  // `selected` null or empty: the default display fields.
  explicit FieldSelection(const std::vector<std::string>* selected = nullptr);
  FieldSelection(const FieldSelection&) = delete;
  FieldSelection& operator=(const FieldSelection&) = delete;

  bool is_default() const { return default_; }
  // The compared names: distinct chosen names, or the display headers of kDefaultDisplayFields.
  const std::vector<std::string>& names() const { return names_; }
  // For each name, its position in table->keys(), or -1 when the table has no such header.
  // REQUIRES: `table` is not null.
  const std::vector<std::ptrdiff_t>& columns(const std::shared_ptr<const HeaderTable>& table) const;

 private:
  static constexpr std::size_t kMaxTables = 8;
  struct TableColumns {
    std::shared_ptr<const HeaderTable> table;  // kept alive so that its address cannot be reused
    std::vector<std::ptrdiff_t> columns;
  };

  bool default_ = true;
  std::vector<std::string> names_;
  mutable std::vector<TableColumns> tables_;  // most recently used first
};

// The compared values of one item, in the order of a FieldSelection's names: each either a value the item
// holds (referred to, valid while the item lives and is not changed) or one made for the comparison (kept
// here). Reused from item to item, so that reading an item's values allocates nothing in steady state.
class FieldValues {
 public:
  // Empties the list for an item of at most `count` values.
  void reset(std::size_t count);
  void refer(const Value& v) { refs_.push_back(&v); }
  // REQUIRES: fewer values than the count given to reset() have been added.
  void add(Value v);

  std::size_t size() const { return refs_.size(); }
  const Value& operator[](std::size_t i) const { return *refs_[i]; }

 private:
  std::vector<const Value*> refs_;
  std::vector<Value> owned_;  // its capacity is never exceeded, so the references into it stay valid
};

// The compared fields as a map: the selection's names with the values read for them.
// REQUIRES: values.size() == selection.names().size().
FieldMap field_map_of(const FieldSelection& selection, const FieldValues& values);

class BomItem;

// The compared values as the item kinds without conversions read them: the raw cell under each chosen name,
// else the item's attribute of that name; without chosen names the default display fields by their
// attribute names. Values are not converted. Always returns true.
bool raw_or_attribute_values(const BomItem& item, const FieldSelection& selection, FieldValues& out);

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
  // The same values by position, for comparisons that read many items: the values get_significant_fields
  // gives for `selection`'s names, one per name in the order of selection.names(), into `out`. Returns
  // false, leaving `out` as it is, when the item offers no such view (its compared fields may then have
  // other names; read them through get_significant_fields).
  virtual bool significant_values(const FieldSelection& selection, FieldValues& out) const;
};

using ItemPtr = std::shared_ptr<const BomItem>;
using ItemList = std::vector<ItemPtr>;

}  // namespace zelpan
