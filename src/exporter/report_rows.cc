/*
 * Turns a comparison result or the monitor's rows into the sorted report rows of the workbook.
 * Both sources are first brought to the common SourceRow form; _prepare_rows then builds one
 * ReportRow from each, possibly on several threads, and sorts them by status and mark. For a
 * single row the changes are copied and enriched, the block analysis is run where it applies, and
 * its conclusions are handed down to the field changes. Items and field lists are shared by
 * pointer, while the enriched changes belong to the row being built.
 */
#include "exporter/report_rows.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <utility>

#include "core/app_logging.h"
#include "core/parallel.h"
#include "core/stop_point.h"
#include "core/text.h"
#include "exporter/report_rules.h"
#include "parser/compat.h"
#include "semantics/semantic_events.h"

namespace zelpan::excel_report {

namespace {

// From this many rows on, rows are prepared on several threads.
constexpr std::size_t kParallelRows = 2048;

const Logger& report_logger() {
  static const Logger log = get_logger("exporter.excel_exporter");
  return log;
}

// The report's order of statuses, which differs from the order in which the result's lists are
// appended. An unknown status goes last.
int status_rank(std::string_view status) {
  if (status == "changed") return 0;
  if (status == "added") return 1;
  if (status == "removed") return 2;
  if (status == "unchanged") return 3;
  return 9;
}

// The status decides which side is filled: added has only a new item, removed only an old one. Any
// status other than these and changed puts the same item on both sides. Only changed entries bring
// field changes.
void append_entries(std::vector<SourceRow>& out, const EntryList& entries, std::string_view status) {
  for (const ComparisonEntry& e : entries) {
    SourceRow row;
    row.status = std::string(status);
    row.mark = !e.mark_display.empty() ? e.mark_display : e.mark;
    if (status == "added") {
      row.item_new = e.item;
    } else if (status == "removed") {
      row.item_old = e.item;
    } else if (status == "changed") {
      row.item_old = e.item_old;
      row.item_new = e.item_new;
      row.changes = e.changes;
    } else {
      row.item_old = e.item;
      row.item_new = e.item;
    }
    out.push_back(std::move(row));
  }
}

std::string profile_attribute(const BomItem* item) {
  if (!item) return {};
  const Value v = item->get_attribute("profile_id");
  return is_empty_value(v) ? std::string() : to_text(v);
}

// Null for a null item as well as for one that is no adapter, since dynamic_cast passes null
// through. The pointer returned does not own the item.
const BomItem* source_of(const BomItem* item) {
  const auto* adapter = dynamic_cast<const MarkItemAdapter*>(item);
  return adapter ? adapter->source().get() : nullptr;
}

// The analysis of one row, or none when it failed; the failure's text goes to `failure`.
std::optional<AnalysisReport> analyze_row(const BlockImpactAnalyzer& analyzer, const SourceRow& src,
                                          const std::vector<FieldChange>& changes, const std::string& profile_id,
                                          std::optional<std::string>& failure) {
  // Exceptions end here so that one row's failed analysis does not stop the export; the row is
  // still built, without risk or conclusion from the analysis.
  try {
    return analyzer.analyze(src.item_old.get(), src.item_new.get(), changes, src.status, profile_id);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "неизвестная ошибка";
  }
  return std::nullopt;
}

ReportFieldChange field_change_of(const FieldChange& c, const std::map<int, std::string>& block_conclusions,
                                  const std::string& row_conclusion) {
  ReportFieldChange fc;
  fc.field = c.field;
  fc.old_value = c.old_value;
  fc.new_value = c.new_value;
  fc.delta = c.diff;
  const FieldSemantics* sem = c.semantic && !c.semantic->empty() ? c.semantic.get() : nullptr;
  // A semantics block of 0 counts as unset: with 0 there and 3 in the event, the change gets 3.
  // The event's own block is taken as it is, even 0.
  if (sem && sem->block_id != 0) {
    fc.block_id = sem->block_id;
  } else if (c.semantic_event) {
    fc.block_id = c.semantic_event->block_id;
  }
  // Chosen separately from the block, so a change may take its block from the semantics and its
  // label from the event.
  if (sem && !sem->label.empty()) {
    fc.semantic_label = sem->label;
  } else if (c.semantic_event) {
    fc.semantic_label = c.semantic_event->label;
  }
  fc.semantic_event = c.semantic_event;
  fc.actionable = is_actionable_change(c);
  std::string conclusion;
  if (fc.block_id) {
    if (const auto it = block_conclusions.find(*fc.block_id); it != block_conclusions.end()) {
      conclusion = std::string(trim(it->second));
    }
  }
  // The row's conclusion stands in when the change has no block, when that block was not recorded
  // as affected, or when its text is blank.
  fc.conclusion = conclusion.empty() ? row_conclusion : conclusion;
  // Receives the partly filled record, so it must come after the block and label are set.
  fc.block_name = _display_block_name_for_field_change(fc, fc.field);
  return fc;
}

ReportRow prepare_row(const SourceRow& src, const std::string& profile_id, const BlockImpactAnalyzer* analyzer,
                      const std::shared_ptr<const RowFieldLists>& fields,
                      std::optional<std::string>& analysis_failure) {
  const BomItem* old_item = src.item_old.get();
  const BomItem* new_item = src.item_new.get();
  // The new item represents the row when there is one; removed rows fall back to the old item. It
  // supplies the key and, if the source has no mark, the mark.
  const ItemPtr& base = src.item_new ? src.item_new : src.item_old;

  // The row's own copies are enriched: the records behind them are shared with the comparison and the
  // monitor rows, which the window reads while a workbook is written.
  std::vector<FieldChange> changes;
  changes.reserve(src.changes.size());
  for (const FieldChangePtr& c : src.changes) {
    // emplace_back returns the fresh copy, which is enriched in place before anything below reads
    // it. Null entries are skipped.
    if (c) enrich_change(changes.emplace_back(*c), profile_id);
  }
  const bool informational = src.status == "changed" && _all_changes_non_actionable(changes);

  std::optional<AnalysisReport> report;
  // Informational rows skip the analysis and get a fixed risk word and block below. Without an
  // analyzer, or after a failure, other rows keep risk, conclusion and blocks empty.
  if (analyzer && !informational) report = analyze_row(*analyzer, src, changes, profile_id, analysis_failure);

  ReportRow row;
  row.status = src.status;
  row.status_ru = std::string(status_ru(src.status).value_or(src.status));
  if (report) {
    row.risk = report->overall_risk;
    row.conclusion = report->summary;
  } else if (informational) {
    row.risk = "ИНФО";
    row.conclusion = _non_actionable_summary(changes);
  }
  std::vector<std::string> block_labels;
  std::map<int, std::string> block_conclusions;
  if (report) {
    for (const BlockResult& b : report->blocks) {
      if (!b.affected) continue;
      // Blocks tagged "СЛЕДСТВИЕ" are left out of the visible list, but their conclusions are
      // still stored, so a field change in such a block finds its text.
      if (b.risk_tag != "СЛЕДСТВИЕ") block_labels.push_back(std::to_string(b.block_id) + "·" + b.block_name);
      if (b.block_id != 0) block_conclusions[b.block_id] = std::string(trim(b.conclusion));
    }
  } else if (informational) {
    block_labels.push_back("1·Документация");
  }
  row.blocks = join(block_labels, ", ");

  row.key = _make_key_display(base.get(), fields->key_fields);

  for (const FieldChange& c : changes) {
    // Hidden changes are missing from field_changes and the name lists only. The short texts and
    // semantic_events further down are built from all changes, so their counts can differ.
    if (!_is_visible_field_change(c.field, c.old_value, c.new_value)) continue;
    ReportFieldChange fc = field_change_of(c, block_conclusions, row.conclusion);
    // A change without a field name is kept in field_changes but adds no name, so the two lists
    // need not run in parallel.
    if (!fc.field.empty()) {
      row.changed_fields.push_back(fc.field);
      if (fc.actionable) row.actionable_changed_fields.push_back(fc.field);
    }
    row.field_changes.push_back(std::move(fc));
  }
  row.changed_fields_short = _short_changed_fields(changes);
  row.actionable_changed_fields_short = summarize_events(changes, true, 6, false);
  for (const FieldChange& c : changes) {
    if (c.semantic_event) row.semantic_events.push_back(*c.semantic_event);
  }

  row.old_item = src.item_old;
  row.new_item = src.item_new;
  row.base_item = base;
  // The first mark that is not blank wins: the source row's, the raw "Марка" field of the base
  // item, then its mark attribute. Otherwise the mark is empty text rather than no value.
  if (!src.mark.empty()) {
    row.mark = Value(src.mark);
  } else if (Value m = _get_raw_field(base.get(), "Марка"); !is_blank(m)) {
    row.mark = std::move(m);
  } else if (Value a = base ? base->get_attribute("mark") : Value(); !is_blank(a)) {
    row.mark = std::move(a);
  } else {
    row.mark = Value("");
  }
  row.weight_old = _resolve_weight(old_item);
  row.weight_new = _resolve_weight(new_item);
  row.fields = fields;
  return row;
}

}  // namespace

std::vector<SourceRow> source_rows_from_result(const ComparisonResult& results) {
  std::vector<SourceRow> out;
  // The append order below matters later: it settles ties between rows of equal rank and mark.
  out.reserve(results.added.size() + results.removed.size() + results.changed.size() + results.unchanged.size());
  append_entries(out, results.added, "added");
  append_entries(out, results.removed, "removed");
  append_entries(out, results.changed, "changed");
  append_entries(out, results.unchanged, "unchanged");
  return out;
}

std::vector<SourceRow> source_rows_from_monitor(const MonitorRowList& rows) {
  std::vector<SourceRow> out;
  out.reserve(rows.size());
  for (const MonitorRowPtr& r : rows) {
    // Null rows are dropped, so positions in the output can differ from those in the monitor list.
    if (!r) continue;
    out.push_back(SourceRow{r->status, r->mark, r->item_old, r->item_new, r->changes});
  }
  return out;
}

std::string row_profile_id(const BomItem* old_item, const BomItem* new_item) {
  // Both items are asked before the sources behind their adapters, and the old side before the
  // new, so an old item's profile wins when the two differ. No profile anywhere gives an empty id.
  for (const BomItem* item : {old_item, new_item, source_of(old_item), source_of(new_item)}) {
    std::string id = profile_attribute(item);
    if (!id.empty()) return id;
  }
  return {};
}

std::vector<ReportRow> _prepare_rows(const std::vector<SourceRow>& source_rows, const BlockImpactAnalyzer* analyzer,
                                     const std::vector<std::string>& key_fields,
                                     const std::vector<std::string>& compare_fields, const std::stop_token& stop) {
  const std::size_t n = source_rows.size();

  // Rows are independent of one another: a large comparison is prepared on several threads, each taking
  // the next slice of rows; the first error of any row ends the work and reaches the caller.
  const auto fields = std::make_shared<const RowFieldLists>(RowFieldLists{key_fields, compare_fields});
  // Both vectors get their full size up front. Each index is written by one slice only, so the
  // workers need no lock, but nothing may resize the vectors while they run. The analyzer is
  // shared by the workers.
  std::vector<ReportRow> rows(n);
  std::vector<std::optional<std::string>> failures(n);
  constexpr std::size_t kSlice = 256;
  run_parallel_slices(n, kSlice, threads_for(n, kParallelRows), [&](std::size_t begin, std::size_t end) {
    // Checked once per slice rather than per row, so a stop request takes effect between slices.
    stop_point(stop);
    for (std::size_t i = begin; i < end; ++i) {
      const SourceRow& src = source_rows[i];
      rows[i] = prepare_row(src, row_profile_id(src.item_old.get(), src.item_new.get()), analyzer, fields, failures[i]);
    }
  });
  // Logged after the parallel part, which keeps the messages in source order, and before sorting,
  // while index i still names the same source row.
  for (std::size_t i = 0; i < n; ++i) {
    if (failures[i]) report_logger()->warn("Ошибка блочного анализа для марки: {}\n{}", source_rows[i].mark, *failures[i]);
  }

  // Carries the mark's text so that it is made once per row instead of in every comparison, and
  // the sort moves these small records rather than whole rows.
  struct Order {
    int rank;
    std::string mark;
    std::size_t index;
  };
  std::vector<Order> order;
  order.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // A blank mark becomes an empty string and so comes first within its status.
    order.push_back({status_rank(rows[i].status), is_blank(rows[i].mark) ? std::string() : value_text(rows[i].mark), i});
  }
  // Marks compare as plain strings, so "10" comes before "9". Rows equal in both keys keep their
  // source order.
  std::stable_sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.mark < b.mark;
  });
  std::vector<ReportRow> sorted;
  sorted.reserve(rows.size());
  // Each index occurs once in order, so every row is moved exactly once.
  for (const Order& o : order) sorted.push_back(std::move(rows[o.index]));
  return sorted;
}

}  // namespace zelpan::excel_report
