// The key statistics for the key dialog, which asks again after every tick of a field: the figures of
// _calc_key_preview_stats, kept fast enough for a click on 100k-row revisions by keeping what was read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "models/bom_item.h"
#include "view/key_statistics.h"

namespace zelpan {

// The statistics of candidate keys over two item lists, for the key dialog, which asks again after every
// tick of a field. Each key field is read once for both lists (on several threads, each distinct cell
// value normalised once) and kept as interned key parts, and the fallback key once per row that needs
// one; a call then groups the rows over those parts without building any key text. The values and their
// parts are the comparator's own (BOMComparator::visit_key_values, _norm_key_part, _fallback_row_key),
// so the results equal _calc_key_preview_stats for the same lists and key, key texts compared exactly.
// Lists that differ from the last call's (other items or another order) start the cache afresh; the cache
// keeps the items alive. Memory: about 4 bytes per row and field read, plus the distinct parts.
// Calls come from one thread (the event loop); the optional prefetching runs on a thread of its own.
class KeyStatisticsCache {
 public:
  KeyStatisticsCache();
  ~KeyStatisticsCache();
  KeyStatisticsCache(const KeyStatisticsCache&) = delete;
  KeyStatisticsCache& operator=(const KeyStatisticsCache&) = delete;

  KeyPreviewStats stats(const ItemList& rev01_items, const ItemList& rev02_items,
                        const std::vector<std::string>& key_fields);

  // Starts reading the given fields for these lists on a background thread, in order, so that a later
  // tick finds them read (a tick that needs the field being read waits for it; one that needs a field not
  // read yet reads it itself). Once per pair of lists; the cache's destruction or other lists stop it.
  void prefetch(const ItemList& rev01_items, const ItemList& rev02_items, std::vector<std::string> fields);

 private:
  struct State;
  State& state_for(const ItemList& rev01_items, const ItemList& rev02_items);
  std::unique_ptr<State> state_;
};

}  // namespace zelpan
