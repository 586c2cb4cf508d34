/*
 * Addresses a row's cells by position, so that comparing many rows of one table need not look up
 * the header texts for each row. HeaderTable numbers the distinct headers, and RawFields stores a
 * row's values under those numbers. FieldSelection translates the chosen names into the same
 * numbers, and raw_or_attribute_values follows them to fill a FieldValues in name order, which
 * field_map_of pairs with the names again. TextPool stands beside this path: a thread-local
 * pointer, set by TextPool::Use, tells loading code which pool to use.
 */
#include "models/bom_item.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zelpan {

// emplace keeps the existing entry of a repeated header, so headers A, B, A give keys A, B and
// key_of_column 0, 1, 0.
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

namespace {
thread_local TextPool* t_text_pool = nullptr;
}  // namespace

void TextPool::share(Value& v) {
  if (v.is_text()) v = shared(v);
}

const Value* TextPool::find(std::string_view text) const {
  const auto found = texts_.find(text);
  return found == texts_.end() ? nullptr : &found->second;
}

const Value& TextPool::shared(const Value& v) {
  if (!v.is_text()) return v;
  if (const Value* pooled = find(v.as_text())) return *pooled;
  // The key must view the stored copy and not `v`, which the caller may overwrite with its next
  // read.
  Value kept = v;
  const std::string_view key(kept.as_text());  // views the text block, which the kept value holds
  return texts_.emplace(key, std::move(kept)).first->second;
}

namespace {
// A column is judged on its first texts: pooled on while at least one in four of them was seen before.
constexpr std::uint32_t kColumnProbe = 256;
}  // namespace

const Value& TextPool::shared(const Value& v, std::size_t column) {
  if (!v.is_text()) return v;
  if (column >= columns_.size()) columns_.resize(column + 1);
  ColumnStats& stats = columns_[column];
  if (!stats.pooled) return v;
  // The look-up runs before shared() adds the text, so a first occurrence counts as not found.
  // With 63 hits in 256 texts, 252 < 256 ends pooling for the column for good; with 64 hits it
  // goes on. Texts pooled until then stay in the pool.
  if (stats.asked < kColumnProbe) {
    ++stats.asked;
    if (find(v.as_text()) != nullptr) ++stats.found;
    if (stats.asked == kColumnProbe && stats.found * 4 < stats.asked) stats.pooled = false;
  }
  return shared(v);
}

// Uses may nest: each restores the pool it replaced, so they must end in reverse order on the
// thread that began them.
TextPool::Use::Use(TextPool* pool) : saved_(t_text_pool) { t_text_pool = pool; }
TextPool::Use::~Use() { t_text_pool = saved_; }
TextPool* TextPool::current() { return t_text_pool; }

RawFields::RawFields(std::shared_ptr<const HeaderTable> table, std::vector<Value> values)
    : table_(std::move(table)), size_(values.size()) {
  if (size_ == 0) return;
  const auto block = std::make_shared<Value[]>(size_);
  std::move(values.begin(), values.end(), block.get());
  values_ = block;
}

RawFields::RawFields(std::shared_ptr<const HeaderTable> table, std::shared_ptr<const Value[]> values, std::size_t count)
    : table_(std::move(table)), values_(std::move(values)), size_(count) {}

RawFields RawFields::from_columns(std::shared_ptr<const HeaderTable> table, const std::vector<Value>& column_values) {
  const std::size_t count = table->keys().size();
  const auto values = std::make_shared<Value[]>(count);
  const auto& key_of = table->key_of_column();
  // Going left to right lets a later duplicate overwrite an earlier one: headers A, B, A with
  // cells 1, 2, 3 store 3, 2. Columns beyond a short row's cells write nothing.
  for (std::size_t c = 0; c < key_of.size() && c < column_values.size(); ++c) values[key_of[c]] = column_values[c];
  return RawFields(std::move(table), values, count);
}

const std::vector<std::string>& RawFields::headers() const {
  static const std::vector<std::string> kNone;
  return table_ ? table_->headers() : kNone;
}

// Runs before load() allocates, so a wrong count read from the archive never sizes a block.
// Without a table only a count of 0 passes.
void RawFields::check_loaded(std::uint64_t count) const {
  const std::size_t expected = table_ ? table_->keys().size() : 0;
  if (count != expected) {
    throw std::runtime_error("повреждённые данные строки: " + std::to_string(count) + " значений при " +
                             std::to_string(expected) + " заголовках");
  }
}

