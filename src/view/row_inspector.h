// The inspector's conclusion for one selected monitor row: which row a table selection stands for, which of
// the row's changes go to the impact analysis (each once, in a fixed field order, with display texts), the
// analysis itself, and the content shown: a few header lines naming the item, then the formatter's block
// and summary sections as tagged chunks, with the title and caption the PDF export uses.
//
// The monitor's item look-ups are plugged in (InspectorItemLookups), so that the inspector names an item
// exactly as the monitor's cells do. Pure functions over the given rows, items and services; the event-loop
// thread (the default semantics look-up is process-wide and may run anywhere).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "analyzer/inspector_formatter.h"
#include "comparator/monitor_rows.h"
#include "models/bom_item.h"
#include "models/field_change.h"
#include "view/inspector_state.h"

namespace zelpan {

// The caption of a row conclusion (the PDF's "mode").
inline constexpr std::string_view kRowInspectorMode = "Заключение по выбранной марке";
// Shown instead of a conclusion when the selection names no row of the table.
inline constexpr std::string_view kRowNotFoundMessage = "Не удалось определить данные выбранной строки.";
// A failure while building a conclusion is shown as this prefix and the error's text; the log line is
// kRowInspectorLogMessage with the row's mark ("?" without one).
inline constexpr std::string_view kRowInspectorErrorPrefix = "Ошибка инспектора: ";
inline constexpr std::string_view kRowInspectorLogMessage = "Ошибка инспектора для марки: {}";

// The monitor's look-ups of an item. Each item function is called with an item that exists; an empty
// function reads as "the item has none" (the empty text).
struct InspectorItemLookups {
  using ItemText = std::function<std::string(const BomItem& item)>;
  // The text of a monitor cell: column id, the row, its old item, its new item and base (the new item,
  // else the old one); items may be null.
  using CellText = std::function<std::string(std::string_view column, const MonitorRow& row, const BomItem* old_item,
                                             const BomItem* new_item, const BomItem* base)>;
  using Semantics = std::function<FieldSemanticsPtr(std::string_view label, const Value& old_value,
                                                    const Value& new_value)>;

  ItemText dp;               // _dp
  ItemText drawing_number;   // _drawing_number
  ItemText material_value;   // _material_value
  ItemText lkp_value;        // _lkp_value
  ItemText fire_resistance;  // _fire_resistance
  CellText extract_cell;     // _extract_cell of the monitor ("hw_kit", "gr_kit")
  // The meaning of a fallback label with its two raw values; empty: resolve_field_semantics.
  Semantics semantics;
};

// The row a table selection stands for. `first_id` is the first id of the table's selection ("control:3":
// position 3 of the mode's rows); when it names no position in `rows`, `table_index` (the selected table
// row's index among the table's rows, none when unknown) is tried. Null when neither lies in `rows`, and
// always null without a row list.
MonitorRowPtr _selected_monitor_row(std::string_view first_id, std::optional<std::ptrdiff_t> table_index,
                                    const MonitorRowList* rows);

// The rank of a header in the inspector's field order: the first of ten token groups that occurs in the
// header's normalised form (0 "материал"; 1 length, size, profile; 2 quantity; 3 net weight; 4 welding;
// 5 total weight; 6 fire protection; 7 areas; 8 coating; 9 DP, drawing, mark); 99 when none does.
int _field_priority(std::string_view name);

// The changes a "changed" row hands to the analysis (empty for every other status): each change with a
// non-empty trimmed field and display texts (_disp) that differ after search normalisation, once per
// (normalised field, old, new); sorted stably by field priority and normalised field. When none is left,
// ten item comparisons (material, quantity, the six weights, coating, fire resistance) are made instead and
// the differing ones kept, sorted the same way. The changes carry the display texts as text values and the
// field's semantics; a fallback line gets `lookups.semantics` of its label.
std::vector<FieldChange> _filtered_changes_for_inspector(const MonitorRow& row, const InspectorItemLookups& lookups);

// The impact analysis of a row: its old and new items, its filtered changes, its status and `profile_id`
// ("" when none, which lets the analysis take the items' own). Throws what the analysis or a look-up throws.
AnalysisReport analyze_row_for_inspector(const MonitorRow& row, const std::optional<std::string>& profile_id,
                                         const BlockImpactAnalyzer& analyzer, const InspectorItemLookups& lookups);

// The header lines, one untagged chunk per line, each ending in a line feed: "Статус: " and the status
// text; then for "hardware_bom" "Наименование: " and for "grating_fasteners" "Крепёж: " with the mark and
// "Комплект: " with the kit cell when it is not empty; for every other profile "Марка: ", "DP: …  |  Чертёж: …"
// of the base item and "Элемент: " with its element name when that is neither empty nor "-".
InspectorContent _row_header_chunks(const MonitorRow& row, const std::optional<std::string>& profile_id,
                                    const InspectorItemLookups& lookups);

// The chunks of the formatter's sections: per section a rule and its title line; a "block" then its
// conclusion (detail_text), one line per field ("label: old → " untagged, the new value in changed_new, the
// delta in brackets when there is one) and its details (detail_text); a "summary" its text (detail_text).
// Sections of other kinds give the rule and an empty title line only.
InspectorContent row_section_chunks(const std::vector<InspectorSection>& sections);

// The title of a row conclusion: "Заключение инспектора по марке " (hardware_bom: "… по метизу ",
// grating_fasteners: "… по крепежу ") and the trimmed mark; "Заключение инспектора" for an empty mark.
std::string row_inspector_title(std::string_view mark, const std::optional<std::string>& profile_id);

// The whole conclusion of a row from its analysis: the header lines and the sections of `format_full` as
// chunks, the title, the caption kRowInspectorMode and the report. Throws what the formatter or a look-up
// throws; the caller then shows kRowInspectorErrorPrefix and the error and keeps the stored content.
InspectorStoredContent row_inspector_content(const MonitorRow& row, const std::optional<std::string>& profile_id,
                                             AnalysisReport report, const InspectorFormatter& formatter,
                                             const InspectorItemLookups& lookups);

}  // namespace zelpan
