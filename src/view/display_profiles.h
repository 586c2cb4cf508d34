// The column sets of the monitor: a display profile gives each table mode ("control", the detailed view,
// and "full", the condensed one) its column ids, headings and widths. The table of display profiles per
// kind of BOM, the choice of the profile for the loaded revisions, the user's own column set (the custom
// profile, the same columns in both modes) and the profile in force; raw column ids ("raw::" and a source
// header); the headers of the loaded revisions and the default column set the column chooser proposes.
//
// Records, constants and pure functions. The table is built once and read-only afterwards: any thread.
#pragma once

#include <functional>
#include <optional>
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

struct RunState;

// The KPI caption when a profile has none.
inline constexpr std::string_view kDefaultKpiLabel = "Вес со сваркой (Всех)";

// The display-profile table: "km_kmd", "kmd_mto_aveva", "hardware_bom", "grating_fasteners", in this order.
const OrderedMap<std::string, DisplayProfile>& _DISPLAY_PROFILES();

// The display profile of the loaded revisions: Rev01's profile id when it is a key of the table, else
// Rev02's, else _DEFAULT_DISPLAY. Ids are compared exactly; none and "" count as unset.
std::string _detect_display_profile(const std::optional<std::string>& rev01_profile_id,
                                    const std::optional<std::string>& rev02_profile_id);
std::string _detect_display_profile(const RunState& state);

// "raw::" and the header, unchanged.
std::string _raw_monitor_col_id(std::string_view header);
// The id without its first five characters (no check of the prefix); "" for a shorter id.
std::string _raw_monitor_header(std::string_view col_id);

// Every header of the loaded revisions once: Rev02's in column order, then those only Rev01 has; each
// trimmed, the empty ones and repeats (exact, after trimming) skipped.
std::vector<std::string> _all_loaded_headers(const std::vector<std::string>& rev01_headers,
                                             const std::vector<std::string>& rev02_headers);
std::vector<std::string> _all_loaded_headers(const RunState& state);

// The header among `headers` that matches all `tokens`, or none. Null: the key rules' look-up by words
// (_header_like).
using HeaderLike =
    std::function<std::optional<std::string>(const std::vector<std::string>& headers, const std::vector<std::string>& tokens)>;

// The column set the column chooser proposes while the user has none: "status", the raw columns of the key
// fields that are among the headers, at most one raw column for each of the groups drawing, quantity,
// weight, paint coating and fire protection (the first word list of a group that `header_like` answers
// decides it), then "changes". No id stands twice.
std::vector<std::string> _default_monitor_column_ids(const std::vector<std::string>& headers,
                                                     const std::vector<std::string>& key_fields,
                                                     const HeaderLike& header_like = {});

// The same for the window's state: all loaded headers and the key fields of the last comparison.
std::vector<std::string> _default_monitor_column_ids(const RunState& state, const HeaderLike& header_like = {});

// The custom profile of a chosen column set: label "Поля ВОМ", the KPI label of the active profile, the same
// view in both modes ("status" "Статус" 110 "w" fixed; "changes" "Изм." 220; a raw column its header, 220
// for mark, drawing, name and profile headers, 260 for notes, else 140; any other id itself, 140). Without
// chosen ids: the active profile's table entry.
DisplayProfile _build_custom_monitor_profile(const std::vector<std::string>* monitor_selected_columns,
                                             std::string_view active_display_id);

// The profile in force. Without `display_id`, the custom profile while `monitor_selected_columns` holds
// ids; otherwise the table entry of `display_id`, else of `active_display_id`, else "km_kmd" (also for an
// id the table lacks). A given id never yields the custom profile.
DisplayProfile _get_display_profile(std::string_view active_display_id,
                                    const std::vector<std::string>* monitor_selected_columns,
                                    std::optional<std::string_view> display_id = std::nullopt);
DisplayProfile _get_display_profile(const RunState& state, std::optional<std::string_view> display_id = std::nullopt);

// The KPI caption of a profile: its kpi_label, or kDefaultKpiLabel when it has none.
std::string kpi_caption(const DisplayProfile& profile);

// Whether two views would build the same table: the same column ids in the same order, with the same
// headings and widths. The window rebuilds a table whose view differs from the profile in force.
bool same_table_layout(const DisplayView& a, const DisplayView& b);
// same_table_layout for both table modes.
bool same_table_layouts(const DisplayProfile& a, const DisplayProfile& b);

}  // namespace zelpan
