// The run's shared state: what the main window holds between the user's commands. One record, owned by
// the window and read by its areas; it changes only through the window's named operations (a revision
// was loaded, a comparison arrived, the result is forgotten, busy began or ended), which tell the areas
// that care. Plain data; the event-loop thread.
#pragma once

#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comparator/bom_comparator.h"
#include "comparator/monitor_rows.h"
#include "models/bom_item.h"
#include "view/display_profiles.h"

namespace zelpan {

// One loaded revision; empty until its first successful load, replaced by the next.
struct RevisionState {
  std::string path;                        // the workbook the items were read from
  ItemList items;                          // the rows in file order
  std::vector<std::string> headers;        // the column headers the reader found, in column order
  std::optional<std::string> profile_id;   // none for the fixed layout and the generic reader
  std::optional<std::string> confidence;   // the confidence word of the read
  std::uint64_t held_token = 0;            // the worker's token for these items (0: it holds none)

  bool loaded() const { return !items.empty(); }
};

// The key and compared fields of a comparison and the monitor columns the user chose for it, as the window
// holds them; what the window holds again when a comparison chosen after them is not shown (given up, or
// failed or stopped while an earlier result is held).
struct ComparisonChoice {
  std::optional<std::vector<std::string>> key_fields;
  std::optional<std::vector<std::string>> selected_fields;
  std::optional<std::vector<std::string>> monitor_columns;
};

struct RunState {
  RevisionState rev01;
  RevisionState rev02;
  // The profile the worker tries first for every load (none: detection alone).
  std::optional<std::string> default_profile_id;

  // The last comparison and its monitor rows. A load forgets the result but leaves the rows.
  std::shared_ptr<const ComparisonResult> last_results;
  MonitorRowList ui_rows;
  // The key and compared fields of the last comparison, and the monitor columns the user chose for it.
  std::optional<std::vector<std::string>> selected_key_fields;
  std::optional<std::vector<std::string>> selected_fields;
  std::optional<std::vector<std::string>> monitor_selected_columns;
  // The display profile the monitor shows.
  std::string active_display_id = std::string(_DEFAULT_DISPLAY);

  // A user task runs (its buttons are disabled).
  bool busy = false;

  // "Rev01" gives rev01, anything else rev02.
  const RevisionState& revision(std::string_view name) const { return name == "Rev01" ? rev01 : rev02; }
  RevisionState& revision(std::string_view name) { return name == "Rev01" ? rev01 : rev02; }
  bool both_loaded() const { return rev01.loaded() && rev02.loaded(); }
  ComparisonChoice comparison_choice() const {
    return {selected_key_fields, selected_fields, monitor_selected_columns};
  }
};

}  // namespace zelpan
