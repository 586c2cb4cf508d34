// The column sets of the monitor: a display profile gives each table mode ("control", the detailed view,
// and "full", the condensed one) its column ids, headings and widths. Plain records and constants; any
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.h"

namespace zelpan {

// The display profile the monitor starts with.
inline constexpr std::string_view _DEFAULT_DISPLAY = "km_kmd";
// Monitor column ids that show one source column: this prefix and the source header.
inline constexpr std::string_view _RAW_MONITOR_PREFIX = "raw::";
// What the key step answers instead of a key when the key dialog was used to choose monitor columns.
inline constexpr std::string_view _MONITOR_COLUMNS_SENTINEL = "__ZELPAN_MONITOR_COLUMNS_ONLY__";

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
  const DisplayView& view(std::string_view mode) const { return mode == "control" ? control : full; }
};

}  // namespace zelpan
