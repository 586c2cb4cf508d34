// The records the results shell shares with the monitor tables: the display profile that gives the tables
// their columns, the widgets of one table mode and the filter variables of one table mode. Plain data,
// used on the event-loop thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/ordered_map.h"
#include "tk/interp.h"
#include "tk/widget.h"

namespace zelpan {

// One row of the monitor; defined with the comparison results.
struct MonitorRow;
using MonitorRowList = std::vector<std::shared_ptr<const MonitorRow>>;

// A column's width in pixels, its anchor ("w" or "center") and whether it stretches.
struct ColumnWidth {
  int width = 120;
  std::string anchor = "center";
  bool stretch = true;
  bool operator==(const ColumnWidth&) const = default;
};

// The columns of one table mode: ids in display order, heading text and width of each id.
struct DisplayView {
  std::vector<std::string> columns;
  OrderedMap<std::string, std::string> headings;
  OrderedMap<std::string, ColumnWidth> widths;
};

// One entry of the monitor's display-profile table.
struct DisplayProfile {
  std::string label;
  std::string kpi_label;  // the weight the totals bar compares between the revisions
  DisplayView control;
  DisplayView full;
  // The view of a table mode: "control" for "control", the condensed view for any other mode.
  const DisplayView& view(const std::string& mode) const { return mode == "control" ? control : full; }
};

// The widgets of one table mode: its table and the inspector text widget (the same in both modes).
struct MonitorModeView {
  tk::Widget tree;
  tk::Widget insp;
};

// The filter variables of one table mode. Both modes hold the very same variables, so every filter applies
// to both tables and survives a mode switch.
struct MonitorFilterState {
  std::shared_ptr<tk::Variable> status;                                // "all" or "custom"
  std::map<std::string, std::shared_ptr<tk::Variable>> status_checks;  // status code -> "0"/"1"
  std::shared_ptr<tk::Variable> search;
  std::shared_ptr<tk::Variable> only_weight;                           // "0"/"1"
};

}  // namespace zelpan
