// The column plan of the monitor-selection workbook: which workbook columns stand for the monitor columns
// of the current table mode. The monitor's source columns ("raw::" and a BOM header) are ordered by where
// their header stands in Rev02's, then Rev01's header row; the quantity and weight columns become one
// old/new pair each; every source column becomes an old/new pair, except a key field, which identifies the
// row and stays one column; every other monitor column stays one column. A pair gets a difference column
// only for quantities, masses, areas and dimensions (the delta rule), never for numbers that identify
// something (revisions, drawing and row numbers, codes), which must not be added up.
//
// Records and pure functions over the revisions' headers and the key fields; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ordered_map.h"

namespace zelpan::excel_selection {

// What the plan and the cell values read of the loaded revisions and the last comparison.
struct SelectionSources {
  std::vector<std::string> rev01_headers;  // each revision's BOM headers in column order
  std::vector<std::string> rev02_headers;
  std::vector<std::string> key_fields;     // the confirmed key fields; empty before a comparison
};

// Where a source column comes from.
enum class ColumnOrigin { kNone, kRev02, kRev01Only, kUnknown };

// One planned column group of the workbook.
struct ExcelSelectionColumn {
  enum class Type { kSingle, kPair };
  Type type = Type::kSingle;
  std::string id;     // the monitor column id the cell values are asked for
  std::string label;  // heading text of the group
  // On a pair: a difference column follows. On a key source column (a single) the delta rule's verdict,
  // which the workbook ignores. False on the monitor's own single columns.
  bool delta = false;
  ColumnOrigin origin = ColumnOrigin::kNone;  // kNone except on source columns

  bool operator==(const ExcelSelectionColumn&) const = default;
};

// The index of `header` in `headers`: its first exact occurrence, else the first entry equal to it in
// the _norm_h form; none for an empty header (also after normalising) or when nothing matches.
std::optional<std::size_t> header_index(std::string_view header, const std::vector<std::string>& headers);

// kRev02 when Rev02's headers hold the header, else kRev01Only when Rev01's do, else kUnknown.
ColumnOrigin raw_origin(std::string_view header, const SelectionSources& sources);

// Whether a source header is a key field: one of the key fields as exact text, and not only in Rev01.
bool is_key_field(std::string_view header, const SelectionSources& sources);

// The monitor's column ids in workbook order: the ids before the first source column, then the source
// columns (those Rev02 has in Rev02's column order, then those only Rev01 has in Rev01's order, then the
// rest in the given order), then every other id that came after the first source column.
std::vector<std::string> sort_monitor_columns(const std::vector<std::string>& columns, const SelectionSources& sources);

// The plan of the sorted ids with the view's headings (an id without a heading is its own label). The
// groups "qty_old"/"qty_new", "wt_tot_old"/"wt_tot_new"/"wt_tot_cmp" and "wt_pi_cmp"/"wt_each" each plan
// one fixed pair where their first member stands.
std::vector<ExcelSelectionColumn> build_columns(const std::vector<std::string>& columns,
                                                const OrderedMap<std::string, std::string>& headings,
                                                const SelectionSources& sources);

// The delta rule on the _norm_h form of label, a blank and col_id: false when an identity token ("номер",
// "код", "марка", "id", ...) is there without a quantity token ("кол", "qty", "шт", ...); otherwise whether
// a measure token ("вес", "кг", "длина", "мм", "площад", ...) is there. Tokens are plain substrings.
bool delta_allowed(std::string_view label, std::string_view col_id = "");

}  // namespace zelpan::excel_selection
