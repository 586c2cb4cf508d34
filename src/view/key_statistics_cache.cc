#include "view/key_statistics_cache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "comparator/bom_comparator.h"
#include "core/parallel.h"

namespace zelpan {

namespace {

// A row's key is the sequence of the "|"-separated segments of its non-empty parts (or of its fallback
// key): two key texts are equal exactly when their segment sequences are, since a text is its segments
// joined by "|". Segments are interned, so a key is a short list of numbers.
//
// A part in a column: kEmptyPart for an empty value, kFailed when the item or its reading failed, a
// segment id (1, 2, ...) for a part without "|", else kMultiBit | the index of its segment list.
constexpr std::uint32_t kEmptyPart = 0;
constexpr std::uint32_t kFailed = 0xFFFFFFFFu;
constexpr std::uint32_t kUnset = 0xFFFFFFFEu;
constexpr std::uint32_t kMultiBit = 0x80000000u;

std::uint64_t text_hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Distinct texts numbered 1, 2, ... in order of first sight: open addressing over a flat array, the
// texts in one buffer, so that a look-up touches few cache lines.
class TextInterner {
 public:
  TextInterner() : slots_(1024) {}

  std::uint32_t intern(std::string_view text) {
    const std::uint64_t h = text_hash(text);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = h & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (slot.id == 0) break;
      if (slot.tag == tag && text_of(slot.id) == text) return slot.id;
    }
    offsets_.push_back(bytes_.size());
    bytes_.append(text);
    hashes_.push_back(h);
    const auto id = static_cast<std::uint32_t>(hashes_.size());
    if (hashes_.size() * 2 > slots_.size()) {
      grow();
    } else {
      place(id, h);
    }
    return id;
  }

 private:
  struct Slot {
    std::uint32_t id = 0;  // 0: free
    std::uint32_t tag = 0;
  };

  std::string_view text_of(std::uint32_t id) const {
    const std::size_t begin = offsets_[id - 1];
    const std::size_t end = id < offsets_.size() ? offsets_[id] : bytes_.size();
    return std::string_view(bytes_).substr(begin, end - begin);
  }

  void place(std::uint32_t id, std::uint64_t h) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = h & mask;
    while (slots_[at].id != 0) at = (at + 1) & mask;
    slots_[at] = {id, static_cast<std::uint32_t>(h >> 32)};
  }

  void grow() {
    slots_.assign(slots_.size() * 2, Slot{});
    for (std::size_t i = 0; i < hashes_.size(); ++i) place(static_cast<std::uint32_t>(i + 1), hashes_[i]);
  }

  std::vector<Slot> slots_;
  std::string bytes_;
  std::vector<std::size_t> offsets_;
  std::vector<std::uint64_t> hashes_;
};

// Key parts as numbers (see above); every segment of every field in one numbering, since a key's
// segments may come from any of its fields.
class PartTable {
 public:
  std::uint32_t part(std::string_view text) {
    if (text.empty()) return kEmptyPart;
    if (text.find('|') == std::string_view::npos) return segments_.intern(text);
    const std::uint32_t index = multi_ids_.intern(text) - 1;
    if (index == multi_.size()) {
      std::vector<std::uint32_t> segments;
      std::size_t start = 0;
      for (std::size_t bar = text.find('|'); bar != std::string_view::npos; bar = text.find('|', start)) {
        segments.push_back(segments_.intern(text.substr(start, bar - start)));
        start = bar + 1;
      }
      segments.push_back(segments_.intern(text.substr(start)));
      multi_.push_back(std::move(segments));
    }
    return kMultiBit | index;
  }

  // Appends the segments of a part that is neither empty nor failed.
  void append(std::uint32_t part, std::vector<std::uint32_t>& out) const {
    if ((part & kMultiBit) == 0) {
      out.push_back(part);
    } else {
      const auto& segments = multi_[part & ~kMultiBit];
      out.insert(out.end(), segments.begin(), segments.end());
    }
  }

 private:
  TextInterner segments_;
  TextInterner multi_ids_;
  std::vector<std::vector<std::uint32_t>> multi_;
};

