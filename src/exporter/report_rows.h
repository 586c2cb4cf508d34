// The row model of the comparison workbook: one ReportRow per compared item, made once per export from
// the window's monitor rows or, without them, from the comparison result. Each row carries the item's
// status, the risk word, affected blocks and conclusion of its impact analysis, its key, the key and
// compared values of both revisions, its visible field changes and a few short texts.
//
// The change records are shared with the comparison result and the monitor rows, which the window reads
// while a workbook is written on another thread: they are only read, and each row passes copies of its
// changes through enrich_change. Items are shared, never copied. Runs on the caller's thread (and helper
// threads of its own); the analyzer is only read.
#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "analyzer/block_impact_analyzer.h"
#include "comparator/bom_comparator.h"
#include "comparator/monitor_rows.h"
#include "exporter/report_records.h"

namespace zelpan::excel_report {

// One compared item as the row model reads it: from a monitor row or from an entry of the result.
struct SourceRow {
  std::string status;
  std::string mark;
  ItemPtr item_old;
  ItemPtr item_new;
  FieldChangeList changes;
};

// The result's entries as source rows: added, then removed, changed and unchanged, each list in its
// order; the mark is the entry's mark_display, else its mark.
std::vector<SourceRow> source_rows_from_result(const ComparisonResult& results);
// The monitor rows as source rows, in their order (a null entry is passed over).
std::vector<SourceRow> source_rows_from_monitor(const MonitorRowList& rows);

// The profile id of a pair of items: the first non-empty "profile_id" of the old item, the new item, then
// of the source items behind the two when they are adapters of profile-read rows; "" when none has one.
std::string row_profile_id(const BomItem* old_item, const BomItem* new_item);

// The report rows of the source rows, sorted by status (changed, added, removed, unchanged, any other)
// and then by mark text in code-point order, stably. `analyzer` may be null: then no row is analysed.
// A failing analysis of one row is logged as a warning and leaves that row without risk, blocks and
// conclusion; every other error reaches the caller.
// The rows of a large comparison (thousands of rows) are prepared on several threads at once, so
// `analyzer.analyze` must allow concurrent calls (the analyzer does with its default, process-wide
// services). The call returns when all are done; a stop asked for on `stop` ends it with Cancelled.
std::vector<ReportRow> _prepare_rows(const std::vector<SourceRow>& source_rows, const BlockImpactAnalyzer* analyzer,
                                     const std::vector<std::string>& key_fields,
                                     const std::vector<std::string>& compare_fields, const std::stop_token& stop = {});

}  // namespace zelpan::excel_report
