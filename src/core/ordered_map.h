// An insertion-ordered map: iteration follows first insertion; assigning to an existing key keeps its
// place. Look-up is hashed. Not thread-safe for writers; concurrent readers are fine.
// Items' compared fields are such maps, built by the hundred thousand per comparison, so the index is
// light: none up to 8 entries (a scan is faster), then one flat open-addressing table of positions
// that holds no copies of the keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace zelpan {

template <class K, class V, class Hash = std::hash<K>>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> init) {
    for (const auto& kv : init) set(kv.first, kv.second);
  }

  // Inserts or replaces; a replaced key keeps its position.
  V& set(const K& key, V value) {
    const std::size_t pos = position(key);
    if (pos != kMissing) {
      items_[pos].second = std::move(value);
      return items_[pos].second;
    }
    items_.emplace_back(key, std::move(value));
    index_last();
    return items_.back().second;
  }

  // Like Python's d[key]: inserts a default value when missing.
  V& operator[](const K& key) {
    const std::size_t pos = position(key);
    if (pos != kMissing) return items_[pos].second;
    items_.emplace_back(key, V{});
    index_last();
    return items_.back().second;
  }

  bool contains(const K& key) const { return position(key) != kMissing; }

  const V* find(const K& key) const {
    const std::size_t pos = position(key);
    return pos == kMissing ? nullptr : &items_[pos].second;
  }
  V* find(const K& key) {
    const std::size_t pos = position(key);
    return pos == kMissing ? nullptr : &items_[pos].second;
  }

  // REQUIRES: the key is present (throws std::out_of_range otherwise).
  const V& at(const K& key) const {
    const V* v = find(key);
    if (!v) throw std::out_of_range("OrderedMap::at: missing key");
    return *v;
  }

  bool erase(const K& key) {
    const std::size_t pos = position(key);
    if (pos == kMissing) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    rebuild_index(items_.size());
    return true;
  }

  void clear() {
    items_.clear();
    slots_.clear();
  }
  void reserve(std::size_t n) {
    items_.reserve(n);
    if (n > kScanLimit && slots_.size() < 2 * n) rebuild_index(n);
  }

  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  const std::vector<value_type>& items() const { return items_; }

  bool operator==(const OrderedMap& other) const { return items_ == other.items_; }

  template <class Archive>
  void save(Archive& ar) const {
    ar(items_);
  }
  template <class Archive>
  void load(Archive& ar) {
    std::vector<value_type> items;
    ar(items);
    clear();
    reserve(items.size());
    for (auto& kv : items) set(kv.first, std::move(kv.second));
  }

 private:
  static constexpr std::size_t kMissing = static_cast<std::size_t>(-1);
  static constexpr std::size_t kScanLimit = 8;

  std::size_t position(const K& key) const {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].first == key) return i;
      }
      return kMissing;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = Hash{}(key) & mask;; s = (s + 1) & mask) {
      const std::uint32_t v = slots_[s];
      if (v == 0) return kMissing;
      if (items_[v - 1].first == key) return v - 1;
    }
  }

  // Puts the last item into the table, growing it to keep at most half of the slots used.
  void index_last() {
    if (items_.size() <= kScanLimit && slots_.empty()) return;
    if (slots_.size() < 2 * items_.size()) {
      rebuild_index(items_.size());
      return;
    }
    place(items_.size() - 1);
  }

  void place(std::size_t pos) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = Hash{}(items_[pos].first) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(pos + 1);
  }

  // A table for `capacity` items (none while a scan is cheaper), holding the current items.
  void rebuild_index(std::size_t capacity) {
    slots_.clear();
    if (capacity <= kScanLimit) return;
    std::size_t size = 16;
    while (size < 2 * capacity) size *= 2;
    slots_.assign(size, 0);
    for (std::size_t i = 0; i < items_.size(); ++i) place(i);
  }

  std::vector<value_type> items_;
  std::vector<std::uint32_t> slots_;  // 0 empty, otherwise position + 1
};

}  // namespace zelpan