std::uint64_t mix64(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// 64-bit keys to numbers: open addressing over a flat array.
class NumberIds {
 public:
  NumberIds() : slots_(1024) {}

  // The number stored for the key; kUnset when the key is new (the caller then sets it).
  std::uint32_t& find(std::uint64_t key) {
    if (count_ * 2 >= slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = mix64(key) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots_[at];
      if (!slot.used) {
        slot = {key, kUnset, true};
        ++count_;
        return slot.id;
      }
      if (slot.key == key) return slot.id;
    }
  }

 private:
  struct Slot {
    std::uint64_t key = 0;
    std::uint32_t id = 0;
    bool used = false;
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.used) continue;
      std::size_t at = mix64(slot.key) & mask;
      while (slots_[at].used) at = (at + 1) & mask;
      slots_[at] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

// The distinct values of one key field over both revisions, numbered from 0 in order of first sight, so
// that each is normalised once (a revision repeats most values of the other). Doubles are told apart by
// their bits, so a value always stands for exactly its own key part.
class DistinctValues {
 public:
  std::uint32_t index(const Value& value) {
    switch (value.kind()) {
      case Value::Kind::kNone:
        if (none_ == kUnset) none_ = add(value);
        return none_;
      case Value::Kind::kText: {
        const std::uint32_t id = texts_.intern(value.as_text());
        if (id > text_index_.size()) text_index_.push_back(add(value));
        return text_index_[id - 1];
      }
      case Value::Kind::kInt:
        return number(ints_, static_cast<std::uint64_t>(value.as_int()), value);
      case Value::Kind::kDouble:
        return number(doubles_, std::bit_cast<std::uint64_t>(value.as_double()), value);
      default:
        return add(value);
    }
  }

  const std::vector<Value>& values() const { return values_; }

 private:
  std::uint32_t add(const Value& value) {
    values_.push_back(value);
    return static_cast<std::uint32_t>(values_.size() - 1);
  }

  std::uint32_t number(NumberIds& ids, std::uint64_t bits, const Value& value) {
    std::uint32_t& id = ids.find(bits);
    if (id == kUnset) id = add(value);
    return id;
  }

  std::vector<Value> values_;
  std::uint32_t none_ = kUnset;
  TextInterner texts_;
  std::vector<std::uint32_t> text_index_;  // by text id - 1
  NumberIds ints_;
  NumberIds doubles_;
};

// Rows read by one task: its own distinct values and each row's index among them.
struct ColumnChunk {
  std::size_t side = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  DistinctValues distinct;
  std::vector<std::uint32_t> rows;  // kFailed for a row whose reading failed
};

constexpr std::size_t kRowsPerChunk = 16384;
constexpr std::size_t kValuesPerTask = 2048;

// A key field read from the items of both sides: the key part text of every distinct value (none when its
// normalisation failed) and, per chunk of rows, each row's value.
struct ColumnReading {
  std::vector<ColumnChunk> chunks;
  std::vector<std::vector<std::uint32_t>> merged;  // per chunk: its value index -> index in `texts`
  std::vector<std::optional<std::string>> texts;
};

// Reads a key field. Reading the cells and normalising the values is what a new key field costs: both
// run on several threads over slices (each slice with a comparator of its own, since a comparator's
// look-up cache belongs to one thread), and each distinct value is normalised once (a revision repeats
// most values of the other). None when `stop` is raised meanwhile.
std::optional<ColumnReading> read_column(const std::array<ItemList, 2>& items, const std::string& field,
                                         const std::atomic<bool>& stop) {
  ColumnReading reading;
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t begin = 0; begin < items[side].size(); begin += kRowsPerChunk) {
      ColumnChunk& chunk = reading.chunks.emplace_back();
      chunk.side = side;
      chunk.begin = begin;
      chunk.end = std::min(items[side].size(), begin + kRowsPerChunk);
    }
  }
  run_parallel(reading.chunks.size(), kMaxStepThreads, [&](std::size_t task) {
    if (stop) return;
    ColumnChunk& chunk = reading.chunks[task];
    chunk.rows.assign(chunk.end - chunk.begin, kFailed);
    const BOMComparator reader;
    reader.visit_key_values(std::span<const ItemPtr>(items[chunk.side]).subspan(chunk.begin, chunk.end - chunk.begin),
                            field, [&](std::size_t i, const Value* value) {
                              if (value) chunk.rows[i] = chunk.distinct.index(*value);
                            });
  });
  if (stop) return std::nullopt;

  DistinctValues distinct;
  for (const ColumnChunk& chunk : reading.chunks) {
    std::vector<std::uint32_t>& merged = reading.merged.emplace_back();
    for (const Value& value : chunk.distinct.values()) merged.push_back(distinct.index(value));
  }
  const std::vector<Value>& values = distinct.values();
  const bool keep_case = BOMComparator::_is_case_sensitive_key_field(field);
  reading.texts.resize(values.size());
  run_parallel((values.size() + kValuesPerTask - 1) / kValuesPerTask, kMaxStepThreads, [&](std::size_t task) {
    if (stop) return;
    for (std::size_t i = task * kValuesPerTask; i < std::min(values.size(), (task + 1) * kValuesPerTask); ++i) {
      try {
        reading.texts[i] = BOMComparator::_norm_key_part(values[i], keep_case);
      } catch (const std::exception&) {
        reading.texts[i].reset();  // the rows of this value get no key, as when their key cannot be built
      }
    }
  });
  if (stop) return std::nullopt;
  return reading;
}