bool RawFields::contains(std::string_view header) const { return find(header) != nullptr; }

const Value* RawFields::find(std::string_view header) const {
  if (!table_) return nullptr;
  const std::ptrdiff_t i = table_->index_of(header);
  // The constructors do not compare the value count with the table, so a known header may lie past
  // the row's values; it then reads as absent.
  if (i < 0 || static_cast<std::size_t>(i) >= size_) return nullptr;
  return &values_[static_cast<std::size_t>(i)];
}

// ---- Compared fields by position ----

FieldSelection::FieldSelection(const std::vector<std::string>* selected) {
  if (!selected || selected->empty()) {
    names_.reserve(kDefaultDisplayFields.size());
    for (const DisplayField& f : kDefaultDisplayFields) names_.emplace_back(f.header);
    return;
  }
  default_ = false;
  names_.reserve(selected->size());
  // A few dozen names at most in practice: a scan finds repeats faster than a hash set would.
  constexpr std::size_t kScanLimit = 64;
  std::unordered_map<std::string_view, bool> seen;
  for (const std::string& name : *selected) {
    const bool repeat = selected->size() <= kScanLimit ? std::find(names_.begin(), names_.end(), name) != names_.end()
                                                       : !seen.emplace(name, true).second;
    if (!repeat) names_.push_back(name);
  }
}

// Tables are matched by address, not content. The returned reference is to be used before the next
// call, which may move another table's positions into that slot.
const std::vector<std::ptrdiff_t>& FieldSelection::columns(const std::shared_ptr<const HeaderTable>& table) const {
  auto found = std::find_if(tables_.begin(), tables_.end(), [&](const TableColumns& e) { return e.table == table; });
  if (found == tables_.end()) {
    if (tables_.size() >= kMaxTables) tables_.pop_back();
    TableColumns entry{table, {}};
    entry.columns.reserve(names_.size());
    for (const std::string& name : names_) entry.columns.push_back(table->index_of(name));
    tables_.insert(tables_.begin(), std::move(entry));
    found = tables_.begin();
  } else if (found != tables_.begin()) {
    // Moves the hit to the front and keeps the order of the others: A, B, C with C found becomes
    // C, A, B. The last entry is thus the least recently used, the one dropped for a ninth table.
    std::rotate(tables_.begin(), found, found + 1);
    found = tables_.begin();
  }
  return found->columns;
}

void FieldValues::reset(std::size_t count) {
  refs_.clear();
  owned_.clear();
  refs_.reserve(count);
  owned_.reserve(count);
}

void FieldValues::add(Value v) {
  // Growing owned_ would move its values and leave the pointers in refs_ dangling. The limit is
  // the capacity, which reset() never shrinks, so it can exceed the latest count.
  if (owned_.size() == owned_.capacity()) throw std::logic_error("FieldValues: more values than reserved");
  owned_.push_back(std::move(v));
  refs_.push_back(&owned_.back());
}

FieldMap field_map_of(const FieldSelection& selection, const FieldValues& values) {
  FieldMap out;
  const std::vector<std::string>& names = selection.names();
  out.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) out.set(names[i], values[i]);
  return out;
}

bool raw_or_attribute_values(const BomItem& item, const FieldSelection& selection, FieldValues& out) {
  const std::vector<std::string>& names = selection.names();
  out.reset(names.size());
  if (selection.is_default()) {
    for (const DisplayField& f : kDefaultDisplayFields) out.add(item.get_attribute(f.attribute));
    return true;
  }
  const RawFields& raw = item.raw_fields();
  const std::vector<std::ptrdiff_t>* columns = raw.table() ? &selection.columns(raw.table()) : nullptr;
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::ptrdiff_t c = columns ? (*columns)[k] : -1;
    // A cell that is present but holds none is still taken from the row; the attribute is asked
    // only when the position is missing. Its result is a temporary, so it is added, while the cell
    // is only referred to.
    if (c >= 0 && static_cast<std::size_t>(c) < raw.size()) {
      out.refer(raw.value_at(static_cast<std::size_t>(c)));
    } else {
      out.add(item.get_attribute(names[k]));
    }
  }
  return true;
}

bool BomItem::significant_values(const FieldSelection&, FieldValues&) const { return false; }

}  // namespace zelpan
