// The user's own monitor columns: the count of changed rows per source column (which highlights the
// columns that changed), the flat list of choosable columns in its fixed order, and the column set that a
// choice gives. The custom profile built from the set is in display_profiles.h.
//
// Pure functions over the rows and header lists they are given; the event-loop thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "comparator/monitor_rows.h"
#include "core/ordered_map.h"

namespace zelpan {

struct RunState;

// One choosable column.
struct MonitorColumnEntry {
  std::string id;          // "status", "changes" or a raw column id
  std::string label;       // "Статус", "Изм." or the source header
  bool locked = false;     // in every chosen set: "status" and the key fields' columns
  std::string kind;        // "system" or "raw"
  int change_count = 0;    // changed rows in which this source column changed; 0 for the system columns
  bool operator==(const MonitorColumnEntry&) const = default;
};

// Source header -> number of changed rows in which it changed (at least 1 for every key present), in order
// of first count. Only changed rows count; a change whose two sides show alike (_disp, then _norm_q) is
// not a change; a field maps to the header of equal text, else of equal _norm_h form (the last such header
// wins), else counts under its own name. A header counts once per row.
OrderedMap<std::string, int> _monitor_changed_field_stats(const MonitorRowList& rows,
                                                          const std::vector<std::string>& headers);

// The choosable columns: "status", the raw columns of `headers` (repeats skipped) ordered locked (key
// fields) first, then changed (most changes first), then the rest, header order breaking ties, and last
// "changes".
std::vector<MonitorColumnEntry> _monitor_column_entries(const std::vector<std::string>& headers,
                                                        const std::vector<std::string>& key_fields,
                                                        const OrderedMap<std::string, int>& changed_stats);

// The same for the window's state: all loaded headers, the key fields of the last comparison and fresh
// statistics of its monitor rows.
std::vector<MonitorColumnEntry> _monitor_column_entries(const RunState& state);

// The column set a choice gives (the new monitor_selected_columns): none with `reset_default` (the
// display-profile table is in force again); otherwise the locked ids in entry order, then the chosen ids
// that `entries` allow, each once, in the caller's order, with "status" first in any case.
std::optional<std::vector<std::string>> _apply_monitor_columns(const std::vector<std::string>& column_ids,
                                                               bool reset_default,
                                                               const std::vector<MonitorColumnEntry>& entries);

}  // namespace zelpan