bool same_items(const ItemList& a, const ItemList& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// One distinct key while rows are grouped: its segments in the arena and its rows per side.
struct GroupKey {
  std::size_t offset = 0;
  std::uint32_t length = 0;
  std::int32_t rows[2] = {0, 0};
};

// A slot of the open-addressing table over the keys: part of the key's hash and its index + 1 (0: free).
struct GroupSlot {
  std::uint32_t tag = 0;
  std::uint32_t key = 0;
};

using Column = std::array<std::vector<std::uint32_t>, 2>;

}  // namespace

struct KeyStatisticsCache::State {
  explicit State(const ItemList& rev01_items, const ItemList& rev02_items) : items{rev01_items, rev02_items} {
    for (std::size_t side = 0; side < 2; ++side) fallback[side].assign(items[side].size(), kUnset);
  }
  ~State() {
    stop = true;
    if (prefetcher.joinable()) prefetcher.join();
  }

  const std::array<ItemList, 2> items;
  std::atomic<bool> stop{false};

  std::mutex mu;  // guards everything below
  std::condition_variable column_done;
  std::optional<std::string> prefetching;  // the field the prefetcher is reading now
  PartTable parts;
  std::unordered_map<std::string, Column> columns;  // never erased, so references stay valid
  std::array<std::vector<std::uint32_t>, 2> fallback;  // kUnset until a row needs its fallback key
  std::vector<std::uint32_t> arena;                    // buffers reused from call to call
  std::vector<GroupKey> keys;
  std::vector<GroupSlot> slots;
  std::thread prefetcher;

  // REQUIRES: mu held.
  const Column& install(const std::string& field, const ColumnReading& reading) {
    if (auto found = columns.find(field); found != columns.end()) return found->second;
    std::vector<std::uint32_t> part_of(reading.texts.size());
    for (std::size_t i = 0; i < part_of.size(); ++i) part_of[i] = reading.texts[i] ? parts.part(*reading.texts[i]) : kFailed;
    Column column;
    for (std::size_t side = 0; side < 2; ++side) column[side].resize(items[side].size());
    for (std::size_t c = 0; c < reading.chunks.size(); ++c) {
      const ColumnChunk& chunk = reading.chunks[c];
      for (std::size_t i = 0; i < chunk.rows.size(); ++i) {
        const std::uint32_t local = chunk.rows[i];
        column[chunk.side][chunk.begin + i] = local == kFailed ? kFailed : part_of[reading.merged[c][local]];
      }
    }
    return columns.emplace(field, std::move(column)).first->second;
  }

  // The column of a field: known, or awaited from the prefetcher when it is reading that field, or read
  // now with the lock released meanwhile. REQUIRES: `lock` holds mu.
  const Column& column(std::unique_lock<std::mutex>& lock, const std::string& field) {
    for (;;) {
      if (auto found = columns.find(field); found != columns.end()) return found->second;
      if (prefetching != field) break;
      column_done.wait(lock);
    }
    lock.unlock();
    const std::atomic<bool> never{false};
    const std::optional<ColumnReading> reading = read_column(items, field, never);
    lock.lock();
    return install(field, *reading);
  }

  // REQUIRES: mu held.
  std::uint32_t fallback_part(std::size_t side, std::size_t row) {
    std::uint32_t& part = fallback[side][row];
    if (part != kUnset) return part;
    const ItemPtr& item = items[side][row];
    part = kFailed;
    if (item) {
      try {
        part = parts.part(BOMComparator::_fallback_row_key(*item));
      } catch (const std::exception&) {
      }
    }
    return part;
  }

  void prefetch(const std::vector<std::string>& fields) {
    for (const std::string& field : fields) {
      if (stop) return;
      {
        std::lock_guard<std::mutex> lock(mu);
        if (columns.contains(field)) continue;
        prefetching = field;
      }
      std::optional<ColumnReading> reading;
      try {
        reading = read_column(items, field, stop);
      } catch (...) {  // nothing may escape the thread; a tick reads the field itself
        reading.reset();
        stop = true;
      }
      {
        std::lock_guard<std::mutex> lock(mu);
        if (reading) {
          try {
            install(field, *reading);
          } catch (...) {
            stop = true;
          }
        }
        prefetching.reset();
      }
      column_done.notify_all();
    }
  }
};

