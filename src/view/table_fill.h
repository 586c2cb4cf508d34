// The refill of a monitor table: every change that can alter what a table mode shows ends in one refill.
// It empties the mode's table, takes the mode's prepared rows and inserts them, at once up to 320 rows,
// else in slices of 220 on timers (the first on the next turn of the event loop, each further one 1 ms
// later), so that the window keeps answering while a large result fills in. While a refill runs the
// results controls are disabled.
//
// A completion action handed to a refill runs exactly once: when that refill completes, or, when a later
// refill of the same mode abandons it, when the later one completes; also when preparing or inserting the
// rows fails (the failure is logged and the refill completes with what it inserted). A refill without
// force that arrives while another refill runs is remembered (one per mode) and runs once that one has
// completed, so the table always ends showing the current filters.
//
// Item ids are the mode's name, ":" and the row's index in the mode's list of visible rows. Talks to the
// tables through a sink, so it is tested without Tk. Timers go through the window's scheduler. The
// event-loop thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comparator/monitor_rows.h"
#include "core/app_logging.h"
#include "core/scheduler.h"
#include "view/prepared_rows.h"

namespace zelpan {

// What the refill asks of the tables and the window.
class MonitorTableSink {
 public:
  virtual ~MonitorTableSink() = default;
  // Whether the mode has a live table.
  virtual bool has_table(const std::string& mode) const = 0;
  // Deletes every row of the mode's table.
  virtual void clear(const std::string& mode) = 0;
  // Appends one row at the end of the mode's table.
  virtual void insert(const std::string& mode, const std::string& item_id, const PreparedMonitorRow& row) = 0;
  // Enables or disables the results controls.
  virtual void set_controls_enabled(bool enabled) = 0;
  // A refill of the mode has completed: caption the export button, show the revision summary when no row
  // is selected.
  virtual void refill_completed(const std::string& mode) = 0;
};

class TableFill {
 public:
  static constexpr std::size_t kDirectLimit = 320;
  static constexpr std::size_t kSliceSize = 220;
  static constexpr std::size_t kSmallestSlice = 50;

  using Prepare = std::function<PreparedRows(const std::string& mode)>;

  // REQUIRES: the scheduler and the sink outlive the fill.
  TableFill(Scheduler& scheduler, MonitorTableSink& sink, Prepare prepare, Logger logger);
  ~TableFill();
  TableFill(const TableFill&) = delete;
  TableFill& operator=(const TableFill&) = delete;

  // Refills `mode`; `on_complete` runs once, as the header says. Without `force` a refill that arrives
  // while another runs waits for it.
  void _apply_filters(const std::string& mode, std::function<void()> on_complete = nullptr, bool force = false);
  // Cancels the pending slices of `mode` (none: every mode); the completion actions stay with the mode.
  void _cancel_tree_fill(const std::optional<std::string>& mode = std::nullopt);

  // The rows a mode's table shows, in table order; index i is the row of the item "<mode>:i".
  const MonitorRowList& visible_rows(const std::string& mode) const;
  // Forgets a mode's rows (its table is being emptied or rebuilt).
  void forget_rows(const std::string& mode);
  bool in_progress() const { return in_progress_; }
  bool slice_pending(const std::string& mode) const;

 private:
  struct ModeFill;
  ModeFill& fill_of(const std::string& mode);
  void fill_slice(const std::string& mode, std::shared_ptr<const PreparedRows> rows, std::size_t start);
  void insert_row(const std::string& mode, const PreparedMonitorRow& row);
  void complete(const std::string& mode);

  Scheduler& scheduler_;
  MonitorTableSink& sink_;
  Prepare prepare_;
  Logger logger_;
  bool in_progress_ = false;
  std::map<std::string, std::unique_ptr<ModeFill>> modes_;
  std::map<std::string, MonitorRowList> visible_;
  // Lets timers that outlive the fill do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace zelpan
