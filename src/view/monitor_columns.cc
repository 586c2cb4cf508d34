/*
 * Works out which columns the monitor offers and which of them it shows. Change counts per source
 * header are gathered from the rows first, then used to rank the raw columns between two fixed
 * system columns. A user's selection is finally checked against that list of entries, so ids must
 * be built the same way in both places. The functions change neither the rows nor the run state.
 */
#include "view/monitor_columns.h"

#include <algorithm>
#include <cstddef>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/text.h"
#include "view/display_profiles.h"
#include "view/display_text.h"
#include "view/monitor_numbers.h"
#include "view/monitor_search.h"
#include "view/run_state.h"

namespace zelpan {

namespace {

// Compares displayed forms, so a change that cannot be seen in the table is not counted.
bool shows_alike(const FieldChange& change) {
  return norm_q_text(_disp(change.old_value)) == norm_q_text(_disp(change.new_value));
}

}  // namespace

OrderedMap<std::string, int> _monitor_changed_field_stats(const MonitorRowList& rows,
                                                          const std::vector<std::string>& headers) {
  std::unordered_set<std::string> exact(headers.begin(), headers.end());
  std::unordered_map<std::string, std::string> by_norm;
  // When several headers share a normal form the last one is kept. This affects only fields that
  // match no header exactly, since exact names are tested first.
  for (const std::string& header : headers) by_norm[norm_h_text(header)] = header;

  OrderedMap<std::string, int> stats;
  for (const MonitorRowPtr& row : rows) {
    if (!row || (row->raw_status != "changed" && row->status != "changed")) continue;
    std::vector<std::string> found;
    for (const FieldChangePtr& change : row->changes) {
      if (!change) continue;
      const std::string field(trim(change->field));
      if (field.empty() || shows_alike(*change)) continue;
      // A field that matches no header is counted under its own name; the column list looks counts
      // up by header and passes over it.
      std::string header = field;
      if (!exact.contains(field)) {
        if (const auto it = by_norm.find(norm_h_text(field)); it != by_norm.end()) header = it->second;
      }
      // Counts rows, not changes: two changes of one row that lead to the same header add 1 to it.
      if (std::find(found.begin(), found.end(), header) == found.end()) found.push_back(std::move(header));
    }
    for (const std::string& header : found) ++stats[header];
  }
  return stats;
}

std::vector<MonitorColumnEntry> _monitor_column_entries(const std::vector<std::string>& headers,
                                                        const std::vector<std::string>& key_fields,
                                                        const OrderedMap<std::string, int>& changed_stats) {
  const std::unordered_set<std::string> keys(key_fields.begin(), key_fields.end());
  struct Ranked {
    MonitorColumnEntry entry;
    std::size_t position;
  };
  std::vector<Ranked> raw;
  std::unordered_set<std::string> seen;
  for (std::size_t pos = 0; pos < headers.size(); ++pos) {
    const std::string& header = headers[pos];
    std::string id = _raw_monitor_col_id(header);
    // A repeated header keeps its first position and yields one column.
    if (!seen.insert(id).second) continue;
    const int* count = changed_stats.find(header);
    raw.push_back({MonitorColumnEntry{std::move(id), header, keys.contains(header), "raw", count ? *count : 0}, pos});
  }
  // Key fields first, then changed columns, then the rest. Headers A (no changes), B (2), C (5)
  // and key D come out as D, C, B, A. The position in the tuple settles ties, so the order is
  // definite although std::sort is not stable.
  const auto group = [](const MonitorColumnEntry& e) { return e.locked ? 0 : (e.change_count > 0 ? 1 : 2); };
  std::sort(raw.begin(), raw.end(), [&](const Ranked& a, const Ranked& b) {
    return std::make_tuple(group(a.entry), -a.entry.change_count, a.position) <
           std::make_tuple(group(b.entry), -b.entry.change_count, b.position);
  });

  std::vector<MonitorColumnEntry> out;
  out.reserve(raw.size() + 2);
  out.push_back({"status", "Статус", true, "system", 0});
  for (Ranked& r : raw) out.push_back(std::move(r.entry));
  out.push_back({"changes", "Изм.", false, "system", 0});
  return out;
}

std::vector<MonitorColumnEntry> _monitor_column_entries(const RunState& state) {
  const std::vector<std::string> headers = _all_loaded_headers(state);
  static const std::vector<std::string> kNoKeys;
  const std::vector<std::string>& keys = state.selected_key_fields ? *state.selected_key_fields : kNoKeys;
  return _monitor_column_entries(headers, keys, _monitor_changed_field_stats(state.ui_rows, headers));
}

std::optional<std::vector<std::string>> _apply_monitor_columns(const std::vector<std::string>& column_ids,
                                                               bool reset_default,
                                                               const std::vector<MonitorColumnEntry>& entries) {
  // No value stands for the default set, as distinct from an explicit list.
  if (reset_default) return std::nullopt;
  std::unordered_set<std::string> allowed;
  std::vector<std::string> chosen;
  for (const MonitorColumnEntry& e : entries) {
    allowed.insert(e.id);
    if (e.locked) chosen.push_back(e.id);
  }
  // Starting from the locked ids keeps them in front and stops a request from adding them twice.
  // With "status" and "raw::A" locked, a request for "changes", "raw::A", an unknown id and
  // "changes" gives "status", "raw::A", "changes".
  std::unordered_set<std::string> taken(chosen.begin(), chosen.end());
  for (const std::string& id : column_ids) {
    if (allowed.contains(id) && taken.insert(id).second) chosen.push_back(id);
  }
  // Covers entries that do not lock "status": the column is then put first even if nobody asked
  // for it.
  if (!taken.contains("status")) chosen.insert(chosen.begin(), "status");
  return chosen;
}

}  // namespace zelpan
