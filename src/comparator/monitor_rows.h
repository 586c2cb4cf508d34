// The monitor's rows: one flat list with one MonitorRow per entry of a ComparisonResult, in the order the
// monitor shows them while no column sort is active (changed, added, removed, unchanged; each group by
// mark). The window keeps the list beside the result; the revision summary, the inspector, the filters and
// both workbook exports read their rows from it.
//
// Ownership: a row shares its items and its FieldChange records with the result (shared pointers), so the
// rows stay valid after the result is dropped, and an enrichment written into a change through a row is
// seen through the result too. Rows are built once and never changed afterwards (the list holds them as
// const); the next comparison replaces the whole list. Headless: no Tk, no window state. Building is a pure
// function of the result; a finished list may be read from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comparator/bom_comparator.h"
#include "models/bom_item.h"

namespace zelpan {

// The status texts of the monitor: a sign, exactly two spaces and a word. The minus of a removed row is
// U+2212 and the pencil of a changed row U+270E.
inline constexpr std::string_view kStatusTextAdded = "+  Добавлен";
inline constexpr std::string_view kStatusTextRemoved = "−  Удален";
inline constexpr std::string_view kStatusTextChanged = "✎  Изменен";
inline constexpr std::string_view kStatusTextUnchanged = "=  Без изменений";

// One monitor row.
struct MonitorRow {
  std::string status;       // "added", "removed", "changed" or "unchanged" (the kStatus texts)
  std::string status_text;  // the kStatusText of the status
  std::string mark;         // the display mark, with "  (#n)" for the n-th item of a key
  ItemPtr item_old;         // the Rev01 item; null on an added row
  ItemPtr item_new;         // the Rev02 item; null on a removed row; the Rev01 item again on an unchanged row
  FieldChangeList changes;  // changed rows: the comparison's changes, shared with it; empty otherwise
  std::string raw_status;   // changed rows: "changed"; "" (absent) on every other row

  // The comparison's own change list of a changed row: the very same list as `changes`; null (absent) on
  // every other row. Readers that want the comparison's verdict look here first, then at `changes`.
  const FieldChangeList* raw_changes() const { return raw_status.empty() ? nullptr : &changes; }
};

using MonitorRowPtr = std::shared_ptr<const MonitorRow>;
using MonitorRowList = std::vector<MonitorRowPtr>;

// The rank of a status in the monitor's default order: "changed" 0, "added" 1, "removed" 2, "unchanged" 3;
// 9 for anything else.
int monitor_status_rank(std::string_view status);

// The row list of a comparison result: one row per entry of `added`, `removed`, `changed` and
// `unchanged` (the status comes from the list), then a stable sort by status rank and mark, the marks
// compared by code point (case-sensitive, no natural-number order). Reads only the entry lists, not the
// statistics, keys or split flags. Cannot fail on a well-formed result; an entry without its item gets a
// null item.
MonitorRowList _build_ui_rows(const ComparisonResult& results);

}  // namespace zelpan
