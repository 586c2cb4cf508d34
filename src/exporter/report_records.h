// Records of the comparison workbook: the report metadata the export command hands over, one prepared row
// per compared item (ReportRow) with its visible field changes (ReportFieldChange), and the change items of
// the summary sheet. Plain values built once per export by the row model and only read afterwards. The
// items they point to are shared with the comparison result and never changed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/value.h"
#include "models/bom_item.h"
#include "semantics/semantic_events.h"

namespace zelpan {

// What the export command knows of the comparison. Every entry may be absent.
struct ComparisonReportMeta {
  std::optional<std::string> rev01_path;  // shown as its file name; "-" when absent
  std::optional<std::string> rev02_path;
  std::optional<std::vector<std::string>> rev01_headers;  // absent or empty: collected from the items
  std::optional<std::vector<std::string>> rev02_headers;
  std::optional<std::vector<std::string>> key_fields;
  std::optional<std::vector<std::string>> selected_fields;  // the compared fields chosen for the comparison
  std::optional<std::string> rev01_profile_id;               // absent or empty: "-"
  std::optional<std::string> rev02_profile_id;
};

namespace excel_report {

// The Rev01 and Rev02 value of one compared field.
struct CompareValue {
  Value old_value;
  Value new_value;
};

// The key fields and compared fields of one export, shared by all its rows.
struct RowFieldLists {
  std::vector<std::string> key_fields;
  std::vector<std::string> compare_fields;
};

// One visible field change of a row.
struct ReportFieldChange {
  std::string field;
  Value old_value;
  Value new_value;
  Value delta;                    // the comparison's stored difference (none when it has none)
  std::optional<int> block_id;    // the field semantics' block, else (absent or 0) the event's block
  std::string semantic_label;     // the semantics' label, else the event's label, else ""
  std::optional<SemanticEvent> semantic_event;
  bool actionable = false;
  std::string conclusion;         // the block conclusion of block_id, else the row's conclusion
  std::string block_name;         // the block name shown for the change
};

// One row of the report per compared item, in the row model's order.
struct ReportRow {
  std::string status;     // "added", "removed", "changed", "unchanged" (or what the source row said)
  std::string status_ru;  // "Изменено", "Добавлено", "Удалено", "Без изменений", else the status itself
  std::string risk;       // the item's risk word, "" without one
  std::string key;        // the display text of the base item's key values
  std::vector<std::string> changed_fields;             // fields of the visible changes, in change order
  std::vector<std::string> actionable_changed_fields;  // those whose change is actionable
  std::string changed_fields_short;                    // over every change of the row
  std::string actionable_changed_fields_short;
  std::vector<SemanticEvent> semantic_events;  // the event of every change that has one, in change order
  std::vector<ReportFieldChange> field_changes;
  std::string blocks;      // "1·Документация, 2·Масса"
  std::string conclusion;  // the analysis summary, or the information text of an informational change set
  ItemPtr old_item;
  ItemPtr new_item;
  ItemPtr base_item;  // the new item, else the old one
  Value mark;         // the mark as the comparison shows it ("Б-1  (#2)" for a repeat of a key)
  Value weight_old;   // mass in kg (a double), a raw value that did not read as a number, or none
  Value weight_new;
  // The key fields and compared fields of the export. The key values (of the base item) and the compare
  // values (of the old and the new item) are read from the items when asked for, not stored: a large
  // comparison would otherwise hold a second copy of every compared cell of every row.
  std::shared_ptr<const RowFieldLists> fields;

  // The value of a key field on the base item; none when `field` is no key field or there is no item.
  Value key_value(const std::string& field) const;
  // The Rev01 and Rev02 values of a compared field (none on a missing side); none when `field` is not one
  // of the compared fields.
  std::optional<CompareValue> compare_value(const std::string& field) const;
};

using ReportRows = std::vector<const ReportRow*>;

// One line of the change list of the summary sheet.
struct SummaryChangeItem {
  std::string status;
  std::string status_ru;
  std::string risk;
  std::string display_key;
  std::string summary;
  const ReportRow* row = nullptr;  // the item's representative row
  int count = 1;                   // the rows behind the item
};

}  // namespace excel_report
}  // namespace zelpan
