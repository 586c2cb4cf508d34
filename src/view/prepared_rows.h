// One monitor row ready for a table: the row itself, its cell texts in the column order of the mode's
// view, and its tags (the status code, which colours the text, and the stripe "evenrow" or "oddrow").
// The table fill inserts these rows; the selection export writes them, in the same order.
#pragma once

#include <string>
#include <vector>

#include "comparator/monitor_rows.h"

namespace zelpan {

struct PreparedMonitorRow {
  MonitorRowPtr row;               // the same row as in the window's list, not a copy
  std::vector<std::string> cells;  // one text per column id of the view
  std::string status_tag;          // "added", "removed", "changed" or "unchanged"
  std::string stripe_tag;          // "evenrow" for the first row of a list, then alternating
};

using PreparedRows = std::vector<PreparedMonitorRow>;

}  // namespace zelpan