KeyStatisticsCache::KeyStatisticsCache() = default;
KeyStatisticsCache::~KeyStatisticsCache() = default;

KeyStatisticsCache::State& KeyStatisticsCache::state_for(const ItemList& rev01_items, const ItemList& rev02_items) {
  if (!state_ || !same_items(state_->items[0], rev01_items) || !same_items(state_->items[1], rev02_items)) {
    state_.reset();  // stops and joins a prefetcher of other lists first
    state_ = std::make_unique<State>(rev01_items, rev02_items);
  }
  return *state_;
}

void KeyStatisticsCache::prefetch(const ItemList& rev01_items, const ItemList& rev02_items,
                                  std::vector<std::string> fields) {
  State& st = state_for(rev01_items, rev02_items);
  if (st.prefetcher.joinable()) return;
  try {
    st.prefetcher = std::thread([&st, fields = std::move(fields)] { st.prefetch(fields); });
  } catch (const std::system_error&) {
    // No thread: every field is read when a tick first needs it.
  }
}

KeyPreviewStats KeyStatisticsCache::stats(const ItemList& rev01_items, const ItemList& rev02_items,
                                          const std::vector<std::string>& key_fields) {
  State& st = state_for(rev01_items, rev02_items);
  std::unique_lock<std::mutex> lock(st.mu);
  std::vector<const Column*> columns;
  for (const std::string& field : key_fields) columns.push_back(&st.column(lock, field));

  // Each row's segments go to the arena; rows with equal segments form one key, found through a table of
  // hashes with the segments compared.
  const std::size_t rows = st.items[0].size() + st.items[1].size();
  std::size_t capacity = 16;
  while (capacity < rows * 2) capacity *= 2;
  st.slots.assign(capacity, GroupSlot{});
  st.keys.clear();
  st.arena.clear();
  const std::size_t mask = capacity - 1;
  KeyPreviewStats stats;
  std::int64_t* const empty_rows[2] = {&stats.empty_rev01, &stats.empty_rev02};
  for (std::size_t side = 0; side < 2; ++side) {
    for (std::size_t row = 0; row < st.items[side].size(); ++row) {
      const std::size_t offset = st.arena.size();
      bool failed = false;
      for (const Column* column : columns) {
        const std::uint32_t part = (*column)[side][row];
        if (part == kEmptyPart) continue;
        if (part == kFailed) {
          failed = true;
          break;
        }
        st.parts.append(part, st.arena);
      }
      if (!failed && st.arena.size() == offset) {
        const std::uint32_t part = st.fallback_part(side, row);
        if (part == kFailed) {
          failed = true;
        } else if (part != kEmptyPart) {
          st.parts.append(part, st.arena);
        }
      }
      if (failed || st.arena.size() == offset) {
        st.arena.resize(offset);
        ++*empty_rows[side];
        continue;
      }
      const auto length = static_cast<std::uint32_t>(st.arena.size() - offset);
      std::uint64_t h = length;
      for (std::size_t k = offset; k < st.arena.size(); ++k) h = mix64(h ^ (std::uint64_t{st.arena[k]} << 1));
      const auto tag = static_cast<std::uint32_t>(h >> 32);
      for (std::size_t at = h & mask;; at = (at + 1) & mask) {
        GroupSlot& slot = st.slots[at];
        if (slot.key == 0) {
          GroupKey& key = st.keys.emplace_back();
          key.offset = offset;
          key.length = length;
          ++key.rows[side];
          slot = {tag, static_cast<std::uint32_t>(st.keys.size())};
          break;
        }
        GroupKey& key = st.keys[slot.key - 1];
        if (slot.tag == tag && key.length == length &&
            std::equal(st.arena.begin() + static_cast<std::ptrdiff_t>(offset), st.arena.end(),
                       st.arena.begin() + static_cast<std::ptrdiff_t>(key.offset))) {
          ++key.rows[side];
          st.arena.resize(offset);  // the key keeps its first copy
          break;
        }
      }
    }
  }
  for (const GroupKey& key : st.keys) {
    const std::int32_t n1 = key.rows[0];
    const std::int32_t n2 = key.rows[1];
    if (n1 > 0) {
      ++stats.unique_rev01;
      stats.dup_rev01 += n1 - 1;
    }
    if (n2 > 0) {
      ++stats.unique_rev02;
      stats.dup_rev02 += n2 - 1;
    }
    if (n1 > 0 && n2 > 0) {
      ++stats.matched;
    } else if (n1 > 0) {
      ++stats.only_rev01;
    } else {
      ++stats.only_rev02;
    }
  }
  return stats;
}

}  // namespace zelpan
