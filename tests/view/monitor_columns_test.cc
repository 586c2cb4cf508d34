/*
 * Checks how the monitor's list of columns is built and narrowed. Changed rows are first counted
 * by header, the counts and the locked headers then order the column entries, and a choice of ids
 * is finally applied to those entries. The last test runs this chain from a RunState and reads the
 * result back through the display profile.
 */
#include "view/monitor_columns.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/field_change.h"
#include "view/display_profiles.h"
#include "view/run_state.h"

namespace zelpan {
namespace {

using testing::field_change;

// Fills just the status, the changes and, for a changed row, raw_status; mark and items stay at
// their defaults because column statistics do not need them. The changes are taken by value so
// that they can be moved into the shared pointers the row keeps.
MonitorRowPtr row_with(std::string status, std::vector<FieldChange> changes) {
  auto row = std::make_shared<MonitorRow>();
  row->status = std::move(status);
  if (row->status == "changed") row->raw_status = "changed";
  for (FieldChange& c : changes) row->changes.push_back(std::make_shared<FieldChange>(std::move(c)));
  return row;
}

std::vector<std::string> ids_of(const std::vector<MonitorColumnEntry>& entries) {
  std::vector<std::string> out;
  for (const MonitorColumnEntry& e : entries) out.push_back(e.id);
  return out;
}

TEST(MonitorColumnsTest, ChangedFieldStatistics) {
  const std::vector<std::string> headers = {"Масса", "Кол-во", "Примечание"};
  // A count is a number of rows, not of changes: the second row names Масса twice in different
  // spellings and adds 1. A change counts only in a changed row, with a header that is not blank
  // and values that differ once shown, so Кол-во and Примечание get nothing.
  const MonitorRowList rows = {
      row_with("changed", {field_change("Кол-во", Value(10), Value("10,0")),            // shows alike
                           field_change("Примечание", Value("Текст"), Value("ТЕКСТ")),  // case only
                           field_change("Примечание", Value("a  b"), Value("a b"))}),   // blanks only
      row_with("changed", {field_change("масса", Value(1), Value(2)),                   // matched by form
                           field_change(" Масса ", Value(3), Value(4))}),               // same header twice
      row_with("changed", {field_change("Новое поле", Value(1), Value(2)),
                           field_change("  ", Value(1), Value(2))}),
      row_with("added", {field_change("Масса", Value(1), Value(2))}),
      row_with("unchanged", {field_change("Масса", Value(1), Value(2))}),
  };
  const OrderedMap<std::string, int> stats = _monitor_changed_field_stats(rows, headers);
  // Headers without a counted change are left out and not stored with zero.
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats.at("Масса"), 1);
  EXPECT_EQ(stats.at("Новое поле"), 1);  // counted under its own name; no entry shows it
  EXPECT_TRUE(_monitor_changed_field_stats({}, headers).empty());
}

TEST(MonitorColumnsTest, EntriesOrderLockedThenChangedThenHeaderOrder) {
  const std::vector<std::string> headers = {"A", "B", "C", "D"};
  OrderedMap<std::string, int> stats;
  stats.set("B", 2);
  stats.set("D", 5);
  // C is locked and leads despite having no changes. D with 5 comes before B with 2, and A without
  // a count follows. The system columns status and changes frame the list.
  const std::vector<MonitorColumnEntry> entries = _monitor_column_entries(headers, {"C"}, stats);
  EXPECT_EQ(ids_of(entries), (std::vector<std::string>{"status", "raw::C", "raw::D", "raw::B", "raw::A", "changes"}));
  EXPECT_EQ(entries.front(), (MonitorColumnEntry{"status", "Статус", true, "system", 0}));
  EXPECT_EQ(entries[1], (MonitorColumnEntry{"raw::C", "C", true, "raw", 0}));
  EXPECT_EQ(entries[2], (MonitorColumnEntry{"raw::D", "D", false, "raw", 5}));
  EXPECT_EQ(entries.back(), (MonitorColumnEntry{"changes", "Изм.", false, "system", 0}));
  // With no counts the unlocked columns keep the order of the headers.
  EXPECT_EQ(ids_of(_monitor_column_entries(headers, {"C"}, {})),
            (std::vector<std::string>{"status", "raw::C", "raw::A", "raw::B", "raw::D", "changes"}));
  // Within the locked group, most changes first; a repeated header gives one entry at its first place.
  OrderedMap<std::string, int> locked_stats;
  // D with 1 change passes A with none, although A comes first in the headers and both are locked.
  locked_stats.set("D", 1);
  EXPECT_EQ(ids_of(_monitor_column_entries({"A", "B", "A", "D"}, {"A", "D"}, locked_stats)),
            (std::vector<std::string>{"status", "raw::D", "raw::A", "raw::B", "changes"}));
}

TEST(MonitorColumnsTest, ApplyingAChoice) {
  const std::vector<std::string> headers = {"A", "B", "C", "D"};
  const std::vector<MonitorColumnEntry> entries = _monitor_column_entries(headers, {"C"}, {});
  // The result follows the order of the entries, and the locked raw::C is added without being
  // chosen.
  EXPECT_EQ(_apply_monitor_columns({"raw::B", "changes"}, false, entries),
            (std::vector<std::string>{"status", "raw::C", "raw::B", "changes"}));
  // Ids without an entry are dropped and repeats count once. The changes column is not locked, so
  // it is missing unless chosen.
  EXPECT_EQ(_apply_monitor_columns({"raw::Gone", "raw::B", "raw::B", "raw::C"}, false, entries),
            (std::vector<std::string>{"status", "raw::C", "raw::B"}));
  // With the flag set the result is nullopt instead of a list, even though a column was chosen.
  EXPECT_EQ(_apply_monitor_columns({"raw::D"}, true, entries), std::nullopt);
  // "status" leads even when the entries do not lock it.
  std::vector<MonitorColumnEntry> unlocked = entries;
  unlocked.front().locked = false;
  unlocked[1].locked = false;
  EXPECT_EQ(_apply_monitor_columns({"raw::A"}, false, unlocked), (std::vector<std::string>{"status", "raw::A"}));
}

TEST(MonitorColumnsTest, EntriesOfTheRunState) {
  RunState state;
  // B occurs in both revisions but gets one entry. The key field A is locked, and the change
  // counted from ui_rows lifts C above B.
  state.rev01.headers = {"A", "B"};
  state.rev02.headers = {"B", "C"};
  state.selected_key_fields = std::vector<std::string>{"A"};
  state.ui_rows = {row_with("changed", {field_change("C", Value(1), Value(2))})};
  const std::vector<MonitorColumnEntry> entries = _monitor_column_entries(state);
  EXPECT_EQ(ids_of(entries), (std::vector<std::string>{"status", "raw::A", "raw::C", "raw::B", "changes"}));
  // The chosen set becomes the custom profile in force.
  state.monitor_selected_columns = _apply_monitor_columns({"raw::C"}, false, entries);
  EXPECT_EQ(_get_display_profile(state).control.columns, (std::vector<std::string>{"status", "raw::A", "raw::C"}));
}

}  // namespace
}  // namespace zelpan
