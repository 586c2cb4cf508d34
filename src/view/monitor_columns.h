// The monitor columns the user may choose. (Filled in with the column choice; this record is what the key
// dialog's monitor-columns mode lists.)
#pragma once

#include <string>

namespace zelpan {

// One choosable monitor column.
struct MonitorColumnEntry {
  std::string id;            // "status", "changes" or a raw column id
  std::string label;         // the column's name for the user
  bool locked = false;       // in every chosen set: the status column and the key columns
  std::string kind;          // "system" or "raw"
  long long change_count = 0;  // changed rows in which this source column changed
};

}  // namespace zelpan
