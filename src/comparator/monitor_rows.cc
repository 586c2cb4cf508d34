#include "comparator/monitor_rows.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/parallel.h"

namespace zelpan {

namespace {

// From this many entries on, a list's rows are made on several threads, kSlice
// entries at a time.
constexpr std::size_t kParallelRows = 4096;
constexpr std::size_t kSlice = 1024;

// The item's own mark as text: "" for none.
std::string item_mark(const ItemPtr& item) {
  if (!item) return {};
  const Value v = item->get_attribute("mark");
  return v.is_none() ? std::string() : to_text(v);
}

// The first non-empty of the entry's display mark, its mark and the fallback item's mark.
std::string row_mark(const ComparisonEntry& entry, const ItemPtr& fallback) {
  if (!entry.mark_display.empty()) return entry.mark_display;
  if (!entry.mark.empty()) return entry.mark;
  return item_mark(fallback);
}

}  // namespace

int monitor_status_rank(std::string_view status) {
  if (status == kStatusChanged) return 0;
  if (status == kStatusAdded) return 1;
  if (status == kStatusRemoved) return 2;
  if (status == kStatusUnchanged) return 3;
  return 9;
}

MonitorRowList _build_ui_rows(const ComparisonResult& results) {
  MonitorRowList rows;
  rows.reserve(results.added.size() + results.removed.size() + results.changed.size() + results.unchanged.size());

  auto make_row = [](std::string_view status, std::string_view status_text, const ComparisonEntry& entry,
                     ItemPtr item_old, ItemPtr item_new, const ItemPtr& fallback) {
    auto row = std::make_shared<MonitorRow>();
    row->status = std::string(status);
    row->status_text = std::string(status_text);
    row->mark = row_mark(entry, fallback);
    row->item_old = std::move(item_old);
    row->item_new = std::move(item_new);
    return row;
  };

  // Each entry makes its own row: a large result makes them on several threads, each list in its own
  // place of the row list.
  const auto make_all = [&](const EntryList& entries, const auto& make) {
    const std::size_t first = rows.size();
    rows.resize(first + entries.size());
    run_parallel_slices(entries.size(), kSlice, threads_for(entries.size(), kParallelRows),
                        [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) rows[first + i] = make(entries[i]);
    });
  };
  // The rows come in status rank order, one list after another, and each list's rows are then ordered by
  // mark, equal marks keeping the list's order: the order of a stable sort of all rows by rank and mark.
  std::vector<std::size_t> starts;
  starts.push_back(0);
  make_all(results.changed, [&](const ComparisonEntry& e) {
    auto row = make_row(kStatusChanged, kStatusTextChanged, e, e.item_old, e.item_new, e.item_old);
    // The list is copied; the FieldChange records behind it are shared with the result.
    row->changes = e.changes;
    row->raw_status = std::string(kStatusChanged);
    return row;
  });
  starts.push_back(rows.size());
  make_all(results.added, [&](const ComparisonEntry& e) {
    return make_row(kStatusAdded, kStatusTextAdded, e, nullptr, e.item, e.item);
  });
  starts.push_back(rows.size());
  make_all(results.removed, [&](const ComparisonEntry& e) {
    return make_row(kStatusRemoved, kStatusTextRemoved, e, e.item, nullptr, e.item);
  });
  starts.push_back(rows.size());
  make_all(results.unchanged, [&](const ComparisonEntry& e) {
    return make_row(kStatusUnchanged, kStatusTextUnchanged, e, e.item, e.item, e.item);
  });
  starts.push_back(rows.size());

  // std::string compares bytes as unsigned char, and UTF-8 byte order is code-point order.
  const auto by_mark = [](const MonitorRowPtr& a, const MonitorRowPtr& b) { return a->mark < b->mark; };
  for (std::size_t list = 0; list + 1 < starts.size(); ++list) {
    parallel_stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(starts[list]),
                         rows.begin() + static_cast<std::ptrdiff_t>(starts[list + 1]), by_mark, kMaxStepThreads,
                         kParallelRows);
  }
  return rows;
}

}  // namespace zelpan
